// The main window as built: title, tree root, labels, menus, control ids, the log's length limit,
// layout, and a screenshot for a person to look at.
#include <wx/button.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <set>

#include "gui_fixture.h"
#include "support/screenshot.h"

namespace gui_test {
namespace {

using Frame = tarnwellFrame;

// After start(false) the window must be just built, with nothing loaded yet. The device tree has a
// bare root and its two icons, the status label is a red prompt, the port and interval are at
// their defaults, and there is no socket server. Only the one-shot start-up timer is armed, and
// the remote port counter still equals the fixture's base_port. The data file is still absent, so
// the start-up timer has not fired yet.
TEST_F(FrameTest, ConstructionLeavesTheWindowReadyForStartUp) {
    start(false);
    EXPECT_EQ(frame->GetTitle(), "Orvex Modbus Quillet - Rev. 1.0.7.0");
    EXPECT_EQ(frame->device_tree->GetItemText(g_root_item), "Devices");
    EXPECT_EQ(frame->device_tree->GetChildrenCount(g_root_item), 0u);
    EXPECT_EQ(frame->device_tree->GetItemImage(g_root_item), 1);
    EXPECT_EQ(frame->device_tree->GetItemImage(g_root_item, wxTreeItemIcon_Selected), 0);
    EXPECT_EQ(frame->status_label->GetLabel(), "Please select device on left side!");
    EXPECT_EQ(frame->status_label->GetForegroundColour(), wxColour(255, 0, 0));
    EXPECT_EQ(frame->last_update_label->GetLabel(), "Label");
    EXPECT_EQ(frame->server_port, "9756");
    EXPECT_EQ(frame->poll_interval, 10);
    EXPECT_FALSE(frame->mysql_settings.enabled);
    EXPECT_TRUE(frame->mysql_settings.host.empty());
    EXPECT_EQ(frame->socket_server, nullptr);
    EXPECT_FALSE(frame->poll_timer.IsRunning());
    EXPECT_TRUE(frame->startup_timer.IsRunning());
    EXPECT_TRUE(frame->startup_timer.IsOneShot());
    EXPECT_EQ(frame->tree_images->GetImageCount(), 4);
    EXPECT_EQ(frame->device_tree->GetImageList(), frame->tree_images.get());
    EXPECT_EQ(g_next_remote_port, base_port);
    // Nothing of the start-up has happened yet.
    EXPECT_FALSE(file_exists(data_path()));
}

// Built as the program builds it (no options), the window starts the devices' own server ports at 502.
TEST_F(FrameTest, WindowOfTheProgramStartsTheDevicePortsAt502) {
    // A default-constructed frame_options drops the fixture's settings, so the window falls back
    // to its own first device port: 502 instead of base_port.
    options = frame_options{};
    start(false);
    EXPECT_EQ(g_next_remote_port, 502);
}

TEST_F(FrameTest, ControlIdsAreDistinctInTheirFixedOrderAndAvoidTheSocketIds) {
    // The two arrays pair up index by index, so a new id needs its offset at the same position.
    // With ID_STARTUP_TIMER at offset 243, the loop below checks 244 consecutive values.
    const long ids[] = {
        Frame::ID_TREECTRL1,  Frame::ID_TEXT_STATION_LOG, Frame::ID_NOTEBOOK1,
        Frame::ID_NOTEBOOK2,  Frame::ID_TEXTCTRL5,        Frame::ID_BUTTON_CLEAR_COMMUNICATION_WINDOW,
        Frame::ID_PANEL1,     Frame::ID_MENU_SETTINGS,    Frame::ID_MENU_ABOUT,
        Frame::ID_STATUSBAR1, Frame::ID_POLL_TIMER,       Frame::ID_STARTUP_TIMER};
    // Offsets from the first id, as the window's fixed allocation order gives them.
    const long offsets[] = {0, 170, 172, 208, 209, 210, 211, 212, 240, 241, 242, 243};
    // Streaming i names the failing entry, since every failure message would otherwise look alike.
    for (size_t i = 0; i < std::size(ids); ++i) {
        EXPECT_EQ(ids[i] - Frame::ID_TREECTRL1, offsets[i]) << i;
    }
    // Every value between the first and last control id is checked, not just the listed ones. Any
    // id allocated in between must also stay outside the socket range that runs from ID_GSM_SERVER
    // to 1278.
    for (long id = Frame::ID_TREECTRL1; id <= Frame::ID_STARTUP_TIMER; ++id) {
        EXPECT_TRUE(id < ID_GSM_SERVER || id > 1278) << id;
    }
}

TEST_F(FrameTest, MenusCarryTheirLabelsHelpTextsAndKinds) {
    start(false);
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    // This is an ASSERT so the label checks at indices 0 to 2 never run on a bar with fewer menus.
    ASSERT_EQ(bar->GetMenuCount(), 3u);
    EXPECT_EQ(bar->GetMenuLabel(0), "&File");
    EXPECT_EQ(bar->GetMenuLabel(1), "&Device");
    EXPECT_EQ(bar->GetMenuLabel(2), "&Help");
    // Labels and help texts are compared character by character, including the accelerator after
    // the tab, odd spellings, doubled and trailing spaces, and empty help.
    const struct {
        long id;
        const char* label;
        const char* help;
    } items[] = {
        {Frame::ID_MENU_SETTINGS, "Settings\tF2", "Open settings menue"},
        {Frame::ID_MENU_LOAD_SETTINGS, "Load Settings\tAlt-L", "Load programm settings from file"},
        {Frame::ID_MENU_SAVE_SETTINGS, "Save Settings\tAlt-S", "Save programm settings to file"},
        {Frame::ID_MENU_QUIT, "Quit\tAlt-F4", "Quit the application"},
        {Frame::ID_MENU_ADD_TARNWELL, "Add Tarnwell \tAlt-C",
         "Add a Tarnwell to start communication via RS485 or TCP-IP"},
        {Frame::ID_MENU_ADD_CELVO, "Add Celvo\tAlt-i",
         "Add a Celvo to start communication via RS485 or via Tarnwell and TCP-IP"},
        {Frame::ID_MENU_EDIT_DEVICE_CONNECTION, "Edit Device Connection\tAlt+E", ""},
        {Frame::ID_MENU_DELETE_DEVICE, "Delete Device\tAlt-D", "Disconnect the selected device"},
        {Frame::ID_MENU_AUTO_POLL_STATUS, "Auto Poll Status\tAlt-P",
         "Auto read  status  in specified intervall"},
        {Frame::ID_MENU_SEND_USER_COMMAND, "Send User Command\tF10",
         "Enter a user command an send to station"},
        {Frame::ID_MENU_SET_OUTPUT_STATE, "Set Output State", "Change State of the Load Output"},
        {Frame::ID_MENU_OUTPUT_USER, "User \tF3", "Allows the user to controll output (with local button)"},
        {Frame::ID_MENU_OUTPUT_ON, "On\tF4", "Forces the output to be on"},
        {Frame::ID_MENU_OUTPUT_OFF, "Off\tF5", "Forces the output to be off"},
        {Frame::ID_MENU_SWITCH_OUTPUT1, "Switch Output 1", "Change State of Output 1 (On or Off)"},
        {Frame::ID_MENU_OUTPUT1_ON, "On", ""},
        {Frame::ID_MENU_OUTPUT2_OFF, "Off", ""},
        {Frame::ID_MENU_SWITCH_OUTPUT4, "Switch Output 4 ", "Change State of Output 4 (On or Off)"},
        {Frame::ID_MENU_DEVICE_PARAMETER, "Device Parameter", "Edit Device Parameter"},
        {Frame::ID_MENU_FIRMWARE_UPDATE, "Firmware Update", "Device Firmware Update Tool"},
        {Frame::ID_MENU_ABOUT, "About\tF1", "Show info about this application"},
    };
    // FindItem on the bar also searches submenus, so the items under Set Output State and the
    // output switch menus are found by id. The ASSERT stops before a missing item is dereferenced.
    for (const auto& item : items) {
        wxMenuItem* found = bar->FindItem(item.id);
        ASSERT_NE(found, nullptr) << item.label;
        EXPECT_EQ(found->GetItemLabel(), item.label);
        EXPECT_EQ(found->GetHelp(), item.help);
        EXPECT_TRUE(found->IsEnabled()) << item.label;
    }
    // The frame's stored pointer must be the very item in the bar, and that item starts as an
    // unchecked check item.
    EXPECT_EQ(bar->FindItem(Frame::ID_MENU_AUTO_POLL_STATUS), frame->auto_poll_item);
    EXPECT_TRUE(frame->auto_poll_item->IsCheckable());
    EXPECT_FALSE(frame->auto_poll_item->IsChecked());
    EXPECT_EQ(frame->set_output_state_item->GetSubMenu(), frame->set_output_state_menu);
    EXPECT_EQ(frame->set_output_state_menu->GetMenuItemCount(), 3u);
    EXPECT_EQ(frame->switch_output4_menu->GetMenuItemCount(), 2u);
    // OutputCommandCode turns an output menu id into a command code. An id outside those menus,
    // such as About, yields 0.
    EXPECT_EQ(Frame::OutputCommandCode(Frame::ID_MENU_OUTPUT_USER), 14);
    EXPECT_EQ(Frame::OutputCommandCode(Frame::ID_MENU_OUTPUT4_OFF), 22);
    EXPECT_EQ(Frame::OutputCommandCode(Frame::ID_MENU_ABOUT), 0);
}

TEST_F(FrameTest, LogIsEmptiedBeyondTenThousandCharactersAndByClear) {
    start(false);
    wxTextCtrl* log_ctrl = frame->communication_log;
    // 9990 plus 10 characters lands exactly on 10000, which is kept. One more character empties
    // the control rather than trimming it, so the position drops to 0.
    log_ctrl->AppendText(wxString('a', 9990));
    log_ctrl->AppendText("0123456789");
    EXPECT_EQ(log_ctrl->GetLastPosition(), 10000);  // exactly at the limit: kept
    log_ctrl->AppendText("x");
    EXPECT_EQ(log_ctrl->GetLastPosition(), 0);
    log_ctrl->AppendText("line\n");
    // The click goes through the button's own handler with the button as event object. Command
    // events then travel up to the frame, as with a real click.
    wxCommandEvent click(wxEVT_BUTTON, Frame::ID_BUTTON_CLEAR_COMMUNICATION_WINDOW);
    click.SetEventObject(frame->clear_log_button);
    frame->clear_log_button->GetEventHandler()->ProcessEvent(click);
    EXPECT_TRUE(log_ctrl->IsEmpty());
    // Typed text is accepted: the log is not read-only.
    EXPECT_FALSE(log_ctrl->HasFlag(wxTE_READONLY));
}

TEST_F(FrameTest, ExtraWidthGoesTwoThirdsToTheDataBoxAndExtraHeightToTheUpperRow) {
    start(false);
    // Running events first lets the initial layout settle, so the "before" sizes are final.
    quillet_test::run_events_for(200);
    const wxSize tree_before = frame->device_tree->GetSize();
    const wxSize log_before = frame->communication_log->GetSize();
    const int data_before = frame->tarnwell_notebook->GetSize().x;
    // The window grows by 300 by 200 pixels. Width is shared 1:2, so the tree should gain about
    // 100 and the data notebook about 200, each within 4 pixels for rounding and borders.
    frame->SetSize(frame->GetSize() + wxSize(300, 200));
    frame->Layout();
    quillet_test::run_events_for(200);
    const int tree_growth = frame->device_tree->GetSize().x - tree_before.x;
    const int data_growth = frame->tarnwell_notebook->GetSize().x - data_before;
    EXPECT_NEAR(tree_growth, 100, 4);
    EXPECT_NEAR(data_growth, 200, 4);
    // The log keeps its height, so all 200 extra pixels go to the upper row. The log must still be
    // at least 100 pixels tall.
    EXPECT_EQ(frame->communication_log->GetSize().y, log_before.y);
    EXPECT_GE(frame->communication_log->GetSize().y, 100);
}

TEST_F(FrameTest, ScreenshotOfTheMainWindow) {
    ini_file ini;
    ini.server_port = std::to_string(gsm_port);
    // Three devices are listed: a TCP server controller with a module id, a Celvo tied to it
    // through the gateway name "Roof", and a TCP client controller on loopback. This gives the
    // tree nested and plain entries.
    ini.devices = {{"Roof", DEVICE_TYPE_TW, IF_TCP_SERVER, "TCP SERVER", 255,
                    "01 02 03 04 05 06 07 08 09 0A 0B", "", "", 0, false},
                   {"Cell A", DEVICE_TYPE_CELVO, IF_TCP_SERVER, "TCP SERVER", 1, "", "", "Roof", 0, false},
                   {"Shed", DEVICE_TYPE_TW, IF_TCP_CLIENT, "TCP CLIENT", 100, "", "127.0.0.1", "", 1, false}};
    // The ini file is written before start() so the window loads these devices during start-up.
    write_ini(ini);
    start();
    // 300 ms of events lets drawing finish before the window is captured.
    quillet_test::run_events_for(300);
    const std::string path = quillet_test::screenshot_folder() + "/main_window.png";
    // Every label, button, filled field and the tree with its devices is drawn.
    EXPECT_TRUE(quillet_test::saved_showing_its_controls(frame, path));
    const wxImage picture = quillet_test::load_picture(path);
    // The tree's area of the saved picture must hold at least 8 colours and the log's at least 2,
    // so neither was captured blank.
    EXPECT_GE(quillet_test::colours_in(picture, quillet_test::area_in(frame->device_tree, frame), 8), 8u);
    EXPECT_GE(quillet_test::colours_in(picture, quillet_test::area_in(frame->communication_log, frame), 2),
              2u);
}

}  // namespace
}  // namespace gui_test
