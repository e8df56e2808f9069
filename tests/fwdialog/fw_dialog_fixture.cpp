/*
 * Supports the firmware-dialog tests. modal_answers stands in for the user at every modal dialog.
 * socat_converter runs socat as a TCP-to-serial converter on a simulated controller's pty. Free
 * helpers convert between binary images and Intel hex with srec_cat and read the failed-update
 * records the program leaves. FwDialogTest gives each test a fresh data folder and fake serial
 * ports, starts the bootloader simulator, opens a fwUpdater and drives it by sending button
 * events. Its checks compare the simulator's memories with copies taken in start_sim, which must
 * run before any of them.
 */
#include "fw_dialog_fixture.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>
#include <tuple>

#include "platform/ctb/portlist.h"
#include "support/wx_test.h"

namespace fw_dialog_test {
namespace {

// std::system returns a wait status, from which the exit code is extracted; a tool ended by a
// signal gives -1. Output is discarded so tool noise stays out of the test log.
int run_tool(const std::string& command) {
    const int rc = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

bool listening(int port) {
    char local[32];
    std::snprintf(local, sizeof local, "0100007F:%04X", port);
    std::ifstream tcp("/proc/net/tcp");
    std::string line;
    while (std::getline(tcp, line)) {
        std::istringstream fields(line);
        std::string slot, address, remote, state;
        // The table's header line parses too but never matches.
        fields >> slot >> address >> remote >> state;
        if (address == local && state == "0A") {
            return true;
        }
    }
    return false;
}

}  // namespace

std::vector<std::string> modal_answers::box_texts() const {
    std::vector<std::string> out;
    for (const box_seen& b : boxes) {
        out.push_back(b.caption + "|" + b.text);
    }
    return out;
}

// A message box is recorded with caption, text and error icon, then on_box may act as a user
// reading the prompt before OK is returned. A file dialog is cancelled unless a file was set. A
// fwUpdater runs on_updater while it would be modal and is then cancelled. Anything else is
// recorded by title and cancelled, and TearDown fails on it.
int modal_answers::Enter(wxDialog* dialog) {
    if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
        box_seen seen;
        seen.caption = std::string(box->GetCaption().utf8_str());
        seen.text = std::string(box->GetMessage().utf8_str());
        seen.error_icon = (box->GetMessageDialogStyle() & wxICON_ERROR) != 0;
        boxes.push_back(seen);
        if (on_box) {
            on_box(seen);
        }
        return wxID_OK;
    }
    if (auto* files = dynamic_cast<wxFileDialog*>(dialog)) {
        if (file.empty()) {
            return wxID_CANCEL;
        }
        files->SetPath(wxString::FromUTF8(file.c_str()));
        return wxID_OK;
    }
    if (auto* updater = dynamic_cast<fwUpdater*>(dialog)) {
        if (on_updater) {
            on_updater(updater);
        }
        return wxID_CANCEL;
    }
    unexpected.push_back(std::string(dialog->GetTitle().utf8_str()));
    return wxID_CANCEL;
}

socat_converter::socat_converter(const std::string& pty, int port, int baud)
    : pty_(pty), port_(port), baud_(baud) {
    start();
}

socat_converter::~socat_converter() {
    stop();
}

// Restarts socat at the new speed. Open connections end with it, so the client must reconnect.
void socat_converter::set_baud(int baud) {
    stop();
    baud_ = baud;
    start();
}

// `fork` gives each connection its own socat process, at most one at a time, and the pty is set
// raw, without echo, at `baud_`. If exec fails, the child leaves with 127 through `_exit`, so none
// of the parent's exit handlers run in it. The parent waits up to 250 × 20 ms = 5 s for the
// listener; if none appears, stop() leaves `pid_` at -1.
void socat_converter::start() {
    const std::string listen =
        "TCP-LISTEN:" + std::to_string(port_) + ",bind=127.0.0.1,reuseaddr,fork,max-children=1";
    const std::string line = pty_ + ",raw,echo=0,b" + std::to_string(baud_);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::execlp("socat", "socat", listen.c_str(), line.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The `pid_ > 0` test ends the wait at once when fork failed.
    for (int i = 0; i < 250 && pid_ > 0 && !listening(port_); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!listening(port_)) {
        stop();
    }
}

// The processes socat forked for its connections.
std::vector<pid_t> children_of(pid_t pid) {
    std::vector<pid_t> out;
    std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    pid_t child = 0;
    while (list >> child) {
        out.push_back(child);
    }
    return out;
}

// The third field of the stat file is the state letter. A zombie counts as gone, and a vanished
// process fails the read and returns false.
bool running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string skip, state;
    return stat >> skip >> skip >> state && state != "Z";
}

// Children are listed before the parent is killed, since once it is reaped they are no longer
// listed under it. Only the parent can be reaped with waitpid; the children are polled through the
// process table, up to 5 s each.
void socat_converter::stop() {
    if (pid_ > 0) {
        // A connection's process puts the line settings it found back when it ends: all of them
        // must be gone before another speed is set.
        const std::vector<pid_t> children = children_of(pid_);
        ::kill(pid_, SIGTERM);
        for (pid_t child : children) {
            ::kill(child, SIGTERM);
        }
        ::waitpid(pid_, nullptr, 0);
        for (pid_t child : children) {
            for (int i = 0; i < 250 && running(child); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
    }
    // With `pid_` at -1, a second stop only waits for the port.
    pid_ = -1;
    // The port is free again once the listener is gone.
    for (int i = 0; i < 100 && listening(port_); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Writes the raw bytes to a .bin file beside the target, which is left in place, then has srec_cat
// convert it to Intel hex starting at `address`. Returns true only if srec_cat exits with 0.
bool write_hex(const std::string& path, uint32_t address, const bytes& data) {
    const std::string bin = path + ".bin";
    std::ofstream(bin, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
    return run_tool("srec_cat " + bin + " -binary -offset " + std::to_string(address) + " -o " + path +
                    " -intel") == 0;
}

// Gaps within [0, size) are filled with 0xFF, so a file covering only part of the range still
// yields its bytes plus padding. A tool failure gives an empty vector.
bytes read_hex(const std::string& path, uint32_t size) {
    const std::string bin = path + ".read.bin";
    if (run_tool("srec_cat " + path + " -intel -fill 0xFF 0 " + std::to_string(size) + " -o " + bin +
                 " -binary") != 0) {
        return {};
    }
    const std::string content = quillet_test::read_file(bin);
    std::filesystem::remove(bin);
    return bytes(content.begin(), content.end());
}

// Only files named failed_update…txt count. Each line splits at its first '='; a line without one
// becomes a key with an empty value, and unknown keys are ignored. A missing folder gives an empty
// list, since the error code stops the iterator from throwing. Sorting makes the result
// independent of directory order.
std::vector<record_file> records_in(const std::string& folder) {
    std::vector<record_file> out;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("failed_update", 0) != 0 || name.size() < 4 ||
            name.compare(name.size() - 4, 4, ".txt") != 0) {
            continue;
        }
        record_file record;
        record.file = name;
        std::istringstream lines(quillet_test::read_file(entry.path().string()));
        std::string line;
        while (std::getline(lines, line)) {
            const size_t equals = line.find('=');
            const std::string key = line.substr(0, equals);
            const std::string value = equals == std::string::npos ? "" : line.substr(equals + 1);
            if (key == "link") {
                record.link = value;
            } else if (key == "bus_id") {
                record.bus_id = value;
            } else if (key == "backup") {
                record.backup = value;
            } else if (key == "failed") {
                record.failed = value;
            }
        }
        out.push_back(record);
    }
    std::sort(out.begin(), out.end(), [](const record_file& a, const record_file& b) {
        return std::tie(a.link, a.bus_id, a.failed, a.backup) <
               std::tie(b.link, b.bus_id, b.failed, b.backup);
    });
    return out;
}

// XDG_DATA_HOME points at the test's folder, so whatever the program stores in the user's data
// directory lands there.
void FwDialogTest::SetUp() {
    data = std::make_unique<quillet_test::temp_folder>("fwdialog");
    ports = std::make_unique<quillet_test::fake_serial_ports>();
    ASSERT_FALSE(data->path().empty());
    ::setenv("XDG_DATA_HOME", data->path().c_str(), 1);
}

// The dialog is deleted before the simulator and ports go, so it lets go of its port while the pty
// still exists. The streamed `front()` is only evaluated when the expectation fails, that is when
// the list is non-empty.
void FwDialogTest::TearDown() {
    if (dialog) {
        delete dialog;
        dialog = nullptr;
    }
    quillet_test::run_events_for(20);
    ports.reset();
    sim.reset();
    EXPECT_TRUE(answers.unexpected.empty()) << answers.unexpected.front();
}

// The copies of flash and EEPROM taken here are the baseline for expect_device_unchanged and
// holds_original_eeprom.
void FwDialogTest::start_sim(const quillet_sim::bootloader_config& config, bool paced) {
    sim = std::make_unique<quillet_sim::bootloader_sim>(config, paced);
    ASSERT_TRUE(sim->ok());
    ports->add_tty("ttyUSB0", sim->slave_path());
    original_flash = sim->memories().flash();
    original_eeprom = sim->memories().eeprom();
}

// An empty `com_port` with IF_COM means the fake ttyUSB0; other kinds pass `com_port` unchanged.
// 50 ms of events let the dialog finish showing.
fwUpdater* FwDialogTest::open_dialog(int bus_id, int interface_kind, const std::string& com_port,
                                     const std::string& dest_ip, int dest_port) {
    const std::string port = com_port.empty() && interface_kind == IF_COM ? port_path() : com_port;
    dialog =
        new fwUpdater(interface_kind, wxString::FromUTF8(port.c_str()), wxString::FromUTF8(dest_ip.c_str()),
                      dest_port, bus_id, nullptr, -1, wxDefaultPosition, wxDefaultSize, options);
    dialog->Show();
    quillet_test::run_events_for(50);
    return dialog;
}

// The file is cleared afterwards, so any later file dialog is cancelled.
void FwDialogTest::choose_file(const std::string& path) {
    answers.file = path;
    click(fwUpdater::ID_BUTTON3);
    answers.file.clear();
}

// The event goes through the button's own handler with the button as its object, as a real click
// would.
void FwDialogTest::click(long id) {
    wxWindow* button = dialog->FindWindow(id);
    ASSERT_NE(button, nullptr);
    wxCommandEvent event(wxEVT_BUTTON, static_cast<int>(id));
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

// The upgrade runs to its end inside the click, so the flag must be clear once the click returns.
void FwDialogTest::start_upgrade() {
    click(fwUpdater::ID_BUTTON1);
    EXPECT_FALSE(dialog->upgrade_running);
}

std::string FwDialogTest::status() const {
    return std::string(dialog->status_text->GetValue().utf8_str());
}

// The same seed always gives the same image. Each call overwrites the one firmware.hex in the data
// folder.
std::string FwDialogTest::firmware_file(size_t size, unsigned seed) {
    std::mt19937 gen(seed);
    firmware.assign(size, 0);
    for (auto& b : firmware) {
        b = static_cast<uint8_t>(gen());
    }
    const std::string path = data->path() + "/firmware.hex";
    EXPECT_TRUE(write_hex(path, 0, firmware));
    return path;
}

// Pads the image with 0xFF up to the application section size: with a 1000-byte image, bytes 1000
// to app_size-1 are 0xFF.
bytes FwDialogTest::expected_application(const bytes& image) {
    bytes app(quillet_sim::xmega_memories::app_size, 0xFF);
    std::copy(image.begin(), image.end(), app.begin());
    return app;
}

// An 'e' among the bootloader's command letters means an erase was sent.
void FwDialogTest::expect_device_unchanged() const {
    EXPECT_TRUE(sim->memories().flash() == original_flash) << "flash changed";
    EXPECT_TRUE(sim->memories().eeprom() == original_eeprom) << "EEPROM changed";
    EXPECT_EQ(std::string::npos, commands().find('e')) << "erased";
}

void FwDialogTest::expect_device_updated(const bytes& image) const {
    EXPECT_TRUE(sim->memories().application() == expected_application(image)) << "application section";
    EXPECT_TRUE(sim->memories().eeprom() == original_eeprom) << "EEPROM";
    EXPECT_TRUE(sim->memories().boot_section() == quillet_sim::xmega_memories::boot_pattern())
        << "boot section";
}

// Lists the .hex files in the data folder, sorted by name; a file named only ".hex" is skipped.
std::vector<std::string> FwDialogTest::backups() const {
    std::vector<std::string> out;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(data_path(), error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".hex") == 0) {
            out.push_back(name);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Reads the backup over exactly the EEPROM size, gaps filled with 0xFF, and compares it with the
// copy from start_sim.
bool FwDialogTest::holds_original_eeprom(const std::string& path) const {
    return read_hex(path, quillet_sim::xmega_memories::eeprom_size) == original_eeprom;
}

// One letter per command, in the order the simulated bootloader received them.
std::string FwDialogTest::commands() const {
    std::string letters;
    for (const auto& c : sim->bootloader().commands()) {
        letters += c.command;
    }
    return letters;
}

}  // namespace fw_dialog_test
