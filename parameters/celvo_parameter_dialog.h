// The cell balancer's parameter dialog.
#pragma once

#include <wx/dialog.h>

class Celvo;

class config_celvo_parameter : public wxDialog {
  public:
    config_celvo_parameter(Celvo* device, wxWindow* parent, wxWindowID id = -1,
                           const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);

    Celvo* celvo_device = nullptr;
};
