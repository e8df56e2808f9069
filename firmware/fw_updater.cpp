#include "firmware/fw_updater.h"

#include <wx/button.h>
#include <wx/choicdlg.h>
#include <wx/choice.h>
#include <wx/datetime.h>
#include <wx/filedlg.h>
#include <wx/font.h>
#include <wx/gauge.h>
#include <wx/intl.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/time.h>
#include <wx/utils.h>
#include <wx/valtext.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "devices/device_globals.h"
#include "devices/event_turn.h"
#include "devices/tw_commands.h"
#include "firmware/core/avr_programmer.h"
#include "firmware/core/failed_update.h"
#include "firmware/core/fw_report.h"
#include "firmware/core/fw_util.h"
#include "firmware/core/hex_image.h"
#include "firmware/core/part_info.h"
#include "link/link_types.h"
#include "link/modbus.h"
#include "link/tcpport.h"
#include "link/write_frame.h"
#include "platform/ctb/portlist.h"
#include "platform/ctb/serport.h"

const long fwUpdater::ID_CHOICE1 = wxNewId();
const long fwUpdater::ID_TEXTCTRL_IP = wxNewId();
const long fwUpdater::ID_TEXTCTRL_DEST_PORT = wxNewId();
const long fwUpdater::ID_TEXTCTRL1 = wxNewId();
const long fwUpdater::ID_BUTTON3 = wxNewId();
const long fwUpdater::ID_STATICTEXT_FILE_PATH = wxNewId();
const long fwUpdater::ID_TXT_COMMUNICATION = wxNewId();
const long fwUpdater::ID_STATUS_GAUGE = wxNewId();
const long fwUpdater::ID_BUTTON1 = wxNewId();
const long fwUpdater::ID_BUTTON2 = wxNewId();
const long fwUpdater::ID_PANEL1 = wxNewId();

const wxString fwUpdater::TCP_CLIENT_TEXT = "TCP CLIENT";
const char* const fwUpdater::PART_NAME = "ATxmega128A1";

namespace {

constexpr int bootloader_baud = 115200;
constexpr int modbus_baud = 19200;
// 11 bytes of 11 bits at 19200 baud take about 6 ms; the port must not change speed before they
// have left, or the controller receives them garbled.
constexpr int64_t entry_frame_wire_ms = 50;

// The core's messages as the dialog shows them: modal boxes without a parent.
class box_reporter : public fw_reporter {
  public:
    explicit box_reporter(std::function<void()> on_wait) : on_wait_(std::move(on_wait)) {}
    void show_message(const std::string& text, const std::string& caption, fw_icon icon) override {
        wxMessageBox(wxString::FromUTF8(text.c_str()), wxString::FromUTF8(caption.c_str()),
                     wxOK | wxCENTRE | (icon == fw_icon::error ? wxICON_ERROR : wxICON_INFORMATION));
    }
    void still_waiting() override { on_wait_(); }

  private:
    std::function<void()> on_wait_;
};

// Collects the core's messages while the inputs are checked, so that one box names every reason.
class collecting_reporter : public fw_reporter {
  public:
    void show_message(const std::string& text, const std::string&, fw_icon) override {
        if (!texts.empty()) {
            texts += "\n";
        }
        texts += wxString::FromUTF8(text.c_str());
    }
    wxString texts;
};

class gauge_progress : public fw_progress {
  public:
    gauge_progress(wxGauge* gauge, std::function<void()> yield) : gauge_(gauge), yield_(std::move(yield)) {}
    // Called per byte or word: the window is serviced only when the shown value changes.
    void set_progress(int percent) override {
        if (percent == last_) {
            return;
        }
        last_ = percent;
        gauge_->SetValue(percent);
        yield_();
    }

  private:
    wxGauge* gauge_;
    std::function<void()> yield_;
    int last_ = -1;
};

std::string narrow(const wxString& text) {
    return std::string(text.mb_str(wxConvFile));
}

// A TCP port number as typed: decimal digits only, 1 to 65535.
bool port_number(const wxString& text, long& port) {
    if (text.empty() || text.length() > 5 ||
        !std::all_of(text.begin(), text.end(), [](wxUniChar c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    return text.ToLong(&port) && port >= 1 && port <= 65535;
}

wxString fault_text(const AVRProgrammer& programmer) {
    return programmer_fault_text(programmer.LastFault());
}

bool images_equal(const HEXImage& a, const HEXImage& b, uint32_t& first_difference) {
    for (uint32_t address = a.GetUsedRangeStart(); address <= a.GetUsedRangeEnd(); ++address) {
        if (a.GetByte(address) != b.GetByte(address)) {
            first_difference = address;
            return false;
        }
    }
    return true;
}

// A file of its own for this run's EEPROM backup, named after the time it was taken.
wxString new_backup_path(const wxString& folder) {
    const wxString stamp = wxDateTime::Now().Format("%Y%m%d_%H%M%S");
    wxString path = folder + "eeprom_" + stamp + ".hex";
    for (int n = 2; wxFileExists(path); ++n) {
        path = folder + wxString::Format("eeprom_%s_%d.hex", stamp, n);
    }
    return path;
}

// A backup the data folder holds, as a whole image of `size` bytes; null when it cannot be read.
std::unique_ptr<HEXImage> read_whole_backup(const wxString& path, uint32_t size) {
    auto image = std::make_unique<HEXImage>(size, 0xFF);
    collecting_reporter quiet;
    scoped_fw_reporter collect(&quiet);
    if (!image->ReadFile(narrow(path)) || image->GetUsedRangeStart() != 0 ||
        image->GetUsedRangeEnd() != size - 1) {
        return nullptr;
    }
    return image;
}

}  // namespace

// What one upgrade run holds; released when the run ends, whichever way.
struct fwUpdater::run {
    wxString interface_text;
    wxString ip;
    long port = 0;
    bool tcp = false;
    bool prompted = false;  // the converter prompt was shown: the reminder follows at the end
    std::unique_ptr<ctb::SerialPort> serial;
    std::unique_ptr<ctb::TcpPort> tcp_port;
    ctb::IOBase* link = nullptr;
    wxString link_name;  // as the records name it: the serial port as chosen, or "host:port"
    wxString data_folder;
    wxString backup_path;  // this run's EEPROM backup, complete and on disk once set
    // The file that holds the image `eeprom` written back: this run's backup, or the backup of an
    // earlier update that failed at `restore_failed_at` (empty for this run's own).
    wxString restore_path;
    wxString restore_failed_at;
    // The records this run found for its link and bus id and did not write back (the user kept what
    // was read, or their backups cannot be read): they stay as they are, whatever the run does.
    std::vector<failed_update_record> kept_records;
    // The file of this run's own record: that of the record whose backup it writes back, else a
    // free name, taken when the record is first written. "Update finished" removes it.
    std::string record_file;
    bool adopt_legacy = false;  // Yes to an earlier version's record: it becomes this link's
    std::unique_ptr<AVRPartInfo> part;
    std::unique_ptr<HEXImage> flash;   // read and checked before the device is touched
    std::unique_ptr<HEXImage> eeprom;  // what the restore writes back: the dump or an earlier backup
    std::unique_ptr<AVRBootloader> programmer;
    std::unique_ptr<gauge_progress> progress;
    std::unique_ptr<wxWindowDisabler> disabler;
};

fwUpdater::fwUpdater(int interface_kind, const wxString& com_port, const wxString& dest_ip, int dest_port,
                     int bus_id_arg, wxWindow* parent, wxWindowID, const wxPoint&, const wxSize&,
                     const fw_updater_options& options)
    : bus_id(bus_id_arg), options_(options) {
    BuildLayout(parent);
    Bind(wxEVT_CHOICE, &fwUpdater::OnInterfaceChoice, this, ID_CHOICE1);
    Bind(wxEVT_BUTTON, &fwUpdater::OnSelectFile, this, ID_BUTTON3);
    Bind(wxEVT_BUTTON, &fwUpdater::StartUpgrade, this, ID_BUTTON1);
    Bind(wxEVT_BUTTON, &fwUpdater::OnCloseButton, this, ID_BUTTON2);
    Bind(wxEVT_CLOSE_WINDOW, &fwUpdater::OnCloseWindow, this);

    FillInterfaces(interface_kind, com_port);
    id_text->ChangeValue(wxString::Format("%d", bus_id));
    if (!dest_ip.empty()) {
        ip_text->ChangeValue(dest_ip);
    }
    if (dest_port != 0) {
        dest_port_text->ChangeValue(wxString::Format("%d", dest_port));
    }
    EnableAddressFields();
}

fwUpdater::~fwUpdater() {}

void fwUpdater::BuildLayout(wxWindow* parent) {
    Create(parent, -1, _("Firmware Upgrade"), wxDefaultPosition, wxDefaultSize,
           wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, "id");
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    panel = new wxPanel(this, ID_PANEL1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    const int group_flags = wxALL | wxEXPAND;

    wxStaticBoxSizer* interface_box = new wxStaticBoxSizer(wxHORIZONTAL, panel, _("Interface"));
    interface_choice = new wxChoice(panel, ID_CHOICE1, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0,
                                    wxDefaultValidator, "ID_CHOICE1");
    interface_box->Add(interface_choice, 1, wxALL | wxEXPAND, 5);
    column->Add(interface_box, 1, group_flags, 5);

    wxStaticBoxSizer* address_box = new wxStaticBoxSizer(wxHORIZONTAL, panel, _("TCP - IP Adress"));
    wxTextValidator ip_filter(wxFILTER_INCLUDE_CHAR_LIST);
    ip_filter.SetCharIncludes("0123456789.");
    ip_text = new wxTextCtrl(panel, ID_TEXTCTRL_IP, "127.0.0.1", wxDefaultPosition, wxDefaultSize, 0,
                             ip_filter, "ID_TEXTCTRL_IP");
    ip_text->SetToolTip(
        _("Four [0-255] decimal numbers separated by periods\nFormat: A.B.C.D\nEx.: 192.168.1.1"));
    address_box->Add(ip_text, 1, wxALL | wxEXPAND, 5);
    dest_port_text = new wxTextCtrl(panel, ID_TEXTCTRL_DEST_PORT, "8899", wxDefaultPosition, wxDefaultSize, 0,
                                    wxTextValidator(wxFILTER_NUMERIC), "ID_TEXTCTRL_DEST_PORT");
    address_box->Add(dest_port_text, 1, wxALL | wxEXPAND, 5);
    column->Add(address_box, 1, group_flags, 5);

    wxStaticBoxSizer* id_box = new wxStaticBoxSizer(wxHORIZONTAL, panel, _("ID"));
    id_text = new wxTextCtrl(panel, ID_TEXTCTRL1, "txtid", wxDefaultPosition, wxDefaultSize, 0,
                             wxDefaultValidator, "ID_TEXTCTRL1");
    id_text->Disable();
    id_box->Add(id_text, 1, wxALL | wxEXPAND, 5);
    column->Add(id_box, 1, group_flags, 5);

    wxStaticBoxSizer* file_box = new wxStaticBoxSizer(wxHORIZONTAL, panel, _("File"));
    select_file_button = new wxButton(panel, ID_BUTTON3, _("Select File"), wxDefaultPosition, wxDefaultSize,
                                      0, wxDefaultValidator, "ID_BUTTON3");
    file_box->Add(select_file_button, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    file_path_label = new wxStaticText(panel, ID_STATICTEXT_FILE_PATH, wxEmptyString, wxDefaultPosition,
                                       wxDefaultSize, 0, "ID_STATICTEXT_FILE_PATH");
    file_box->Add(file_path_label, 4, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    column->Add(file_box, 1, group_flags, 5);

    wxStaticBoxSizer* status_box = new wxStaticBoxSizer(wxVERTICAL, panel, _("Status"));
    status_text = new wxTextCtrl(panel, ID_TXT_COMMUNICATION, wxEmptyString, wxDefaultPosition,
                                 wxSize(415, 118), wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL,
                                 wxDefaultValidator, "ID_TXT_COMMUNICATION");
    status_text->SetFont(
        wxFont(10, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, "Arial"));
    status_box->Add(status_text, 1, wxALL | wxEXPAND, 5);
    status_gauge = new wxGauge(panel, ID_STATUS_GAUGE, 100, wxDefaultPosition, wxSize(408, 12),
                               wxGA_HORIZONTAL, wxDefaultValidator, "ID_STATUS_GAUGE");
    status_box->Add(status_gauge, 0, wxALL | wxEXPAND, 5);
    column->Add(status_box, 3, group_flags, 5);

    wxBoxSizer* button_row = new wxBoxSizer(wxHORIZONTAL);
    start_button = new wxButton(panel, ID_BUTTON1, _("Start Upgrade"), wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "ID_BUTTON1");
    button_row->Add(start_button, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    close_button = new wxButton(panel, ID_BUTTON2, _("Close"), wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "ID_BUTTON2");
    button_row->Add(close_button, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    // Escape presses "Close": nothing while a run has it disabled.
    SetEscapeId(ID_BUTTON2);
    column->Add(button_row, 1, group_flags, 5);

    panel->SetSizer(column);
    column->Fit(panel);
    column->SetSizeHints(panel);
    top->Add(panel, 1, wxEXPAND, 0);
    SetSizer(top);
    top->Fit(this);
    top->SetSizeHints(this);
    Centre();
    start_button->SetFocus();

    file_dialog = new wxFileDialog(this, _("Select HEX file"), wxEmptyString, "*.hex", "*.hex",
                                   wxFD_DEFAULT_STYLE | wxFD_OPEN | wxFD_FILE_MUST_EXIST);
}

void fwUpdater::FillInterfaces(int interface_kind, const wxString& com_port) {
    std::vector<std::string> ports;
    wxArrayString entries;
    if (ctb::GetAvailablePorts(ports, true) && !ports.empty()) {
        for (const std::string& name : ports) {
            entries.Add(wxString(name.c_str(), wxConvFile));
        }
    }
    // The controller's own port stays on offer when the list lacks it (an adapter unplugged right
    // now, a name the list does not know): the upgrade then opens the port the device uses.
    const bool own_port = interface_kind == IF_COM && !com_port.empty() && com_port != TCP_CLIENT_TEXT;
    if (own_port && entries.Index(com_port, true) == wxNOT_FOUND) {
        entries.Add(com_port);
    }
    for (const wxString& entry : entries) {
        const int index = interface_choice->Append(entry);
        if (entry == com_port) {
            interface_choice->SetSelection(index);
        }
    }
    const int tcp = interface_choice->Append(_(TCP_CLIENT_TEXT));
    if (interface_kind == IF_TCP_CLIENT) {
        interface_choice->SetSelection(tcp);
    }
}

void fwUpdater::EnableAddressFields() {
    const bool tcp = interface_choice->GetSelection() != wxNOT_FOUND &&
                     interface_choice->GetStringSelection() == TCP_CLIENT_TEXT;
    ip_text->Enable(tcp);
    dest_port_text->Enable(tcp);
}

void fwUpdater::OnInterfaceChoice(wxCommandEvent&) {
    EnableAddressFields();
}

void fwUpdater::OnSelectFile(wxCommandEvent&) {
    file_dialog->CentreOnParent();
    // Cancel keeps the file chosen before.
    if (file_dialog->ShowModal() == wxID_OK) {
        // GTK reports the path only while its chooser holds one; folder and name stay with the dialog.
        const wxString path = file_dialog->GetPath();
        selected_file = path.empty() ? wxFileName(file_dialog->GetDirectory(), file_dialog->GetFilename())
                                     : wxFileName(path);
    }
    file_path_label->SetLabel(selected_file.GetFullName());
}

void fwUpdater::OnCloseButton(wxCommandEvent&) {
    selected_file.Clear();
    Close(true);
}

void fwUpdater::OnCloseWindow(wxCloseEvent& event) {
    if (upgrade_running) {
        if (event.CanVeto()) {
            event.Veto();
        }
        return;
    }
    selected_file.Clear();
    // The main window deletes the dialog once its modal run has ended.
    if (IsModal()) {
        EndModal(wxID_CANCEL);
    } else {
        Hide();
    }
}

void fwUpdater::Status(const wxString& text) {
    status_text->AppendText(text);
}

void fwUpdater::SafeYield() {
    // User input is blocked for the whole run (other windows disabled, our controls too).
    handle_events_once();
}

void fwUpdater::WaitMs(int64_t ms) {
    const wxLongLong end = wxGetLocalTimeMillis() + ms;
    for (;;) {
        const wxLongLong left = end - wxGetLocalTimeMillis();
        if (left <= 0) {
            return;
        }
        SafeYield();
        wxMilliSleep(static_cast<unsigned long>(std::min<wxLongLong>(left, 100).GetValue()));
    }
}

void fwUpdater::ErrorBox(const wxString& text, bool parented) {
    wxMessageBox(text, _("Error"), wxOK | wxCENTRE | wxICON_ERROR, parented ? this : nullptr);
}

void fwUpdater::InfoBox(const wxString& text, const wxString& caption, bool parented) {
    wxMessageBox(text, caption, wxOK | wxCENTRE | wxICON_INFORMATION, parented ? this : nullptr);
}

wxString fwUpdater::CheckBootloader(ctb::IOBase* link) {
    for (int attempt = 0; attempt < options_.bootloader_tries; ++attempt) {
        Status("Checking bootloader...");
        SafeYield();
        char stale[255];
        link->Readv(stale, sizeof stale, 100);
        const wxString id(AVRProgrammer::QueryProgrammerId(link).c_str(), wxConvISO8859_1);
        if (id == "AVRBOOT" || id == "AVR ISP" || id == "XBoot++") {
            Status("response:" + id + "ok\r\n");
            SafeYield();
            return id;
        }
        Status("response:" + id + " - \r\n");
        SafeYield();
        WaitMs(500);
    }
    return wxString();
}

void fwUpdater::StartUpgrade(wxCommandEvent&) {
    if (upgrade_running) {
        return;
    }
    select_file_button->Disable();
    close_button->Disable();
    start_button->Disable();
    upgrade_running = true;
    run r;
    box_reporter boxes([this] { SafeYield(); });
    scoped_fw_reporter reporting(&boxes);
    if (selected_file.GetFullName().empty()) {
        InfoBox(_("Please select hex file first"), _("No HEX File Selected"));
        EndRun(r);
        return;
    }
    r.data_folder = GetDataFolder();
    const int selection = interface_choice->GetSelection();
    r.interface_text = selection == wxNOT_FOUND ? wxString() : interface_choice->GetString(selection);
    r.tcp = r.interface_text == TCP_CLIENT_TEXT;
    r.ip = ip_text->GetValue();
    // From here on the run takes no user input.
    interface_choice->Disable();
    ip_text->Disable();
    dest_port_text->Disable();
    r.disabler = std::make_unique<wxWindowDisabler>(this);
    r.progress = std::make_unique<gauge_progress>(status_gauge, [this] { SafeYield(); });

    if (CheckInputs(r) && OpenLink(r) && FindBootloader(r) && Identify(r) && BackupEeprom(r) &&
        ProgramDevice(r) && RestoreEeprom(r)) {
        Restart(r);
    }
    EndRun(r);
}

// Everything the run depends on is checked before anything is sent: a bad file or part description
// must never leave an erased controller behind.
bool fwUpdater::CheckInputs(run& r) {
    if (r.tcp && !port_number(dest_port_text->GetValue(), r.port)) {
        ErrorBox(wxString::Format(_("\"%s\" is not a TCP port number (1 to 65535).\nFirmware update not "
                                    "started: nothing was sent to the device."),
                                  dest_port_text->GetValue()));
        return false;
    }

    Status("Parsing XML file for device parameters...\r\n");
    r.part = std::make_unique<AVRPartInfo>(PART_NAME);
    {
        collecting_reporter reasons;
        scoped_fw_reporter collect(&reasons);
        if (!r.part->ReadPartDescription(narrow(options_.part_folder))) {
            const wxFileName file(options_.part_folder, wxString(PART_NAME) + ".xml");
            wxString reason(r.part->FaultText().c_str(), wxConvUTF8);
            if (!reasons.texts.empty() && reasons.texts != reason) {
                reason = reasons.texts + "\n" + reason;
            }
            ErrorBox(
                wxString::Format(_("The part description \"%s\" cannot be used:\n%s\nFirmware update not "
                                   "started: nothing was sent to the device."),
                                 file.GetFullPath(), reason));
            return false;
        }
    }

    Status("Reading HEX input file for flash operations...\r\n");
    const uint32_t flash_size = static_cast<uint32_t>(r.part->GetFlashSize());
    r.flash = std::make_unique<HEXImage>(flash_size, 0xFF);
    r.flash->Fill(0xFF);
    const std::string path = narrow(selected_file.GetFullPath());
    collecting_reporter reasons;
    bool ok = false;
    {
        scoped_fw_reporter collect(&reasons);
        ok = FileExists(path) && r.flash->ReadFile(path);
    }
    if (!ok || r.flash->GetUsedRangeStart() > flash_size - 1) {
        wxString reason = reasons.texts;
        if (!FileExists(path)) {
            reason = _("The file cannot be read.");
        } else if (reason.empty()) {
            reason = _("HEX file defines data outside specified range!");
        }
        ErrorBox(wxString::Format(_("The HEX file \"%s\" cannot be used:\n%s\nFirmware update not started: "
                                    "nothing was sent to the device."),
                                  selected_file.GetFullName(), reason));
        return false;
    }
    // The whole flash is programmed: 0xFF wherever the file defines no data.
    r.flash->SetUsedRange(0, flash_size - 1);
    return true;
}

bool fwUpdater::OpenLink(run& r) {
    int result = -1;
    if (r.tcp) {
        InfoBox(_("Please set converter baudrate to 115200 and protokoll to 8N1, for bootloader operation"),
                _("Can't switch baudrate and protocol automatically"), false);
        r.prompted = true;
        r.tcp_port = std::make_unique<ctb::TcpPort>();
        Status("Open tcp client communication channel...");
        result = r.tcp_port->open(narrow(r.ip).c_str(), static_cast<int>(r.port), 1);
        r.link = r.tcp_port.get();
    } else {
        r.serial = std::make_unique<ctb::SerialPort>();
        Status("Open serial communication channel...");
        if (!r.interface_text.empty()) {
            result =
                r.serial->Open(narrow(r.interface_text).c_str(), bootloader_baud, "8N1", ctb::NoFlowControl);
        }
        r.link = r.serial.get();
    }
    if (result != 0) {
        Status("failed\r\n");
        return false;
    }
    Status("open\r\n");
    r.link_name = r.tcp ? wxString::Format("%s:%ld", r.ip, r.port) : r.interface_text;
    return true;
}

bool fwUpdater::FindBootloader(run& r) {
    wxString id = CheckBootloader(r.link);
    if (id.empty()) {
        if (bus_id >= 1 && bus_id <= 254) {
            Status("Try to auto switch into bootloader mode...\r\n");
            const wxString port_name = r.interface_text;
            if (!r.tcp) {
                r.serial->Close();
                r.serial->Open(narrow(port_name).c_str(), modbus_baud, "8E1", ctb::NoFlowControl);
            }
            SafeYield();
            const uint16_t code = CMD_ENTER_BOOTLOADER;
            const std::vector<unsigned char> frame =
                rtu_write_registers_frame(static_cast<uint8_t>(bus_id & 0xFF), COMMAND_REGISTER, 1, &code);
            Status(hex_dump(frame.data(), static_cast<unsigned char>(frame.size())) + "\n");
            r.link->Writev(reinterpret_cast<const char*>(frame.data()), frame.size(), 1000);
            Status("Try to auto switch into bootloader mode...\r\n");
            if (!r.tcp) {
                WaitMs(entry_frame_wire_ms);
                r.serial->Close();
                r.serial->Open(narrow(port_name).c_str(), bootloader_baud, "8N1", ctb::NoFlowControl);
            } else {
                InfoBox(_("Please push reset key"), _("Device not in Bootloader Mode"));
            }
        } else {
            InfoBox(_("Please push reset key"), _("Device not in Bootloader Mode"));
        }
        id = CheckBootloader(r.link);
        if (id.empty()) {
            wxMessageBox(_("Device not in bootloader mode. Firmware update not possible"),
                         _("Bootloader not found"), wxOK | wxCENTRE | wxICON_ERROR, this);
            return false;
        }
    }
    if (id == "AVR ISP") {
        // An in-system programmer answers instead of the controller's bootloader: there is no
        // programmer for it here.
        ErrorBox(
            _("\"AVR ISP\" answered: an in-system programmer is not supported, only the controller's "
              "bootloader.\nFirmware update not possible: nothing was changed on the device."));
        return false;
    }
    Status("Starting Firmware Update...\r\n");
    r.programmer = std::make_unique<AVRBootloader>(r.link);
    return true;
}

bool fwUpdater::Identify(run& r) {
    AVRBootloader& programmer = *r.programmer;
    Status("Entering programming mode...\r\n");
    programmer.EnterProgMode();

    Status("Reading signature bytes: ");
    int first = 0;
    int second = 0;
    int third = 0;
    if (programmer.GetDeviceSignature(first, second, third)) {
        Status(wxString::Format("0x%02X 0x%02X 0x%02X\n", first, second, third));
    } else {
        if (programmer.LastFault() == programmer_fault::not_supported) {
            ErrorBox(_("Signature readout is not supported by this programmer!"));
        }
        Status(fault_text(programmer) + "\n");
    }

    Status("Reading programmer software revision: ");
    int major = 0;
    int minor = 0;
    if (programmer.GetSoftwareVersion(major, minor)) {
        // The bootloader sends its two version digits as characters.
        Status(wxString::Format("%c.%c\n", static_cast<char>(major), static_cast<char>(minor)));
    } else {
        if (programmer.LastFault() == programmer_fault::not_supported) {
            ErrorBox(_("Software revision readout is not supported by this programmer!"));
        }
        Status(fault_text(programmer) + "\n");
    }

    status_gauge->SetRange(100);
    int expected[3] = {0, 0, 0};
    r.part->GetExpectedSignature(&expected[0], &expected[1], &expected[2]);
    // A signature that does not arrive never matches.
    if (!programmer.VerifySignature(expected[0], expected[1], expected[2])) {
        ErrorBox(_("Signature does not matche device!\r\n"));
        return false;
    }
    Status("Signature matches device!\r\n");
    SafeYield();
    programmer.SetPageSize(r.part->GetFlashPageSize());
    return true;
}

// Nothing is erased until the whole EEPROM is in memory and in a backup file of this run on disk.
bool fwUpdater::BackupEeprom(run& r) {
    AVRBootloader& programmer = *r.programmer;
    const uint32_t size = static_cast<uint32_t>(r.part->GetEepromSize());
    r.eeprom = std::make_unique<HEXImage>(size, 0xFF);
    r.eeprom->SetUsedRange(0, size - 1);
    Status("Reading EEPROM contents...\r\n");
    if (!programmer.DumpEeprom(r.eeprom.get(), r.progress.get())) {
        if (programmer.LastFault() == programmer_fault::not_supported) {
            ErrorBox(_("EEPROM readout is not supported by this programmer!"));
        } else {
            ErrorBox(
                wxString::Format(_("EEPROM readout failed: %s.\nFirmware update stopped before the erase: "
                                   "nothing was changed on the device."),
                                 fault_text(programmer)));
        }
        Status("EEPROM backup incomplete: update stopped, nothing was changed on the device.\r\n");
        return false;
    }

    Status("Writing HEX output file...\r\n");
    const wxString backup = new_backup_path(r.data_folder);
    // The backup counts only once it reads back from the disk as dumped.
    bool saved = r.eeprom->WriteFile(narrow(backup));
    if (saved) {
        HEXImage check(size, 0xFF);
        collecting_reporter quiet;
        scoped_fw_reporter collect(&quiet);
        uint32_t difference = 0;
        saved = check.ReadFile(narrow(backup)) && check.GetUsedRangeStart() == 0 &&
                check.GetUsedRangeEnd() == size - 1 && images_equal(*r.eeprom, check, difference);
    }
    if (!saved) {
        BackupNotSaved(backup);
        return false;
    }
    r.backup_path = backup;
    r.restore_path = backup;
    Status("EEPROM saved to " + backup + "\r\n");
    const bool controllers_own = ChooseEepromToWriteBack(r);
    // "old_eeprom.hex" keeps the last EEPROM that held anything and is known to be the controller's:
    // never an erased one, nor one read while its record stands unless the user said it is.
    const wxString last_backup = r.data_folder + "old_eeprom.hex";
    if (controllers_own && !image_blank(*r.eeprom) && !r.eeprom->WriteFile(narrow(last_backup))) {
        BackupNotSaved(last_backup);
        return false;
    }
    return true;
}

void fwUpdater::BackupNotSaved(const wxString& path) {
    ErrorBox(wxString::Format(_("The EEPROM backup could not be written to \"%s\".\nFirmware update stopped "
                                "before the erase: nothing was changed on the device."),
                              path));
    Status("EEPROM backup not saved: update stopped, nothing was changed on the device.\r\n");
}

wxString fwUpdater::UpdateName(const failed_update_record& record) const {
    const wxString failed_at = wxString::FromUTF8(record.failed_at.c_str());
    if (record.link.empty()) {
        return wxString::Format(
            "the update that failed at %s (recorded by an earlier version, without its "
            "port and bus id)",
            failed_at);
    }
    return wxString::Format("the update on %s, bus id %d, that failed at %s",
                            wxString(record.link.c_str(), wxConvFile), record.bus_id, failed_at);
}

bool fwUpdater::ChooseEepromToWriteBack(run& r) {
    const std::string folder = narrow(r.data_folder);
    const std::vector<failed_update_file> records = read_failed_updates(folder, narrow(r.link_name), bus_id);
    if (records.size() > 1) {
        return ChooseAmongRecords(r, records);
    }
    failed_update_record record;
    const bool own = !records.empty();
    if (own) {
        record = records.front().record;
    } else if (!read_legacy_failed_update(folder, record)) {
        return true;
    }
    const wxString earlier = r.data_folder + wxString(record.backup_file.c_str(), wxConvFile);
    const wxString update = UpdateName(record);
    std::unique_ptr<HEXImage> image = read_whole_backup(earlier, r.eeprom->GetSize());
    if (!image) {
        if (own) {
            Status(
                wxString::Format("The backup %s of %s cannot be read: the EEPROM is written back as read, "
                                 "old_eeprom.hex is left as it is and the record stays.\r\n",
                                 earlier, update));
            r.kept_records.push_back(record);
            return false;
        }
        if (image_blank(*r.eeprom)) {
            Status(wxString::Format(
                "The backup %s of %s cannot be read: the EEPROM is written back as read.\r\n", earlier,
                update));
        }
        return true;
    }
    const eeprom_against_backup state = compare_with_backup(*r.eeprom, *image);
    if (state == eeprom_against_backup::same) {
        Status(wxString::Format("The EEPROM reads as the backup %s of %s.\r\n", earlier, update));
        if (own) {
            r.record_file = records.front().name;
        }
        return true;
    }
    // A record that names no link is offered only where the EEPROM reads as its failure leaves it.
    if (!own && state == eeprom_against_backup::other) {
        return true;
    }
    wxString question;
    wxString caption;
    if (state == eeprom_against_backup::erased) {
        caption = _("EEPROM erased");
        question =
            wxString::Format(_("The EEPROM reads as erased, as after %s. Write its backup %s back after "
                               "programming?"),
                             update, earlier);
    } else if (state == eeprom_against_backup::partly_written) {
        caption = _("EEPROM partly written back");
        question = wxString::Format(_("The EEPROM reads as the beginning of the backup %s followed by erased "
                                      "bytes, as after %s. Write that whole backup back after programming?"),
                                    earlier, update);
    } else {
        caption = _("EEPROM differs from the backup");
        question = wxString::Format(_("The EEPROM differs from the backup %s of %s: it may be another "
                                      "controller's, or changed since. Write that backup back after "
                                      "programming instead of what was read?"),
                                    earlier, update);
    }
    // An erased EEPROM carries no identity: only a record of this link and bus id, and an EEPROM as
    // its failure leaves it, make that backup the likely answer.
    const bool likely = own && state != eeprom_against_backup::other;
    if (!own) {
        question += _("\nAnswer Yes only if that update was of this controller.");
    }
    const int answer =
        wxMessageBox(question, caption,
                     wxYES_NO | (likely ? wxYES_DEFAULT : wxNO_DEFAULT) | wxICON_QUESTION | wxCENTRE, this);
    if (answer != wxYES) {
        if (own) {
            r.kept_records.push_back(record);
        }
        return true;
    }
    r.eeprom = std::move(image);
    r.restore_path = earlier;
    r.restore_failed_at = wxString::FromUTF8(record.failed_at.c_str());
    r.adopt_legacy = !own;
    if (own) {
        r.record_file = records.front().name;
    }
    return true;
}

bool fwUpdater::ChooseAmongRecords(run& r, const std::vector<failed_update_file>& records) {
    struct offer {
        const failed_update_file* file;
        wxString path;
        std::unique_ptr<HEXImage> image;
        eeprom_against_backup state;
    };
    std::vector<offer> offers;
    wxString unreadable;
    for (const failed_update_file& file : records) {
        const failed_update_record& record = file.record;
        const wxString path = r.data_folder + wxString(record.backup_file.c_str(), wxConvFile);
        std::unique_ptr<HEXImage> image = read_whole_backup(path, r.eeprom->GetSize());
        if (!image) {
            const wxString line =
                wxString::Format("The backup %s of %s cannot be read.", path, UpdateName(record));
            Status(line + "\r\n");
            unreadable += "\n" + line;
            continue;
        }
        const eeprom_against_backup state = compare_with_backup(*r.eeprom, *image);
        offers.push_back({&file, path, std::move(image), state});
    }
    const offer* chosen = nullptr;
    // An EEPROM that reads as one of the backups holds that controller's settings: nothing to ask.
    for (const offer& o : offers) {
        if (o.state == eeprom_against_backup::same) {
            Status(wxString::Format("The EEPROM reads as the backup %s of %s.\r\n", o.path,
                                    UpdateName(o.file->record)));
            chosen = &o;
            break;
        }
    }
    if (!chosen && offers.empty()) {
        Status(
            "The EEPROM is written back as read, old_eeprom.hex is left as it is and the records stay.\r\n");
        for (const failed_update_file& file : records) {
            r.kept_records.push_back(file.record);
        }
        return false;
    }
    if (!chosen) {
        // Each record was left by a controller of its own on this link and bus id: an EEPROM that no
        // backup matches names none of them, so nothing is written unless the user picks one.
        const bool blank = image_blank(*r.eeprom);
        const bool partly = std::any_of(offers.begin(), offers.end(), [](const offer& o) {
            return o.state == eeprom_against_backup::partly_written;
        });
        wxString caption;
        wxString state_text;
        if (blank) {
            caption = _("EEPROM erased");
            state_text = _("The EEPROM reads as erased.");
        } else if (partly) {
            caption = _("EEPROM partly written back");
            state_text = _("The EEPROM reads as the beginning of a backup below followed by erased bytes.");
        } else {
            caption = _("EEPROM differs from the backups");
            state_text =
                _("The EEPROM differs from every backup below: it may be another controller's, or "
                  "changed since.");
        }
        const wxString message = wxString::Format(
            _("%s\n%d updates on %s, bus id %d, failed after their erase, each leaving the backup of its "
              "controller, and the EEPROM cannot tell which of these controllers it is.%s\nChoose a backup "
              "to "
              "write back after programming only if you know it is this controller's."),
            state_text, static_cast<int>(records.size()), r.link_name, bus_id, unreadable);
        wxArrayString choices;
        choices.Add(_("No: write none of them back, the EEPROM goes back as read"));
        for (const offer& o : offers) {
            wxString choice = wxString::Format(_("Write back %s, the backup of the update that failed at %s"),
                                               o.path, wxString::FromUTF8(o.file->record.failed_at.c_str()));
            if (o.state == eeprom_against_backup::partly_written) {
                choice += _(" (the EEPROM reads as its beginning)");
            }
            choices.Add(choice);
        }
        wxSingleChoiceDialog picker(this, message, caption, choices);
        // Every entry in sight, not behind a scroll bar: the list's own height shows two or three.
        for (wxWindow* child : picker.GetChildren()) {
            if (auto* list = dynamic_cast<wxListBox*>(child)) {
                const int rows = static_cast<int>(std::min<size_t>(choices.size(), 10));
                list->SetMinSize(wxSize(-1, (rows + 1) * list->GetCharHeight() * 3 / 2));
            }
        }
        picker.Fit();
        picker.SetSelection(0);
        const int picked = picker.ShowModal() == wxID_OK ? picker.GetSelection() : 0;
        if (picked >= 1 && static_cast<size_t>(picked) <= offers.size()) {
            offer& o = offers[static_cast<size_t>(picked) - 1];
            r.eeprom = std::move(o.image);
            r.restore_path = o.path;
            r.restore_failed_at = wxString::FromUTF8(o.file->record.failed_at.c_str());
            chosen = &o;
        }
    }
    for (const failed_update_file& file : records) {
        if (chosen && &file == chosen->file) {
            r.record_file = file.name;
        } else {
            r.kept_records.push_back(file.record);
        }
    }
    return true;
}

bool fwUpdater::ProgramDevice(run& r) {
    AVRBootloader& programmer = *r.programmer;
    // The record goes down before the erase, so that a run the tool never finishes (a crash, a power
    // cut) leaves it as a failed run does; "Update finished" removes it.
    if (RecordFailure(r) && r.adopt_legacy && !clear_legacy_failed_update(narrow(r.data_folder))) {
        Status(wxString::Format("The record of an earlier version, %s%s, could not be removed.\r\n",
                                r.data_folder, legacy_failed_update_file_name));
    }
    Status("Erasing chip contents...\r\n");
    if (!programmer.EraseChip()) {
        StepFailed(r, _("Chip erase is not supported by this programmer!"), "Chip erase failed: ");
        return false;
    }
    Status("Programming Flash contents...\r\n");
    if (!programmer.ProgramFlash(r.flash.get(), r.progress.get())) {
        StepFailed(r, _("Flash programming is not supported by this programmer!"),
                   "Flash programming failed: ");
        return false;
    }
    status_gauge->SetValue(100);
    r.flash.reset();
    return true;
}

bool fwUpdater::RestoreEeprom(run& r) {
    AVRBootloader& programmer = *r.programmer;
    if (r.restore_failed_at.empty()) {
        Status("Writing back the EEPROM as read before the erase, saved in " + r.restore_path + "\r\n");
    } else {
        Status("Writing back the EEPROM backup " + r.restore_path + " of the update that failed at " +
               r.restore_failed_at + "\r\n");
    }
    Status("Programming EEPROM contents...\r\n");
    if (!programmer.ProgramEeprom(r.eeprom.get(), r.progress.get())) {
        StepFailed(r, _("EEPROM programming is not supported by this programmer!"),
                   "EEPROM programming failed: ");
        return false;
    }
    HEXImage read_back(r.eeprom->GetSize(), 0xFF);
    read_back.SetUsedRange(r.eeprom->GetUsedRangeStart(), r.eeprom->GetUsedRangeEnd());
    Status("Reading EEPROM contents...\r\n");
    if (!programmer.DumpEeprom(&read_back, r.progress.get())) {
        StepFailed(r, _("EEPROM readout is not supported by this programmer!"), "EEPROM readout failed: ");
        return false;
    }
    Status("Comparing EEPROM data...\r\n");
    uint32_t address = 0;
    if (!images_equal(*r.eeprom, read_back, address)) {
        const wxString text = wxString::Format("Unequal at address 0x%X!\n", address);
        ErrorBox(text);
        Status(text);
        Failed(r, "EEPROM not restored");
        return false;
    }
    Status("Equal!\n");
    return true;
}

void fwUpdater::Restart(run& r) {
    AVRBootloader& programmer = *r.programmer;
    Status("Leaving programming mode...\r\n");
    programmer.LeaveProgMode();
    Status("Restart Device...\r\n");
    const uint32_t crc = programmer.RestartDevice();
    const programmer_fault fault = programmer.LastFault();
    const unsigned computed = crc >> 16;
    const unsigned expected = crc & 0xFFFF;
    wxString text = wxString::Format("CRC is: %u CRC should be %u", computed, expected);
    // The pair counts only when the whole reply arrived and the device reported no error.
    if (fault == programmer_fault::none && computed == expected) {
        Status(text + " --> OK \nUpdate finished\n");
        EndRecord(r);
        return;
    }
    Status(text + " --> Update ERROR\n");
    if (fault != programmer_fault::none && fault != programmer_fault::device_error) {
        Failed(r, "Restart failed: " + wxString(programmer_fault_text(fault)));
    } else {
        Failed(r, "the firmware's CRC is wrong");
    }
}

void fwUpdater::StepFailed(run& r, const wxString& unsupported, const wxString& what) {
    if (r.programmer->LastFault() == programmer_fault::not_supported) {
        ErrorBox(unsupported);
    }
    Failed(r, what + fault_text(*r.programmer));
}

// After the erase a failure leaves the controller without a whole firmware or its settings: it
// stays in its bootloader (nothing further is sent), and the user learns where the backup is.
void fwUpdater::Failed(run& r, const wxString& what) {
    Status(wxString::Format("UPDATE FAILED: %s.\r\nThe EEPROM backup of this update is %s\r\n", what,
                            r.restore_path));
    // The records the run did not write back belong to other controllers, or may: this run's record
    // goes beside them, never over them.
    if (RecordFailure(r)) {
        for (const failed_update_record& kept : r.kept_records) {
            Status(wxString::Format(
                "The record of %s stays beside this one; its backup %s%s can still be written back.\r\n",
                UpdateName(kept), r.data_folder, wxString(kept.backup_file.c_str(), wxConvFile)));
        }
    }
}

// Written before the erase and again, with the time of the failure, when the run fails.
bool fwUpdater::RecordFailure(run& r) {
    // An erased image names no settings: a record of an earlier failure, if any, stays.
    if (r.restore_path.empty() || !r.eeprom || image_blank(*r.eeprom)) {
        return false;
    }
    const std::string folder = narrow(r.data_folder);
    failed_update_record record;
    record.link = narrow(r.link_name);
    record.bus_id = bus_id;
    if (r.record_file.empty()) {
        r.record_file = free_failed_update_file_name(folder, record.link, record.bus_id);
    }
    record.backup_file = narrow(wxFileName(r.restore_path).GetFullName());
    record.failed_at = std::string(wxDateTime::Now().Format("%Y-%m-%d %H:%M:%S").utf8_str());
    if (r.record_file.empty() || !write_failed_update(folder, record, r.record_file)) {
        Status(wxString::Format(
            "The record of this failed update could not be written to %s%s\r\n", r.data_folder,
            r.record_file.empty() ? failed_update_file_name(record.link, record.bus_id) : r.record_file));
        return false;
    }
    return true;
}

// "Update finished": this run's record goes; the records of backups it did not write back stay.
void fwUpdater::EndRecord(run& r) {
    for (const failed_update_record& kept : r.kept_records) {
        Status(wxString::Format("The record of %s stays: its backup %s%s can still be written back.\r\n",
                                UpdateName(kept), r.data_folder,
                                wxString(kept.backup_file.c_str(), wxConvFile)));
    }
    if (!r.record_file.empty() &&
        !clear_failed_update(narrow(r.data_folder), narrow(r.link_name), bus_id, r.record_file)) {
        Status(wxString::Format("The record of an earlier failed update, %s%s, could not be removed.\r\n",
                                r.data_folder, r.record_file));
    }
}

void fwUpdater::EndRun(run& r) {
    if (r.link) {
        r.link->Close();
    }
    r.programmer.reset();
    r.disabler.reset();
    if (r.prompted) {
        InfoBox(
            _("Please don't forget to set converter baudrate back to 19200 and protocol to 8e1, for normal "
              "operation"),
            _("Can't switch baudrate and protocol automatically"), false);
    }
    interface_choice->Enable();
    EnableAddressFields();
    select_file_button->Enable();
    close_button->Enable();
    start_button->Enable();
    // The run disabled the button that had the keyboard and left the dialog deaf to keys (Escape
    // among them): it goes back to "Start Upgrade", as when the dialog opened.
    const wxWindow* focus = FindFocus();
    if (!focus || !focus->IsEnabled()) {
        start_button->SetFocus();
    }
    upgrade_running = false;
}
