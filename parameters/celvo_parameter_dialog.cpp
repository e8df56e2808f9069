#include "parameters/celvo_parameter_dialog.h"

config_celvo_parameter::config_celvo_parameter(Celvo* device, wxWindow* parent, wxWindowID, const wxPoint&,
                                               const wxSize&)
    : wxDialog(parent, -1, wxString()), celvo_device(device) {}
