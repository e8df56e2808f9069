// The firmware dialog against the bootloader simulator: a data folder of its own, the simulator's
// pty listed as a serial port, HEX files made by srec_cat, the boxes the run raises answered (and
// acted on, as a user would), socat as the TCP converter.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <wx/modalhook.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "firmware/fw_updater.h"
#include "link/link_types.h"
#include "sim/bootloader_sim.h"
#include "support/files.h"
#include "support/serial_ports.h"

namespace fw_dialog_test {

using quillet_sim::bytes;

struct box_seen {
    std::string caption;
    std::string text;
    bool error_icon = false;
};

// Answers every modal dialog while it exists: message boxes with OK (after `on_box`, which can act
// as the user does), the file dialog with `file` (Cancel when empty), the firmware dialog by
// running `on_updater` on it. Anything else is cancelled and recorded as unexpected.
class modal_answers : public wxModalDialogHook {
  public:
    modal_answers() { Register(); }
    ~modal_answers() override { Unregister(); }

    std::function<void(const box_seen&)> on_box;
    std::function<void(fwUpdater*)> on_updater;
    std::string file;
    std::vector<box_seen> boxes;
    std::vector<std::string> unexpected;

    // "caption|text" of every box, in order.
    std::vector<std::string> box_texts() const;

  protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog*) override {}
};

// socat as a Wi-Fi RS485 converter in front of the simulator's pty: listens on 127.0.0.1:port and
// opens the pty at `baud` for each connection, one connection at a time (two readers of one pty
// would take each other's bytes).
class socat_converter {
  public:
    socat_converter(const std::string& pty, int port, int baud);
    ~socat_converter();
    bool ok() const { return pid_ > 0; }
    // The user setting the converter to another line speed.
    void set_baud(int baud);

  private:
    void start();
    void stop();
    std::string pty_;
    int port_;
    int baud_;
    pid_t pid_ = -1;
};

// Writes `data` from `address` on as an Intel HEX file, made by srec_cat from a binary file.
bool write_hex(const std::string& path, uint32_t address, const bytes& data);
// The bytes of an Intel HEX file as srec_cat reads them, from 0 to the last address it holds.
bytes read_hex(const std::string& path, uint32_t size);

// A record of a failed update as the data folder holds it: its file name and the values of its
// "key=value" lines.
struct record_file {
    std::string file;
    std::string link;
    std::string bus_id;
    std::string backup;
    std::string failed;
};
// Every record of a failed update in `folder`, sorted by link and bus id, then the oldest failure
// first (the earlier backup first within one second).
std::vector<record_file> records_in(const std::string& folder);

class FwDialogTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A simulator with `config` (unpaced unless asked), its pty listed as <ports>/ttyUSB0.
    void start_sim(const quillet_sim::bootloader_config& config = {}, bool paced = false);
    // The dialog as the main window builds it, with `options`, shown.
    fwUpdater* open_dialog(int bus_id, int interface_kind = IF_COM, const std::string& com_port = "",
                           const std::string& dest_ip = "127.0.0.1", int dest_port = 8899);
    // Chooses `path` with "Select File".
    void choose_file(const std::string& path);
    // Clicks "Start Upgrade" and returns when the run has ended.
    void start_upgrade();
    void click(long id);
    std::string status() const;

    // A firmware of `size` random bytes at 0, as a HEX file in the data folder's parent.
    std::string firmware_file(size_t size = 3000, unsigned seed = 7);
    // What the application section must hold after `firmware` was programmed.
    static bytes expected_application(const bytes& firmware);

    // The memories are as before the run: no erase, nothing programmed.
    void expect_device_unchanged() const;
    // The application section holds `firmware` with 0xFF behind it, the EEPROM its old contents,
    // the boot section its own.
    void expect_device_updated(const bytes& firmware) const;
    // Backup files of the data folder: old_eeprom.hex and the time-stamped ones.
    std::vector<std::string> backups() const;
    // True when `path` holds the EEPROM the device had before the run.
    bool holds_original_eeprom(const std::string& path) const;
    // The bootloader's commands as a string of their letters.
    std::string commands() const;

    std::string port_path() const { return ports->dev() + "/ttyUSB0"; }
    std::string data_path() const { return data->path() + "/quillet/"; }

    // The part description from the program's folder, where the build puts it; 2 tries for the
    // bootloader's identification instead of the program's 20.
    fw_updater_options options{QUILLET_BINARY_DIR "/", 2};
    std::unique_ptr<quillet_test::temp_folder> data;
    std::unique_ptr<quillet_test::fake_serial_ports> ports;
    std::unique_ptr<quillet_sim::bootloader_sim> sim;
    fwUpdater* dialog = nullptr;
    modal_answers answers;
    bytes firmware;
    bytes original_flash;
    bytes original_eeprom;
};

}  // namespace fw_dialog_test
