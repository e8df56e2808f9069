// The charge controller's parameter dialog.
#pragma once

#include <wx/dialog.h>

class TW_Device;

class ConfigTWParameter : public wxDialog {
  public:
    ConfigTWParameter(TW_Device* device, wxWindow* parent, wxWindowID id = -1,
                      const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);

    TW_Device* tw_device = nullptr;
};
