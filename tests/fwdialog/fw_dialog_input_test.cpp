// The firmware dialog's controls, and the inputs it checks before it sends anything: the HEX file,
// the part description, the port text, the file and the interface choice.
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <filesystem>

#include "fw_dialog_fixture.h"
#include "sim/tw_sim.h"
#include "support/ports.h"
#include "support/screenshot.h"
#include "support/wx_test.h"

namespace fw_dialog_test {
namespace {

std::string text(const wxString& s) {
    return std::string(s.utf8_str());
}

TEST_F(FwDialogTest, ControlsFollowTheDeviceHandedOver) {
    start_sim();
    open_dialog(-1, IF_TCP_SERVER, "TCP SERVER", "", 0);
    EXPECT_EQ("Firmware Upgrade", text(dialog->GetTitle()));
    EXPECT_FALSE(dialog->HasFlag(wxRESIZE_BORDER));
    ASSERT_EQ(2u, dialog->interface_choice->GetCount());
    EXPECT_EQ(port_path(), text(dialog->interface_choice->GetString(0)));
    EXPECT_EQ("TCP CLIENT", text(dialog->interface_choice->GetString(1)));
    EXPECT_EQ(wxNOT_FOUND, dialog->interface_choice->GetSelection());
    EXPECT_EQ("-1", text(dialog->id_text->GetValue()));
    EXPECT_FALSE(dialog->id_text->IsEnabled());
    EXPECT_EQ("127.0.0.1", text(dialog->ip_text->GetValue()));
    EXPECT_EQ("8899", text(dialog->dest_port_text->GetValue()));
    EXPECT_FALSE(dialog->ip_text->IsEnabled());
    EXPECT_EQ("", text(dialog->status_text->GetValue()));
    delete dialog;

    open_dialog(7, IF_TCP_CLIENT, "TCP CLIENT", "127.0.0.2", 23);
    EXPECT_EQ("TCP CLIENT", text(dialog->interface_choice->GetStringSelection()));
    EXPECT_EQ("127.0.0.2", text(dialog->ip_text->GetValue()));
    EXPECT_EQ("23", text(dialog->dest_port_text->GetValue()));
    EXPECT_TRUE(dialog->ip_text->IsEnabled());
    EXPECT_TRUE(dialog->dest_port_text->IsEnabled());
    // Picking the serial port disables the address fields, TCP CLIENT enables them again.
    for (int pick : {0, 1}) {
        dialog->interface_choice->SetSelection(pick);
        wxCommandEvent event(wxEVT_CHOICE, static_cast<int>(fwUpdater::ID_CHOICE1));
        event.SetEventObject(dialog->interface_choice);
        dialog->interface_choice->GetEventHandler()->ProcessEvent(event);
        EXPECT_EQ(pick == 1, dialog->ip_text->IsEnabled());
        EXPECT_EQ(pick == 1, dialog->dest_port_text->IsEnabled());
    }
    delete dialog;

    open_dialog(100);
    EXPECT_EQ(port_path(), text(dialog->interface_choice->GetStringSelection()));
    EXPECT_EQ("100", text(dialog->id_text->GetValue()));
}

TEST_F(FwDialogTest, SelectFileShowsTheNameAndCancelKeepsIt) {
    start_sim();
    open_dialog(100);
    const std::string path = firmware_file();
    choose_file(path);
    EXPECT_EQ("firmware.hex", text(dialog->file_path_label->GetLabel()));
    EXPECT_EQ(path, text(dialog->selected_file.GetFullPath()));
    choose_file("");  // Cancel
    EXPECT_EQ(path, text(dialog->selected_file.GetFullPath()));
    EXPECT_EQ("firmware.hex", text(dialog->file_path_label->GetLabel()));
}

TEST_F(FwDialogTest, StartWithoutFileAsksForOneAndSendsNothing) {
    start_sim();
    open_dialog(100);
    start_upgrade();
    EXPECT_EQ(std::vector<std::string>{"No HEX File Selected|Please select hex file first"},
              answers.box_texts());
    EXPECT_EQ("", status());
    EXPECT_TRUE(sim->received().empty());
    EXPECT_TRUE(dialog->start_button->IsEnabled());
}

// An adapter unplugged right now: its port is offered and selected all the same, and the run
// reports that it cannot be opened.
TEST_F(FwDialogTest, AbsentPortIsSelectedAndFailsToOpen) {
    start_sim();
    open_dialog(100, IF_COM, "/dev/not-listed");
    ASSERT_EQ(3u, dialog->interface_choice->GetCount());
    EXPECT_EQ(port_path(), text(dialog->interface_choice->GetString(0)));
    EXPECT_EQ("/dev/not-listed", text(dialog->interface_choice->GetString(1)));
    EXPECT_EQ("TCP CLIENT", text(dialog->interface_choice->GetString(2)));
    EXPECT_EQ("/dev/not-listed", text(dialog->interface_choice->GetStringSelection()));
    EXPECT_FALSE(dialog->ip_text->IsEnabled());
    choose_file(firmware_file());
    start_upgrade();
    EXPECT_NE(std::string::npos, status().find("Open serial communication channel...failed\r\n"));
    EXPECT_TRUE(answers.boxes.empty());
    EXPECT_TRUE(dialog->close_button->IsEnabled());
}

// A port the list does not know (here the terminal itself, not its name in the device folder): the
// run opens the port the controller uses.
TEST_F(FwDialogTest, PortMissingFromTheListIsTheOneTheRunOpens) {
    start_sim();
    open_dialog(100, IF_COM, sim->slave_path());
    ASSERT_EQ(3u, dialog->interface_choice->GetCount());
    EXPECT_EQ(sim->slave_path(), text(dialog->interface_choice->GetStringSelection()));
    // Listed once only when the list has it.
    delete dialog;
    open_dialog(100, IF_COM, port_path());
    EXPECT_EQ(2u, dialog->interface_choice->GetCount());
    delete dialog;

    open_dialog(100, IF_COM, sim->slave_path());
    const std::string path = firmware_file();
    choose_file(path);
    start_upgrade();
    EXPECT_NE(std::string::npos, status().find("Open serial communication channel...open\r\n")) << status();
    EXPECT_NE(std::string::npos, status().find(" --> OK \nUpdate finished\n")) << status();
    expect_device_updated(firmware);
}

// A bad file must never reach the device: the run ends before the port is even opened.
TEST_F(FwDialogTest, UnusableHexFileEndsTheRunBeforeAnythingIsSent) {
    start_sim();
    open_dialog(100);
    struct {
        const char* name;
        std::string content;  // empty: made by srec_cat from `at` and 16 bytes
        uint32_t at;
        const char* reason;
    } files[] = {
        {"checksum", ":0400000001020304F3\r\n:00000001FF\r\n", 0, "checksum"},
        {"no_data", ":00000001FF\r\n", 0, "HEX file defines data outside specified range!"},
        {"boot_section", "", 0x20000, "outside buffer limits"},
        {"no_end_record", ":0400000001020304F2\r\n", 0, "EOF-record"},
        {"missing", "-", 0, "The file cannot be read."},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        answers.boxes.clear();
        const std::string path = data->path() + "/" + f.name + ".hex";
        if (f.content.empty()) {
            ASSERT_TRUE(write_hex(path, f.at, bytes(16, 0x5A)));
        } else if (f.content != "-") {
            quillet_test::write_file(path, f.content);
        }
        dialog->selected_file = wxFileName(wxString::FromUTF8(path.c_str()));
        start_upgrade();
        ASSERT_EQ(1u, answers.boxes.size()) << ::testing::PrintToString(answers.box_texts());
        EXPECT_EQ("Error", answers.boxes[0].caption);
        EXPECT_TRUE(answers.boxes[0].error_icon);
        EXPECT_EQ(0u, answers.boxes[0].text.rfind("The HEX file \"" + std::string(f.name) +
                                                  ".hex\" cannot be used:"))
            << answers.boxes[0].text;
        EXPECT_NE(std::string::npos, answers.boxes[0].text.find(f.reason)) << answers.boxes[0].text;
        EXPECT_NE(std::string::npos, answers.boxes[0].text.find("nothing was sent to the device"));
    }
    EXPECT_EQ(std::string::npos, status().find("Open serial"));
    EXPECT_TRUE(sim->received().empty());
    expect_device_unchanged();
    EXPECT_TRUE(backups().empty());
}

TEST_F(FwDialogTest, MissingOrImpossiblePartDescriptionEndsTheRunBeforeAnythingIsSent) {
    start_sim();
    quillet_test::temp_folder parts("fwparts");
    options.part_folder = wxString::FromUTF8(parts.path().c_str()) + "/";
    open_dialog(100);
    choose_file(firmware_file());
    const std::string original =
        quillet_test::read_file(std::string(QUILLET_BINARY_DIR) + "/ATxmega128A1.xml");
    ASSERT_NE(std::string::npos, original.find("<EEPROM>2048</EEPROM>"));
    struct {
        const char* name;
        std::string content;  // empty: no file
        const char* reason;
    } cases[] = {
        {"missing", "", "Device XML file not found"},
        {"eeprom_size_0", "", "EEPROM"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        answers.boxes.clear();
        if (std::string(c.name) == "eeprom_size_0") {
            std::string doc = original;
            doc.replace(doc.find("<EEPROM>2048</EEPROM>"), 21, "<EEPROM>0</EEPROM>");
            quillet_test::write_file(parts.path() + "/ATxmega128A1.xml", doc);
        }
        start_upgrade();
        ASSERT_EQ(1u, answers.boxes.size()) << ::testing::PrintToString(answers.box_texts());
        EXPECT_EQ("Error", answers.boxes[0].caption);
        EXPECT_EQ(
            0u, answers.boxes[0].text.rfind("The part description \"" + parts.path() + "/ATxmega128A1.xml\""))
            << answers.boxes[0].text;
        EXPECT_NE(std::string::npos, answers.boxes[0].text.find("nothing was sent to the device"));
    }
    EXPECT_TRUE(sim->received().empty());
    expect_device_unchanged();
}

TEST_F(FwDialogTest, PortTextThatIsNoPortNumberEndsTheRunBeforeTheConverterIsAsked) {
    start_sim();
    open_dialog(100, IF_TCP_CLIENT, "TCP CLIENT");
    choose_file(firmware_file());
    for (const char* port : {"", "88a9", "0", "65536", "-23", "8.8"}) {
        SCOPED_TRACE(port);
        answers.boxes.clear();
        dialog->dest_port_text->ChangeValue(port);
        start_upgrade();
        ASSERT_EQ(1u, answers.boxes.size()) << ::testing::PrintToString(answers.box_texts());
        EXPECT_EQ(
            "Error|\"" + std::string(port) +
                "\" is not a TCP port number (1 to 65535).\nFirmware update not started: nothing was sent to "
                "the device.",
            answers.box_texts()[0]);
    }
    EXPECT_EQ(std::string::npos, status().find("Open tcp"));
}

// While a run goes on the window is serviced (a timer ticks, the status text grows) and its close
// box does nothing; afterwards it closes the dialog. Also while the part takes its time to erase.
TEST_F(FwDialogTest, CloseBoxIgnoredDuringARunWindowStaysResponsive) {
    quillet_sim::bootloader_config slow_erase;
    slow_erase.erase_ms = 1500;
    start_sim(slow_erase, true);
    open_dialog(100);
    choose_file(firmware_file(20000));
    quillet_test::run_events_for(200);
    const std::string before_path = quillet_test::screenshot_folder() + "/fw_updater_before.png";
    EXPECT_TRUE(quillet_test::saved_showing_its_controls(dialog, before_path));
    int ticks = 0;
    int ticks_while_erasing = 0;
    int closes_ignored = 0;
    std::vector<size_t> status_lengths;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        ++ticks;
        const wxString shown = dialog->status_text->GetValue();
        status_lengths.push_back(shown.length());
        if (shown.Contains("Erasing chip contents") && !shown.Contains("Programming Flash contents")) {
            ++ticks_while_erasing;
        }
        if (dialog->upgrade_running && !dialog->Close(false) && dialog->IsShown()) {
            ++closes_ignored;
        }
    });
    timer.Start(200);
    start_upgrade();
    timer.Stop();
    EXPECT_NE(std::string::npos, status().find("Update finished"));
    EXPECT_GE(ticks, 5);
    EXPECT_GE(closes_ignored, 5);
    EXPECT_GE(ticks_while_erasing, 3);
    ASSERT_GE(status_lengths.size(), 3u);
    EXPECT_LT(status_lengths.front(), status_lengths.back());
    quillet_test::run_events_for(200);
    const std::string after_path = quillet_test::screenshot_folder() + "/fw_updater_after.png";
    EXPECT_TRUE(quillet_test::saved_showing_its_controls(dialog, after_path));
    // The status lines of the run show in the after picture.
    const wxImage before = quillet_test::load_picture(before_path);
    const wxImage after = quillet_test::load_picture(after_path);
    ASSERT_TRUE(before.IsOk() && after.IsOk());
    EXPECT_GT(
        quillet_test::share_differing(before, after, quillet_test::area_in(dialog->status_text, dialog)),
        0.02);
    // The close box after the run: the dialog goes, and forgets the file.
    EXPECT_TRUE(dialog->Close(false));
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_FALSE(dialog->selected_file.IsOk());
}

// The toolkit's Escape key event, handed to `window` as a key press there hands it over (it rises to
// the dialog). Real key presses would go to whichever window of the shared display is under the
// pointer.
void press_escape(wxWindow* window) {
    wxKeyEvent escape(wxEVT_CHAR_HOOK);
    escape.m_keyCode = WXK_ESCAPE;
    escape.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(escape);
}

// Escape is the key of "Close": during a run it does nothing (the run goes on to its end); after
// the run it closes the dialog, which has the keyboard again.
TEST_F(FwDialogTest, EscapeClosesTheDialogOnlyBetweenRuns) {
    quillet_sim::bootloader_config slow_erase;
    slow_erase.erase_ms = 1000;
    start_sim(slow_erase);
    open_dialog(100);
    choose_file(firmware_file());
    bool pressed = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!pressed && dialog->status_text->GetValue().Contains("Erasing chip contents")) {
            pressed = true;
            // No control has the keyboard while they are disabled: the key reaches the dialog itself.
            press_escape(dialog);
        }
    });
    timer.Start(100);
    start_upgrade();
    timer.Stop();
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_NE(std::string::npos, status().find(" --> OK \nUpdate finished\n")) << status();

    wxWindow* keyboard = wxWindow::FindFocus();
    ASSERT_EQ(dialog->start_button, keyboard);
    press_escape(keyboard);
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_FALSE(dialog->selected_file.IsOk());
}

// ---- through socat as the TCP converter ----

TEST_F(FwDialogTest, TcpConverterRunPromptsForTheLineAndUpdates) {
    start_sim();
    const int port = quillet_test::free_port_block(1);
    socat_converter converter(sim->slave_path(), port, 19200);
    ASSERT_TRUE(converter.ok());
    // The user sets the converter as the prompts say.
    answers.on_box = [&](const box_seen& b) {
        if (b.text.find("Please set converter baudrate to 115200") == 0) {
            converter.set_baud(115200);
        } else if (b.text.find("Please don't forget") == 0) {
            converter.set_baud(19200);
        }
    };
    open_dialog(100, IF_TCP_CLIENT, "TCP CLIENT", "127.0.0.1", port);
    choose_file(firmware_file());
    start_upgrade();
    EXPECT_EQ(
        (std::vector<std::string>{
            "Can't switch baudrate and protocol automatically|Please set converter baudrate to 115200 and "
            "protokoll to 8N1, for bootloader operation",
            "Can't switch baudrate and protocol automatically|Please don't forget to set converter baudrate "
            "back to 19200 and protocol to 8e1, for normal operation"}),
        answers.box_texts());
    EXPECT_NE(std::string::npos, status().find("Open tcp client communication channel...open\r\nChecking "
                                               "bootloader...response:AVRBOOTok\r\n"));
    EXPECT_NE(std::string::npos, status().find(" --> OK \nUpdate finished\n"));
    expect_device_updated(firmware);
}

// Over a converter set to 115200 the entry frame cannot reach the controller's 19200 line: the user
// is asked for the reset key after it.
TEST_F(FwDialogTest, TcpConverterSwitchNeedsTheResetKey) {
    start_sim();
    auto& app = sim->run_application(quillet_sim::make_tw_slave(1));
    const int port = quillet_test::free_port_block(1);
    socat_converter converter(sim->slave_path(), port, 115200);
    ASSERT_TRUE(converter.ok());
    answers.on_box = [this](const box_seen& b) {
        if (b.text == "Please push reset key") {
            sim->use_engine(nullptr);
        }
    };
    open_dialog(1, IF_TCP_CLIENT, "TCP CLIENT", "127.0.0.1", port);
    choose_file(firmware_file());
    start_upgrade();
    const std::vector<std::string> boxes = answers.box_texts();
    ASSERT_EQ(3u, boxes.size());
    EXPECT_EQ("Device not in Bootloader Mode|Please push reset key", boxes[1]);
    EXPECT_NE(std::string::npos,
              status().find("Try to auto switch into bootloader mode...\r\n01 10 00 F5 00 01 02 00 "
                            "09 72 F3\nTry to auto switch into bootloader mode...\r\n"));
    EXPECT_EQ(0, app.entries());
    EXPECT_NE(std::string::npos, status().find(" --> OK \nUpdate finished\n"));
    expect_device_updated(firmware);
}

}  // namespace
}  // namespace fw_dialog_test
