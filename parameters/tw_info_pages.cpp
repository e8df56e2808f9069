/*
 * Builds the device-information, local-time, counters, GPRS and SMS pages and moves their values
 * between the controls and a register image. Build methods create controls through the shared
 * layout helpers. Fill methods take values decoded by the info-record readers. Store methods
 * gather control values into a values struct and pass it to the matching writer. The
 * identification boxes are filled but have no store, and the counters page changes the image only
 * when its box is ticked.
 */
#include "parameters/tw_info_pages.h"

#include <wx/checkbox.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "parameters/tw_info_record.h"
#include "parameters/tw_page_layout.h"
#include "parameters/tw_parameter_dialog.h"

namespace {

// The identification boxes: read-only, disabled, 45 pixels wide at least; their height is the one
// GTK needs for the text (more than 20 pixels).
wxTextCtrl* new_id_box(wxWindow* parent, long id, const char* name) {
    wxTextCtrl* box = new wxTextCtrl(parent, id, wxEmptyString, wxDefaultPosition, wxSize(45, -1),
                                     wxTE_READONLY, wxDefaultValidator, name);
    box->Disable();
    return box;
}

// The maximum length matches the limit later passed to set_tw_text, so typed and filled text obey
// the same cap.
wxTextCtrl* new_text_box(wxWindow* parent, long id, const char* name, long style, unsigned long typed) {
    wxTextCtrl* box = new wxTextCtrl(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, style,
                                     wxDefaultValidator, name);
    box->SetMaxLength(typed);
    return box;
}

}  // namespace

// Four read-only boxes; none of them is written back on save.
wxPanel* TwInfoPages::BuildDeviceInformationPage(wxWindow* notebook) {
    const tw_page page = new_tw_page(notebook, TW_ID(ID_PANEL1));
    wxWindow* p = page.panel;
    wxStaticText* label = new_tw_label(p, TW_ID(ID_STATICTEXT43), "Firmware Revision");
    firmware_revision = new_id_box(p, TW_ID(ID_TEXTCTRL_FIRMWARE_REVISION));
    add_tw_row(page, label, {firmware_revision});
    label = new_tw_label(p, TW_ID(ID_STATICTEXT46), "Hardware ID");
    hardware_id = new_id_box(p, TW_ID(ID_TEXTCTRL_HARDWARE_ID));
    add_tw_row(page, label, {hardware_id});
    label = new_tw_label(p, TW_ID(ID_STATICTEXT48), "SN (ID)");
    station_id = new_id_box(p, TW_ID(ID_TEXTCTRL_SN));
    add_tw_row(page, label, {station_id});
    label = new_tw_label(p, TW_ID(ID_STATICTEXT64), "Modbus Remote Port");
    remote_port = new_id_box(p, TW_ID(ID_TEXTCTRL6));
    add_tw_row(page, label, {remote_port});
    add_tw_empty_rows(page, 6);
    return finish_tw_page(page);
}

wxPanel* TwInfoPages::BuildLocalTimePage(wxWindow* notebook) {
    const tw_page page = new_tw_page(notebook, TW_ID(ID_PANEL2));
    wxWindow* p = page.panel;
    // Each entry gives the member to set, the label id and text, the spin id, then the spin's
    // bounds and last new_tw_spin argument; for example, the year runs from 0 to 2099.
    add_tw_spin_rows(
        page, {
                  {&year, TW_ID(ID_STATICTEXT1), "Year", TW_ID(ID_SPINCTRL2), 0, 2099, 0},
                  {&month, TW_ID(ID_STATICTEXT2), "Month", TW_ID(ID_SPINCTRL3), 1, 12, 1},
                  {&day, TW_ID(ID_STATICTEXT3), "Day", TW_ID(ID_SPINCTRL4), 1, 31, 1},
                  {&hour, TW_ID(ID_STATICTEXT4), "Hour", TW_ID(ID_SPINCTRL5), 0, 23, 0},
                  {&minute, TW_ID(ID_STATICTEXT5), "Minute", TW_ID(ID_SPINCTRL6), 0, 59, 0},
                  {&second, TW_ID(ID_STATICTEXT6), "Second", TW_ID(ID_SPINCTRL7), 0, 59, 0},
                  {&time_zone, TW_ID(ID_STATICTEXT7), "Timezone (GMT +)", TW_ID(ID_SPINCTRL8), -12, 14, 0},
              });
    // Its label is 154 pixels wide; the text's own height.
    wxWindow::FindWindowById(ConfigTWParameter::ID_STATICTEXT7, p)->SetMinSize(wxSize(154, -1));
    daylight_saving = new_tw_check_box(p, TW_ID(ID_CHECKBOX1), "Daylight Saving Time");
    add_tw_row(page, nullptr, {daylight_saving});
    add_tw_empty_rows(page, 2);
    return finish_tw_page(page);
}

// A single tick box with no label, passed column weights 1 and 0.
wxPanel* TwInfoPages::BuildCountersPage(wxWindow* notebook) {
    const tw_page page = new_tw_page(notebook, TW_ID(ID_PANEL3));
    reset_counters = new_tw_check_box(page.panel, TW_ID(ID_CHECKBOX2), "Reset Counters");
    add_tw_row(page, nullptr, {reset_counters}, 1, 0);
    add_tw_empty_rows(page, 9);
    return finish_tw_page(page);
}

wxPanel* TwInfoPages::BuildGprsPage(wxWindow* notebook) {
    const tw_page page = new_tw_page(notebook, TW_ID(ID_PANEL4));
    wxWindow* p = page.panel;
    wxStaticText* label = new_tw_label(p, TW_ID(ID_STATICTEXT102), "GSM Module Enabled");
    gsm_module_enabled = new_tw_check_box(p, TW_ID(ID_CHECKBOX3), "");
    add_tw_row(page, label, {gsm_module_enabled});
    // Each table row gives a label and a text box. The box pointer is written into the member
    // through box, the length cap is tw_gprs_text_typed, and wxTE_PASSWORD masks only the APN
    // password.
    struct {
        wxTextCtrl** box;
        long label_id;
        const char* label_name;
        const char* text;
        long box_id;
        const char* box_name;
        long style;
    } const texts[] = {
        {&apn_name, TW_ID(ID_STATICTEXT11), "APN Name", TW_ID(ID_TEXTCTRL1), 0},
        {&apn_user_name, TW_ID(ID_STATICTEXT12), "APN User Name", TW_ID(ID_TEXTCTRL2), 0},
        {&apn_password, TW_ID(ID_STATICTEXT13), "APN Password", TW_ID(ID_TEXTCTRL3), wxTE_PASSWORD},
        {&server_address, TW_ID(ID_STATICTEXT14), "Server Adress", TW_ID(ID_TEXTCTRL4), 0},
    };
    for (const auto& row : texts) {
        label = new_tw_label(p, row.label_id, row.label_name, row.text);
        *row.box = new_text_box(p, row.box_id, row.box_name, row.style, tw_gprs_text_typed);
        add_tw_row(page, label, {*row.box});
    }
    // The server port spin accepts 1 to 99999 and the heartbeat 0 to 100.
    add_tw_spin_rows(
        page, {
                  {&server_port, TW_ID(ID_STATICTEXT15), "Server Port", TW_ID(ID_SPINCTRL11), 1, 99999, 0},
                  {&heartbeat_interval, TW_ID(ID_STATICTEXT16), "Heartbeat Intervall", TW_ID(ID_SPINCTRL12),
                   0, 100, 0},
              });
    add_tw_empty_rows(page, 3);
    return finish_tw_page(page);
}

wxPanel* TwInfoPages::BuildSmsPage(wxWindow* notebook) {
    const tw_page page = new_tw_page(notebook, TW_ID(ID_PANEL5));
    wxWindow* p = page.panel;
    wxStaticText* label = new_tw_label(p, TW_ID(ID_STATICTEXT17), "Phone Number");
    // Digits only, through wxFILTER_NUMERIC, capped at tw_phone_typed characters.
    phone_number = new_text_box(p, TW_ID(ID_TEXTCTRL5), 0, tw_phone_typed);
    phone_number->SetValidator(wxTextValidator(wxFILTER_NUMERIC));
    add_tw_row(page, label, {phone_number});
    label = new_tw_label(p, TW_ID(ID_STATICTEXT22), "Send Level");
    send_level = new_tw_spin(p, TW_ID(ID_SPINCTRLS_SEND_LEVEL), 0, 7, 0);
    add_tw_row(page, label, {send_level});
    add_tw_empty_rows(page, 8);
    return finish_tw_page(page);
}

// ChangeValue sets the text without raising a text-change event. The serial number and port come
// from the caller, not from the record.
void TwInfoPages::FillDeviceInformation(const TwRegisterImage& record, const wxString& device_id,
                                        const wxString& port) {
    hardware_id->ChangeValue(tw_hardware_id_text(record));
    station_id->ChangeValue(device_id);
    firmware_revision->ChangeValue(tw_firmware_revision_text(record));
    remote_port->ChangeValue(port);
}

void TwInfoPages::FillLocalTime(const TwRegisterImage& record) {
    const tw_clock_values c = read_tw_clock(record);
    year->SetValue(c.year);
    month->SetValue(c.month);
    day->SetValue(c.day);
    hour->SetValue(c.hour);
    minute->SetValue(c.minute);
    second->SetValue(c.second);
    time_zone->SetValue(c.time_zone);
    daylight_saving->SetValue(c.daylight_saving);
}

// Each text is converted by tw_text_from_record and set under the same length cap its box was
// built with.
void TwInfoPages::FillGprs(const TwRegisterImage& record) {
    const tw_gprs_values g = read_tw_gprs(record);
    gsm_module_enabled->SetValue(g.gsm_module_enabled);
    set_tw_text(apn_name, tw_text_from_record(g.apn_name), tw_gprs_text_typed);
    set_tw_text(apn_user_name, tw_text_from_record(g.apn_user_name), tw_gprs_text_typed);
    set_tw_text(apn_password, tw_text_from_record(g.apn_password), tw_gprs_text_typed);
    set_tw_text(server_address, tw_text_from_record(g.server_address), tw_gprs_text_typed);
    server_port->SetValue(g.server_port);
    heartbeat_interval->SetValue(g.heartbeat_interval);
}

void TwInfoPages::FillSms(const TwRegisterImage& record) {
    const tw_sms_values s = read_tw_sms(record);
    set_tw_text(phone_number, tw_text_from_record(s.phone_number), tw_phone_typed);
    send_level->SetValue(s.send_level);
}

// Every clock field, including the time zone and daylight-saving tick, is handed to write_tw_clock
// in one struct.
void TwInfoPages::StoreLocalTime(TwRegisterImage& image) const {
    tw_clock_values c;
    c.year = year->GetValue();
    c.month = month->GetValue();
    c.day = day->GetValue();
    c.hour = hour->GetValue();
    c.minute = minute->GetValue();
    c.second = second->GetValue();
    c.time_zone = time_zone->GetValue();
    c.daylight_saving = daylight_saving->GetValue();
    write_tw_clock(c, image);
}

// An unticked box leaves the image untouched; a ticked one lets reset_tw_energy_counters edit the
// working image.
void TwInfoPages::StoreCounters(TwRegisterImage& image) const {
    if (reset_counters->GetValue()) {
        reset_tw_energy_counters(image);
    }
}

// Each box's text passes through tw_text_for_record before write_tw_gprs encodes it.
void TwInfoPages::StoreGprs(TwRegisterImage& image) const {
    tw_gprs_values g;
    g.gsm_module_enabled = gsm_module_enabled->GetValue();
    g.apn_name = tw_text_for_record(apn_name->GetValue());
    g.apn_user_name = tw_text_for_record(apn_user_name->GetValue());
    g.apn_password = tw_text_for_record(apn_password->GetValue());
    g.server_address = tw_text_for_record(server_address->GetValue());
    g.server_port = server_port->GetValue();
    g.heartbeat_interval = heartbeat_interval->GetValue();
    write_tw_gprs(g, image);
}

void TwInfoPages::StoreSms(TwRegisterImage& image) const {
    tw_sms_values s;
    s.phone_number = tw_text_for_record(phone_number->GetValue());
    s.send_level = send_level->GetValue();
    write_tw_sms(s, image);
}
