/*
 * The charge-controller parameter dialog. It builds every page group's pages into one notebook,
 * routes control events to the group that owns the control, and fills the pages from the device's
 * latest record. A save copies the device's register image, lets every page store into the copy,
 * and then writes blocks 1 to 4 and the save command series. Each write must be acknowledged
 * before the next one is sent. Choosing a battery type is written at once with its command, after
 * which the battery-dependent pages are reloaded. Block 1 can change the device's bus address,
 * which the user may then accept or undo.
 */
#include "parameters/tw_parameter_dialog.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>

#include <functional>

#include "devices/device_wait.h"
#include "devices/tw_commands.h"
#include "devices/tw_device.h"
#include "parameters/tw_battery_pages.h"
#include "parameters/tw_battery_record.h"
#include "parameters/tw_info_pages.h"
#include "parameters/tw_input_pages.h"
#include "parameters/tw_input_record.h"
#include "parameters/tw_lighting_page.h"
#include "parameters/tw_local_bus_page.h"
#include "parameters/tw_output_pages.h"
#include "parameters/tw_parameter_record.h"
#include "ui/comm_progress.h"

namespace {

// The dialog's message boxes: caption "Message", OK, centred, no parent.
void message(const wxString& text) {
    wxMessageBox(text, _("Message"), wxOK | wxCENTRE);
}

// What a failed write is called in the messages.
wxString block_text(int index) {
    // The index counts from 0; the message counts blocks from 1.
    const tw_reg::block& b = tw_reg::parameter_blocks[index];
    return wxString::Format(_("register block %d (registers %d to %d)"), index + 1, b.first, b.last());
}

wxString command_text(int code) {
    return wxString::Format(_("command code %d (register %d)"), code, COMMAND_REGISTER);
}

// Only an acknowledged outcome counts as success; any other request_outcome is a failure.
bool acknowledged(TW_Device* dev, const std::function<void()>& send) {
    return AcknowledgedWrite(dev, send) == request_outcome::acknowledged;
}

}  // namespace

ConfigTWParameter::ConfigTWParameter(TW_Device* device, wxWindow* parent, wxWindowID, const wxPoint&,
                                     const wxSize&)
    : info_pages(std::make_unique<TwInfoPages>()),
      battery_pages(std::make_unique<TwBatteryPages>()),
      output_pages(std::make_unique<TwOutputPages>()),
      input_pages(std::make_unique<TwInputPages>()),
      lighting_page(std::make_unique<TwLightingPage>()),
      local_bus_page(std::make_unique<TwLocalBusPage>()) {
    // The page groups already exist from the initializer list, and BuildLayout calls into them.
    // tw_device must be set before LoadParameters, which reads from it.
    BuildLayout(parent);
    BindHandlers();
    tw_device = device;
    LoadParameters();
}

ConfigTWParameter::~ConfigTWParameter() {}

void ConfigTWParameter::BuildLayout(wxWindow* parent) {
    // The dialog is created in two steps, and wxSTAY_ON_TOP keeps it above other windows.
    Create(parent, wxID_ANY, _("EDIT TW PARAMETER"), wxDefaultPosition, wxDefaultSize,
           wxDEFAULT_DIALOG_STYLE | wxSTAY_ON_TOP, "wxID_ANY");
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    notebook = new wxNotebook(this, ID_NOTEBOOK1, wxDefaultPosition, wxDefaultSize, 0, "ID_NOTEBOOK1");

    // Pages in notebook order; each page group builds its own.
    const struct {
        wxPanel* panel;
        const char* text;
    } pages[] = {
        {info_pages->BuildDeviceInformationPage(notebook), "Device Information"},
        {info_pages->BuildLocalTimePage(notebook), "Lokal Time"},
        {battery_pages->BuildBatteryPage(notebook), "Battery"},
        {info_pages->BuildCountersPage(notebook), "Counters"},
        {info_pages->BuildGprsPage(notebook), "GPRS"},
        {info_pages->BuildSmsPage(notebook), "SMS"},
        {battery_pages->BuildEqualizePage(notebook), "Equalize"},
        {battery_pages->BuildAdvancedBattery1Page(notebook), "Adv. battery 1"},
        {battery_pages->BuildAdvancedBattery2Page(notebook), "Adv. Battery 2"},
        {battery_pages->BuildMpptPage(notebook), "MPPT"},
        {output_pages->BuildLoadOutputPage(notebook), "Out 0 - Load Out"},
        {output_pages->BuildOutputPage(notebook, 1), "Out 1"},
        {output_pages->BuildOutputPage(notebook, 2), "Out 2"},
        {output_pages->BuildOutputPage(notebook, 3), "Out 3"},
        {output_pages->BuildOutputPage(notebook, 4), "Out 4"},
        {input_pages->BuildInputPage(notebook, 1), "In 1"},
        {input_pages->BuildInputPage(notebook, 2), "In 2"},
        {input_pages->BuildInputPage(notebook, 3), "In 3"},
        {input_pages->BuildInputPage(notebook, 4), "In 4"},
        {lighting_page->BuildLightingPage(notebook), "Lighting"},
        {local_bus_page->BuildLocalBusPage(notebook), "Local bus"},
    };
    for (const auto& page : pages) {
        // The tab text is translated when the page is added.
        notebook->AddPage(page.panel, wxGetTranslation(page.text), false);
    }
    top->Add(notebook, 1, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);

    wxBoxSizer* buttons = new wxBoxSizer(wxHORIZONTAL);
    save_button = new wxButton(this, ID_BUTTON2, _("Save"), wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "ID_BUTTON2");
    cancel_button = new wxButton(this, ID_BUTTON1, _("Cancel"), wxDefaultPosition, wxDefaultSize, 0,
                                 wxDefaultValidator, "ID_BUTTON1");
    buttons->Add(save_button, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    buttons->Add(cancel_button, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    top->Add(buttons, 0, wxALL | wxEXPAND, 5);
    // Save has the keyboard focus when the dialog opens.
    save_button->SetFocus();

    SetSizer(top);
    top->Fit(this);
    top->SetSizeHints(this);
    Center();
}

void ConfigTWParameter::BindHandlers() {
    // Each handler is bound by control id, so these ids must match the ones the page groups give
    // their controls.
    Connect(ID_CHOICE11, wxEVT_COMMAND_CHOICE_SELECTED,
            wxCommandEventHandler(ConfigTWParameter::OnBatteryTypeSelect));
    Connect(ID_CHECKBOX13, wxEVT_COMMAND_CHECKBOX_CLICKED,
            wxCommandEventHandler(ConfigTWParameter::OnEqualizeEnableClick));
    for (long id : {ID_CHOICE15, ID_CHOICE2, ID_CHOICE3, ID_CHOICE4, ID_CHOICE5}) {
        Connect(id, wxEVT_COMMAND_CHOICE_SELECTED,
                wxCommandEventHandler(ConfigTWParameter::OnOutputModeSelect));
    }
    for (long id : {ID_CHOICE6, ID_CHOICE7, ID_CHOICE8, ID_CHOICE9}) {
        Connect(id, wxEVT_COMMAND_CHOICE_SELECTED,
                wxCommandEventHandler(ConfigTWParameter::OnInputModeSelect));
    }
    for (long id : {ID_SPINCTRL67, ID_SPINCTRL65}) {
        Connect(id, wxEVT_SPINCTRL, wxSpinEventHandler(ConfigTWParameter::OnReductionMinuteSpin));
    }
    Connect(ID_BUTTON2, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(ConfigTWParameter::OnSaveClick));
    Connect(ID_BUTTON1, wxEVT_COMMAND_BUTTON_CLICKED,
            wxCommandEventHandler(ConfigTWParameter::OnCancelClick));
    Connect(ID_SPIN_CTRL_ABSORPTION_VOLTAGE, wxEVT_SPINCTRLDOUBLE,
            wxSpinDoubleEventHandler(ConfigTWParameter::OnAbsorptionVoltageChange));
    Connect(ID_SPIN_CTRL_FLOAT_VOLTAGE, wxEVT_SPINCTRLDOUBLE,
            wxSpinDoubleEventHandler(ConfigTWParameter::OnFloatVoltageChange));
    Connect(ID_SPIN_CTRL_CUT_OFF_VOLTAGE, wxEVT_SPINCTRLDOUBLE,
            wxSpinDoubleEventHandler(ConfigTWParameter::OnCutoffVoltageChange));
}

bool ConfigTWParameter::HasRecord() const {
    // A record exists once the device's history holds at least one entry.
    return !tw_device->history.empty();
}

const TwRegisterImage& ConfigTWParameter::LatestRecord() const {
    // Only valid after HasRecord returns true; back() on an empty history is undefined.
    return tw_device->history.back();
}

bool ConfigTWParameter::ReadParameters() {
    comm_progress* progress = new comm_progress(this);
    progress->Show(true);
    // The read counts as answered only when the outcome is acknowledged.
    const bool answered = AnsweredRequest(tw_device, [this] { tw_device->request_parameters(); }) ==
                          request_outcome::acknowledged;
    // Gone before the message, which it would otherwise cover.
    progress->Destroy();
    // An acknowledged request that still left the history empty also counts as a failure.
    const bool ok = answered && HasRecord();
    if (!ok) {
        message(
            _("MODBUS COMMUNICATION ERROR, WRITE PARAMETER DISABLED! PLEASE CHECK IF CONNECTION IS LOST"));
        // Nothing in this dialog enables Save again, so after one failed read the dialog can no
        // longer write.
        save_button->Disable();
    }
    return ok;
}

void ConfigTWParameter::LoadParameters() {
    // The result is not used here. If the read fails but the history already holds an older
    // record, the pages still show that record, with Save disabled.
    ReadParameters();
    if (!HasRecord()) {
        // Never read and no stored record: nothing to show, and nothing may be written from the
        // controls as they were built (the battery type would go out with a cell count never read).
        battery_pages->battery_type->Disable();
        return;
    }
    // The pages are filled from a copy of the latest record.
    FillPages(TwRegisterImage(LatestRecord()));
}

// The fixed load order: the battery type first, the cell type's ranges before any voltage.
void ConfigTWParameter::FillPages(const TwRegisterImage& record) {
    battery_pages->FillBatteryType(record);
    info_pages->FillDeviceInformation(record, tw_device->get_device_id(), tw_device->get_remote_port());
    info_pages->FillLocalTime(record);
    battery_pages->ApplyCellTypeLimits(record);
    battery_pages->FillBattery(record);
    info_pages->FillGprs(record);
    info_pages->FillSms(record);
    battery_pages->FillEqualize(record);
    battery_pages->FillAdvancedBattery1(record);
    battery_pages->FillAdvancedBattery2(record);
    battery_pages->FillMppt(record);
    output_pages->FillOutputs(record);
    // This must follow FillOutputs, because the enable states are taken from the modes just filled
    // in.
    UpdateOutputPages();
    input_pages->FillInputs(record);
    // Likewise for the inputs, after FillInputs.
    UpdateInputPages();
    lighting_page->FillLighting(record);
    local_bus_page->FillLocalBus(record);
}

// The fixed save order: page by page in notebook order. "Device Information" stores nothing, and the
// battery type keeps the device's byte (it is written when chosen).
void ConfigTWParameter::StorePages(TwRegisterImage& working) const {
    // Each store writes only its own bytes of `working`, so any byte no page stores keeps the
    // value copied from the device.
    info_pages->StoreLocalTime(working);
    battery_pages->StoreBattery(working);
    info_pages->StoreCounters(working);
    info_pages->StoreGprs(working);
    info_pages->StoreSms(working);
    battery_pages->StoreEqualize(working);
    battery_pages->StoreAdvancedBattery1(working);
    battery_pages->StoreAdvancedBattery2(working);
    battery_pages->StoreMppt(working);
    output_pages->StoreOutputs(working);
    input_pages->StoreInputs(working);
    lighting_page->StoreLighting(working);
    local_bus_page->StoreLocalBus(working);
}

bool ConfigTWParameter::WriteParameters(const TwRegisterImage& working, wxString& failed) {
    TW_Device* dev = tw_device;
    // Block 1 goes first, because the later writes may need the address it sets.
    if (!acknowledged(dev, [&] { dev->write_parameter_block1(working); })) {
        failed = block_text(0);
        return false;
    }
    // Block 1 carries the controller's slave address, and the controller has taken it: on a bus of
    // our own everything that follows goes to the new address. Through a GSM module the module's
    // address stays.
    const int kind = dev->get_interface();
    // Only the COM and TCP-client interfaces take the new address; for any other interface bus_id
    // is left alone.
    if (kind == IF_COM || kind == IF_TCP_CLIENT) {
        dev->bus_id = tw_slave_address(working);
    }
    // These are pointers to member functions for blocks 2 to 4. The static_assert keeps their
    // count one below the number of blocks.
    void (TW_Device::*const later_blocks[])() = {&TW_Device::write_parameter_block2,
                                                 &TW_Device::write_parameter_block3,
                                                 &TW_Device::write_parameter_block4};
    static_assert(1 + sizeof later_blocks / sizeof later_blocks[0] == tw_reg::parameter_block_count,
                  "every block of the save is written");
    // i counts the block from 0, so block i is the device's write later_blocks[i - 1], and a
    // failure is reported as block i + 1.
    for (int i = 1; i < tw_reg::parameter_block_count; ++i) {
        if (!acknowledged(dev, [&] { (dev->*later_blocks[i - 1])(); })) {
            failed = block_text(i);
            return false;
        }
    }
    // The save commands go out only after all four blocks are acknowledged, and stop at the first
    // one that is not.
    for (int code : tw_command::save_series) {
        if (!acknowledged(dev, [&] { dev->write_command(code); })) {
            failed = command_text(code);
            return false;
        }
    }
    return true;
}

void ConfigTWParameter::OnSaveClick(wxCommandEvent&) {
    // The copy starts from the device's image, so fields no page stores are written back with
    // their current device values.
    TwRegisterImage working = tw_device->image;
    // Levels out of order refuse the whole save: nothing is stored or written.
    const int reversed = input_pages->FirstReversedInput();
    if (reversed != 0) {
        message(wxString::FromUTF8(tw_input_level_message(reversed).c_str()));
        return;
    }
    StorePages(working);

    comm_progress* progress = new comm_progress(this);
    progress->Show(true);
    const int old_address = tw_device->bus_id;
    wxString failed;
    const bool written = WriteParameters(working, failed);
    // The device is waited for only after a complete write, and autopoll is requested only if it
    // answers.
    if (written && WaitForDevice(tw_device)) {
        tw_device->request_autopoll();  // not waited for
    }
    // The progress window is removed before any message box.
    progress->Destroy();

    if (!written) {
        message(
            wxString::Format(_("Saving the parameters stopped: the device did not acknowledge %s.\n"
                               "Nothing after it was sent. The device may hold part of the new settings.\n"
                               "Please check the connection, then save again or cancel."),
                             failed));
    }
    // Only after the device took block 1 with a new address can the tool's address differ.
    if (tw_device->bus_id != old_address &&
        wxMessageBox(_("Device address changed, do you want to change address in this tool too?"),
                     _("New Slave Address"), wxYES_NO) == wxNO) {
        tw_device->bus_id = old_address;
    }
    if (written) {
        // The dialog closes only after a complete write; after a failure it stays open so the user
        // can save again or cancel.
        Close(true);
    }
}

void ConfigTWParameter::OnCancelClick(wxCommandEvent&) {
    Close(true);
}

void ConfigTWParameter::OnBatteryTypeSelect(wxCommandEvent&) {
    // A negative type means no selection, and nothing is sent.
    const int type = battery_pages->SelectedBatteryType();
    if (type < 0) {
        return;
    }
    comm_progress* progress = new comm_progress(this);
    progress->Show(true);
    wxString failed;
    // Code 6 makes the controller act on its battery type: never after a type it did not take.
    if (!acknowledged(tw_device, [&] { tw_device->write_battery_type(type); })) {
        failed = wxString::Format(_("the new battery type (register %d)"), tw_reg::battery_type);
    } else if (!acknowledged(tw_device, [&] { tw_device->write_command(tw_command::take_battery_type); })) {
        failed = command_text(tw_command::take_battery_type);
    }
    // The device is waited for whether or not the writes failed.
    WaitForDevice(tw_device);
    progress->Destroy();
    if (!failed.empty()) {
        message(wxString::Format(_("Changing the battery type stopped: the device did not acknowledge %s.\n"
                                   "The page shows the battery type the device reports."),
                                 failed));
    }
    // The reload runs in every case. If its read fails, Save is disabled.
    ReloadBatteryParameters();
    if (!failed.empty() && HasRecord()) {
        // After a failure the choice is set back to the type in the record. After a success the
        // user's selection stays, since ReloadBatteryParameters does not refill the battery type.
        battery_pages->FillBatteryType(TwRegisterImage(LatestRecord()));
    }
}

void ConfigTWParameter::ReloadBatteryParameters() {
    ReadParameters();
    if (!HasRecord()) {
        return;
    }
    // The record is copied, so later reads that add to the history do not affect this reload.
    const TwRegisterImage record = LatestRecord();
    // The cell type's limits are applied before the advanced battery pages are refilled, the same
    // order FillPages uses.
    battery_pages->ApplyCellTypeLimits(record);
    battery_pages->FillAdvancedBattery1(record);
    battery_pages->FillAdvancedBattery2(record);
}

void ConfigTWParameter::OnEqualizeEnableClick(wxCommandEvent&) {
    battery_pages->EqualizeEnableClicked();
}

int ConfigTWParameter::CellType() const {
    // Without a record no cell type is known; the handlers then report an unknown one.
    return HasRecord() ? tw_cell_type(LatestRecord()) : -1;
}

void ConfigTWParameter::OnAbsorptionVoltageChange(wxSpinDoubleEvent&) {
    // Passes the latest record's cell type, or -1 when there is no record.
    battery_pages->AbsorptionVoltageChanged(CellType());
}

void ConfigTWParameter::OnFloatVoltageChange(wxSpinDoubleEvent&) {
    battery_pages->FloatVoltageChanged(CellType());
}

void ConfigTWParameter::OnCutoffVoltageChange(wxSpinDoubleEvent&) {
    battery_pages->CutoffVoltageChanged(CellType());
}

void ConfigTWParameter::UpdateOutputPages() {
    output_pages->UpdateOutputPages();
}

void ConfigTWParameter::UpdateInputPages() {
    input_pages->UpdateInputPages();
}

// Every mode choice re-applies the rules to all outputs (the reconnect mode's choice included).
void ConfigTWParameter::OnOutputModeSelect(wxCommandEvent&) {
    // This runs on every mode change, so an output's controls change state as soon as its mode is
    // picked.
    UpdateOutputPages();
}

void ConfigTWParameter::OnInputModeSelect(wxCommandEvent&) {
    UpdateInputPages();
}

void ConfigTWParameter::OnReductionMinuteSpin(wxSpinEvent& event) {
    // The event's id tells the lighting page which of the two minute spins changed.
    lighting_page->ReductionMinuteChanged(event.GetId());
}
