#pragma once

#include <wx/app.h>

#include "mainwindow/frame_options.h"

class tarnwellApp : public wxApp {
  public:
    // The main window is made with `options`; the program runs with the defaults.
    explicit tarnwellApp(const frame_options& options = {}) : options_(options) {}
    bool OnInit() override;
    int OnExit() override;

  private:
    const frame_options options_;
};
