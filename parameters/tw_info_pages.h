// The identity, clock, counter and messaging pages of the charge-controller parameter dialog:
// "Device Information" (1), "Lokal Time" (2), "Counters" (4), "GPRS" (5) and "SMS" (6). They only
// move values between their controls and the register image; none of their controls has a handler.
#pragma once

#include <wx/string.h>

#include "devices/tw_register_image.h"

class wxCheckBox;
class wxPanel;
class wxSpinCtrl;
class wxStaticText;
class wxTextCtrl;
class wxWindow;

class TwInfoPages {
  public:
    // Each builds its page as a child of the notebook; the frame adds it at its place.
    wxPanel* BuildDeviceInformationPage(wxWindow* notebook);
    wxPanel* BuildLocalTimePage(wxWindow* notebook);
    wxPanel* BuildCountersPage(wxWindow* notebook);
    wxPanel* BuildGprsPage(wxWindow* notebook);
    wxPanel* BuildSmsPage(wxWindow* notebook);

    // Fills from the latest record; `device_id` and `remote_port` are the device's own texts.
    void FillDeviceInformation(const TwRegisterImage& record, const wxString& device_id,
                               const wxString& remote_port);
    void FillLocalTime(const TwRegisterImage& record);
    void FillGprs(const TwRegisterImage& record);
    void FillSms(const TwRegisterImage& record);

    // Stores into the working image of a save.
    void StoreLocalTime(TwRegisterImage& image) const;
    void StoreCounters(TwRegisterImage& image) const;
    void StoreGprs(TwRegisterImage& image) const;
    void StoreSms(TwRegisterImage& image) const;

    // "Device Information"
    wxTextCtrl* firmware_revision = nullptr;
    wxTextCtrl* hardware_id = nullptr;
    wxTextCtrl* station_id = nullptr;
    wxTextCtrl* remote_port = nullptr;
    // "Lokal Time"
    wxSpinCtrl* year = nullptr;
    wxSpinCtrl* month = nullptr;
    wxSpinCtrl* day = nullptr;
    wxSpinCtrl* hour = nullptr;
    wxSpinCtrl* minute = nullptr;
    wxSpinCtrl* second = nullptr;
    wxSpinCtrl* time_zone = nullptr;
    wxCheckBox* daylight_saving = nullptr;
    // "Counters"
    wxCheckBox* reset_counters = nullptr;
    // "GPRS"
    wxCheckBox* gsm_module_enabled = nullptr;
    wxTextCtrl* apn_name = nullptr;
    wxTextCtrl* apn_user_name = nullptr;
    wxTextCtrl* apn_password = nullptr;
    wxTextCtrl* server_address = nullptr;
    wxSpinCtrl* server_port = nullptr;
    wxSpinCtrl* heartbeat_interval = nullptr;
    // "SMS"
    wxTextCtrl* phone_number = nullptr;
    wxSpinCtrl* send_level = nullptr;
};
