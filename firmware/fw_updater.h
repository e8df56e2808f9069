// The firmware update dialog: replaces a charge controller's firmware through its serial bootloader
// over a serial port or a TCP converter of its own (never the device's link), saving the EEPROM
// before the erase and writing it back afterwards.
#pragma once

#include <wx/dialog.h>
#include <wx/filename.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "firmware/fw_updater_options.h"

class AVRPartInfo;
class HEXImage;
struct failed_update_file;
struct failed_update_record;
class wxButton;
class wxChoice;
class wxFileDialog;
class wxGauge;
class wxPanel;
class wxStaticText;
class wxTextCtrl;
namespace ctb {
class IOBase;
}

class fwUpdater : public wxDialog {
  public:
    // `id`, `pos` and `size` are not used: the dialog sizes itself and centres on its parent.
    fwUpdater(int interface_kind, const wxString& com_port, const wxString& dest_ip, int dest_port,
              int bus_id, wxWindow* parent, wxWindowID id = -1, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize, const fw_updater_options& options = {});
    ~fwUpdater() override;

    // ---- control ids, allocated once at program start in this order ----
    static const long ID_CHOICE1;
    static const long ID_TEXTCTRL_IP;
    static const long ID_TEXTCTRL_DEST_PORT;
    static const long ID_TEXTCTRL1;
    static const long ID_BUTTON3;
    static const long ID_STATICTEXT_FILE_PATH;
    static const long ID_TXT_COMMUNICATION;
    static const long ID_STATUS_GAUGE;
    static const long ID_BUTTON1;
    static const long ID_BUTTON2;
    static const long ID_PANEL1;

    static const wxString TCP_CLIENT_TEXT;
    // The part the controller carries; its description is "<name>.xml" in the program's folder.
    static const char* const PART_NAME;

    // ---- handlers ----
    void OnInterfaceChoice(wxCommandEvent& event);
    void OnSelectFile(wxCommandEvent& event);
    void StartUpgrade(wxCommandEvent& event);
    void OnCloseButton(wxCommandEvent& event);
    void OnCloseWindow(wxCloseEvent& event);

    // Asks up to the options' bootloader_tries times for the bootloader's identification; returns the
    // accepted answer ("AVRBOOT", "AVR ISP" or "XBoot++") or an empty text.
    wxString CheckBootloader(ctb::IOBase* link);
    // Waits while the window stays serviced (user input blocked).
    void WaitMs(int64_t ms);

    int bus_id;
    wxFileName selected_file;
    bool upgrade_running = false;

    wxPanel* panel = nullptr;
    wxChoice* interface_choice = nullptr;
    wxTextCtrl* ip_text = nullptr;
    wxTextCtrl* dest_port_text = nullptr;
    wxTextCtrl* id_text = nullptr;
    wxButton* select_file_button = nullptr;
    wxStaticText* file_path_label = nullptr;
    wxTextCtrl* status_text = nullptr;
    wxGauge* status_gauge = nullptr;
    wxButton* start_button = nullptr;
    wxButton* close_button = nullptr;
    wxFileDialog* file_dialog = nullptr;

  private:
    struct run;
    const fw_updater_options options_;
    void BuildLayout(wxWindow* parent);
    void FillInterfaces(int interface_kind, const wxString& com_port);
    void EnableAddressFields();
    void Status(const wxString& text);
    void SafeYield();
    // Boxes of the dialog: "Error" with the error icon, or a caption of its own with the
    // information icon; with the dialog as parent unless `parented` is false.
    void ErrorBox(const wxString& text, bool parented = true);
    void InfoBox(const wxString& text, const wxString& caption, bool parented = true);

    // The steps of a run; each returns false when the run must stop.
    bool CheckInputs(run& r);
    bool OpenLink(run& r);
    bool FindBootloader(run& r);
    bool Identify(run& r);
    bool BackupEeprom(run& r);
    // While the record of an update that failed behind its erase stands for this link and bus id,
    // asks whether its backup is written back instead of what was read. False when what was read
    // must not become "old_eeprom.hex".
    bool ChooseEepromToWriteBack(run& r);
    // More than one record stands for this link and bus id: unless the EEPROM reads as one of their
    // backups, the user may pick one to write back, none being the default.
    bool ChooseAmongRecords(run& r, const std::vector<failed_update_file>& records);
    // "the update on <link>, bus id <n>, that failed at <time>", as questions and status lines name it.
    wxString UpdateName(const failed_update_record& record) const;
    void BackupNotSaved(const wxString& path);
    bool ProgramDevice(run& r);
    bool RestoreEeprom(run& r);
    void Restart(run& r);
    // A step after the erase failed: the box of an operation the bootloader does not offer, then
    // the failure with `what` and the programmer's reason.
    void StepFailed(run& r, const wxString& unsupported, const wxString& what);
    void Failed(run& r, const wxString& what);
    // Leaves the record of a run that failed after its erase, for the next run on its link and bus id
    // to find; true when it is on disk.
    bool RecordFailure(run& r);
    void EndRecord(run& r);
    void EndRun(run& r);
};
