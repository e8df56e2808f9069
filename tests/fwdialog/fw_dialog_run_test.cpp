// Upgrade runs of the firmware dialog against the bootloader simulator on a pty: finding the
// bootloader (at once, by the entry frame, by the reset key), the signature, the restart's CRC, and
// every failure that must leave the device and the last good backup as they were.
#include <wx/button.h>
#include <wx/gauge.h>

#include <algorithm>
#include <filesystem>

#include "fw_dialog_fixture.h"
#include "sim/tw_sim.h"

namespace fw_dialog_test {
namespace {

using quillet_sim::bootloader_config;

// Compared against each box as its caption and text joined by "|", the same form that
// answers.box_texts() returns, so the reset prompt is recognised only when both parts match
// exactly.
const char* const reset_box = "Device not in Bootloader Mode|Please push reset key";
const char* const not_found_box =
    "Bootloader not found|Device not in bootloader mode. Firmware update not possible";
// Matched exactly, including the trailing CR LF, because the expected box list is compared element
// by element.
const char* const signature_box = "Error|Signature does not matche device!\r\n";
// Written each time the dialog tries to switch the controller by a frame: the bus-id cases expect
// it before and after the frame, and the cases that find the bootloader at once or use the reset
// key expect it to be absent.
const char* const switch_lines = "Try to auto switch into bootloader mode...\r\n";

// updated means the new firmware is flashed and a backup of this run exists; unchanged means the
// device is as before and no backup file was written.
enum class outcome { updated, unchanged };

// One upgrade scenario: how the simulator is set up, which bus id the dialog uses, and what the
// boxes, status text, device and entry count must show afterwards.
struct run_case {
    const char* name;
    // May be null; the test then starts the simulator with a default bootloader_config.
    std::function<void(bootloader_config&)> configure;
    int app_unit;  // 0: the controller waits in its bootloader; else its application answers here
    // Passed to open_dialog; -1 and 255 lead to the reset-key prompt instead of a switch frame.
    int bus_id;
    // Every box in the order shown, each as "caption|text"; an empty list means no box may appear.
    std::vector<std::string> boxes;
    // Substrings that must each occur somewhere in the status text, checked one by one, so their
    // order is not checked.
    std::vector<std::string> status_has;
    std::vector<std::string> status_lacks;
    outcome result;
    // Checked only when app_unit is not 0, because without an application there is no controller
    // to count entries.
    int entries;  // how often the entry frame started the bootloader
};

// Lets GoogleTest print a parameter by its name in failure output instead of as raw bytes.
void PrintTo(const run_case& c, std::ostream* os) {
    *os << c.name;
}

class FwDialogRun : public FwDialogTest, public ::testing::WithParamInterface<run_case> {};

// Sets up the simulator, optionally starts a Modbus application in front of the bootloader, drives
// the dialog through open, file choice and start, then checks boxes, status, device memory,
// backups and buttons.
TEST_P(FwDialogRun, FindsTheBootloaderAndUpdatesOrLeavesTheDeviceAlone) {
    const run_case& c = GetParam();
    bootloader_config config;
    if (c.configure) {
        c.configure(config);
    }
    start_sim(config);
    quillet_sim::modbus_controller* app = nullptr;
    // With app_unit 0 no application runs, so the dialog meets the bootloader on its first check.
    if (c.app_unit != 0) {
        app = &sim->run_application(quillet_sim::make_tw_slave(static_cast<uint8_t>(c.app_unit)));
    }
    // The user answers the reset prompt by pushing the key: the controller starts its bootloader.
    answers.on_box = [this](const box_seen& b) {
        // Only the reset prompt triggers the key push; any other box gets no action here.
        if (b.caption + "|" + b.text == reset_box) {
            sim->use_engine(nullptr);
        }
    };
    open_dialog(c.bus_id);
    choose_file(firmware_file());
    start_upgrade();

    // The whole list must match, so an extra or missing box fails even when the status text is
    // right.
    EXPECT_EQ(c.boxes, answers.box_texts());
    const std::string text = status();
    for (const std::string& part : c.status_has) {
        EXPECT_NE(std::string::npos, text.find(part)) << "missing: " << part << "\nin:\n" << text;
    }
    for (const std::string& part : c.status_lacks) {
        EXPECT_EQ(std::string::npos, text.find(part)) << "unexpected: " << part << "\nin:\n" << text;
    }
    if (app) {
        EXPECT_EQ(c.entries, app->entries());
    }
    // Runs with a CRC error at restart still count as updated: the flash and EEPROM are written
    // before the restart reports the error.
    if (c.result == outcome::updated) {
        expect_device_updated(firmware);
        // A finished run leaves the progress gauge at 100.
        EXPECT_EQ(100, dialog->status_gauge->GetValue());
        // One backup of this run beside the last one, both the EEPROM as it was.
        const std::vector<std::string> files = backups();
        ASSERT_EQ(2u, files.size());
        // rfind with start position 0 can only match at the beginning, so this checks that the
        // first name begins with "eeprom_".
        EXPECT_EQ(0u, files[0].rfind("eeprom_", 0));
        EXPECT_EQ("old_eeprom.hex", files[1]);
        EXPECT_TRUE(holds_original_eeprom(data_path() + files[0]));
        EXPECT_TRUE(holds_original_eeprom(data_path() + "old_eeprom.hex"));
        // The status names the exact path of this run's backup, followed by CR LF.
        EXPECT_NE(std::string::npos, text.find("EEPROM saved to " + data_path() + files[0] + "\r\n"));
    } else {
        expect_device_unchanged();
        // A run that stops before the EEPROM is read writes no backup at all.
        EXPECT_TRUE(backups().empty());
    }
    // Every end gives the buttons back.
    EXPECT_TRUE(dialog->start_button->IsEnabled());
    EXPECT_TRUE(dialog->close_button->IsEnabled());
    EXPECT_TRUE(dialog->select_file_button->IsEnabled());
}

// Shared end of every successful run: the EEPROM read back equals what was written, then the
// bootloader leaves programming mode and the device restarts.
const std::string updated_tail =
    "Comparing EEPROM data...\r\nEqual!\nLeaving programming mode...\r\nRestart Device...\r\n";

// Each case's name becomes the test name through the lambda at the end; the two switch cases
// differ only in bus id, which shows up in the first byte of the logged frame and in its last two
// bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, FwDialogRun,
    ::testing::Values(
        run_case{
            "bootloader_at_once",
            nullptr,
            0,
            100,
            {},
            {"Open serial communication channel...open\r\nChecking "
             "bootloader...response:AVRBOOTok\r\nStarting "
             "Firmware Update...\r\nEntering programming mode...\r\nReading signature bytes: 0x1E 0x97 0x4C\n"
             "Reading programmer software revision: 1.5\nSignature matches device!\r\n",
             updated_tail, " --> OK \nUpdate finished\n"},
            {switch_lines, "FAILED", "ERROR"},
            outcome::updated,
            0},
        run_case{"switch_bus_id_1",
                 nullptr,
                 1,
                 1,
                 {},
                 {std::string(switch_lines) + "01 10 00 F5 00 01 02 00 09 72 F3\n" + switch_lines +
                      "Checking bootloader...response:AVRBOOTok\r\n",
                  " --> OK \nUpdate finished\n"},
                 {"FAILED"},
                 outcome::updated,
                 1},
        run_case{"switch_bus_id_100",
                 nullptr,
                 100,
                 100,
                 {},
                 {std::string(switch_lines) + "64 10 00 F5 00 01 02 00 09 E5 A1\n" + switch_lines,
                  " --> OK \nUpdate finished\n"},
                 {"FAILED"},
                 outcome::updated,
                 1},
        run_case{"no_bus_id_reset_key",
                 nullptr,
                 1,
                 -1,
                 {reset_box},
                 {"Checking bootloader...response:        - \r\n", " --> OK \nUpdate finished\n"},
                 {switch_lines},
                 outcome::updated,
                 0},
        run_case{"bus_id_255_reset_key",
                 nullptr,
                 1,
                 255,
                 {reset_box},
                 {"Update finished"},
                 {switch_lines},
                 outcome::updated,
                 0},
        // The frame goes to address 1; the controller listens at 5 and stays in its application.
        run_case{"no_bootloader_after_switch",
                 nullptr,
                 5,
                 1,
                 {not_found_box},
                 {"01 10 00 F5 00 01 02 00 09 72 F3\n"},
                 {"Starting Firmware Update"},
                 outcome::unchanged,
                 0},
        run_case{"wrong_signature",
                 [](bootloader_config& c) { c.signature[2] = 0x4E; },
                 0,
                 100,
                 {signature_box},
                 {"Reading signature bytes: 0x1E 0x97 0x4E\n"},
                 {"Signature matches", "Reading EEPROM"},
                 outcome::unchanged,
                 0},
        run_case{"silent_signature",
                 [](bootloader_config& c) { c.silent_signature = true; },
                 0,
                 100,
                 {signature_box},
                 {"Reading signature bytes: the bootloader did not answer\n"},
                 {"Signature matches", "Reading EEPROM"},
                 outcome::unchanged,
                 0},
        run_case{
            "avr_isp_answers",
            [](bootloader_config& c) { c.id = "AVR ISP"; },
            0,
            100,
            {"Error|\"AVR ISP\" answered: an in-system programmer is not supported, only the controller's "
             "bootloader.\nFirmware update not possible: nothing was changed on the device."},
            {"Checking bootloader...response:AVR ISPok\r\n"},
            {"Starting Firmware Update"},
            outcome::unchanged,
            0},
        run_case{"restart_reports_crc_error",
                 [](bootloader_config& c) { c.expected_crc = 0x1234; },
                 0,
                 100,
                 {"Message|Restart device failed, CRC ERROR. Please contact Orvex"},
                 {"CRC should be 4660 --> Update ERROR\n", "UPDATE FAILED: the firmware's CRC is wrong"},
                 {"Update finished"},
                 outcome::updated,
                 0}),
    [](const ::testing::TestParamInfo<run_case>& info) { return std::string(info.param.name); });

// An in-system programmer is turned away after the identification: "S" is the only command the
// simulator receives.
TEST_F(FwDialogTest, AvrIspSendsNothingButTheIdentification) {
    bootloader_config config;
    config.id = "AVR ISP";
    start_sim(config);
    open_dialog(100);
    choose_file(firmware_file());
    start_upgrade();
    EXPECT_EQ("S", commands());
}

// ---- failures after the device is touched ----

struct fault_case {
    // Becomes the test's name and is printed for a failing parameter.
    const char* name;
    std::function<void(bootloader_config&)> configure;
    std::vector<std::string> boxes;
    // A status line that names the step that failed.
    std::string failed_line;
    // True when the failure comes after the whole flash was written, so the application memory
    // must already hold the new image.
    bool flash_programmed;
};

void PrintTo(const fault_case& c, std::ostream* os) {
    *os << c.name;
}

class FwDialogFault : public FwDialogTest, public ::testing::WithParamInterface<fault_case> {};

// Each fault strikes after the EEPROM was saved and the device was touched, so the run must stop
// at once, name its backup and never send the restart command.
TEST_P(FwDialogFault, StopsAtTheFailedStepAndNamesTheBackup) {
    const fault_case& c = GetParam();
    bootloader_config config;
    c.configure(config);
    start_sim(config);
    open_dialog(100);
    // Unlike the run cases, the firmware file is built with the argument 3000.
    choose_file(firmware_file(3000));
    start_upgrade();

    EXPECT_EQ(c.boxes, answers.box_texts());
    const std::string text = status();
    EXPECT_NE(std::string::npos, text.find(c.failed_line)) << text;
    // Neither the final OK nor "Update finished" may appear once a step has failed.
    EXPECT_EQ(std::string::npos, text.find("--> OK")) << text;
    EXPECT_EQ(std::string::npos, text.find("Update finished")) << text;
    // Nothing further: no restart into a firmware without its settings.
    EXPECT_EQ(std::string::npos, commands().find('E'));
    // Two backups, this run's and old_eeprom.hex, both hold the EEPROM as it was before the run,
    // so a failure after the erase still leaves a copy to restore.
    const std::vector<std::string> files = backups();
    ASSERT_EQ(2u, files.size());
    EXPECT_TRUE(holds_original_eeprom(data_path() + files[0]));
    EXPECT_TRUE(holds_original_eeprom(data_path() + "old_eeprom.hex"));
    EXPECT_NE(std::string::npos, text.find("The EEPROM backup of this update is " + data_path() + files[0]));
    if (c.flash_programmed) {
        // Compared only when the failure came after the flash; the flash fault stops before that
        // point.
        EXPECT_TRUE(sim->memories().application() == expected_application(firmware));
    }
    // No fault may touch the boot section: it must still hold the simulator's boot pattern.
    EXPECT_TRUE(sim->memories().boot_section() == quillet_sim::xmega_memories::boot_pattern());
}

// The flash fault hits block 1, the second block; the EEPROM faults come after all flash blocks,
// so the flash is already programmed in those cases.
INSTANTIATE_TEST_SUITE_P(
    Cases, FwDialogFault,
    ::testing::Values(
        fault_case{"flash_block_unacknowledged",
                   [](bootloader_config& c) { c.unacknowledged_block = 1; },
                   {"Message|Writing Flash block failed! Programmer did not return CR after 'BxxF'-command."},
                   "UPDATE FAILED: Flash programming failed: the bootloader did not acknowledge a command.",
                   false},
        // The first block after the 256 flash blocks of 512 bytes.
        fault_case{"eeprom_block_unacknowledged",
                   [](bootloader_config& c) { c.unacknowledged_block = 256; },
                   {"ERROR|Writing EEPROM block failed! Programmer did not return CR after 'BxxE'-command."},
                   "UPDATE FAILED: EEPROM programming failed: the bootloader did not acknowledge a command.",
                   true},
        fault_case{"eeprom_unequal",
                   [](bootloader_config& c) { c.corrupt_eeprom_write_at = 0x123; },
                   {"Error|Unequal at address 0x123!\n"},
                   "Unequal at address 0x123!\nUPDATE FAILED: EEPROM not restored.",
                   true}),
    [](const ::testing::TestParamInfo<fault_case>& info) { return std::string(info.param.name); });

// With block 1 unacknowledged, block 0 and block 1 each send one 'B', giving exactly two; the last
// command being that 'B' shows nothing at all was sent after the missing acknowledgement.
TEST_F(FwDialogTest, NoFlashBlockFollowsAnUnacknowledgedOne) {
    bootloader_config config;
    config.unacknowledged_block = 1;
    start_sim(config);
    open_dialog(100);
    choose_file(firmware_file());
    start_upgrade();
    const std::string letters = commands();
    EXPECT_EQ(2, std::count(letters.begin(), letters.end(), 'B')) << letters;
    EXPECT_EQ(letters.rfind('B'), letters.size() - 1) << letters;
}

// ---- before the erase ----

TEST_F(FwDialogTest, IncompleteEepromDumpStopsBeforeTheEraseAndKeepsTheLastBackup) {
    bootloader_config config;
    // The simulator drops the EEPROM byte at index 100, so the dump ends early.
    config.lose_eeprom_byte_at = 100;
    start_sim(config);
    std::filesystem::create_directories(data_path());
    // A prior backup, written before the run, that must survive the failed run byte for byte.
    const std::string last_good = ":0400000001020304F2\r\n:00000001FF\r\n";
    quillet_test::write_file(data_path() + "old_eeprom.hex", last_good);
    open_dialog(100);
    choose_file(firmware_file());
    start_upgrade();

    ASSERT_EQ(1u, answers.boxes.size());
    EXPECT_EQ("Error", answers.boxes[0].caption);
    // The box text must begin with this message; any text after it is allowed.
    EXPECT_EQ(0u, answers.boxes[0].text.rfind("EEPROM readout failed: the bootloader did not answer."));
    EXPECT_NE(std::string::npos, status().find("EEPROM backup incomplete: update stopped"));
    expect_device_unchanged();
    // The incomplete dump is not saved: the only file is still the earlier backup.
    EXPECT_EQ(std::vector<std::string>{"old_eeprom.hex"}, backups());
    EXPECT_EQ(last_good, quillet_test::read_file(data_path() + "old_eeprom.hex"));
}

TEST_F(FwDialogTest, BackupThatCannotBeWrittenStopsBeforeTheErase) {
    start_sim();
    // The data folder's place is taken by a file: nothing can be written there.
    std::filesystem::remove_all(data_path());
    quillet_test::write_file(data->path() + "/quillet", "not a folder");
    open_dialog(100);
    choose_file(firmware_file());
    start_upgrade();

    // The hex writer's own box comes first, then the dialog's error that names the path it could
    // not write.
    ASSERT_EQ(2u, answers.boxes.size()) << ::testing::PrintToString(answers.box_texts());
    EXPECT_EQ("Message|Error opening HEX file for output!", answers.box_texts()[0]);
    EXPECT_EQ("Error", answers.boxes[1].caption);
    EXPECT_NE(std::string::npos, answers.boxes[1].text.find("The EEPROM backup could not be written to"));
    EXPECT_NE(std::string::npos, status().find("EEPROM backup not saved: update stopped"));
    expect_device_unchanged();
}

// Two full runs on one device: each writes its own backup beside old_eeprom.hex, giving three
// files.
TEST_F(FwDialogTest, EveryRunKeepsItsOwnBackup) {
    start_sim();
    open_dialog(100);
    choose_file(firmware_file());
    start_upgrade();
    // The second run finds the first firmware and the same EEPROM.
    start_upgrade();
    const std::vector<std::string> files = backups();
    ASSERT_EQ(3u, files.size());
    for (const std::string& f : files) {
        EXPECT_TRUE(holds_original_eeprom(data_path() + f)) << f;
    }
    // Each run must finish, so the success line appears twice in the accumulated status.
    EXPECT_EQ(2u, quillet_test::count_of(status(), "Update finished"));
    expect_device_updated(firmware);
}

}  // namespace
}  // namespace fw_dialog_test
