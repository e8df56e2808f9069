#include "parameters/tw_parameter_dialog.h"

ConfigTWParameter::ConfigTWParameter(TW_Device* device, wxWindow* parent, wxWindowID, const wxPoint&,
                                     const wxSize&)
    : wxDialog(parent, -1, _("EDIT TW PARAMETER")), tw_device(device) {}
