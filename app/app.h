#pragma once

#include <wx/app.h>

class tarnwellApp : public wxApp {
  public:
    bool OnInit() override;
    int OnExit() override;
};
