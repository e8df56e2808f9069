// The accelerators of the menus, pressed as real keys on the virtual display: each reaches its own
// menu command, also where a menu title's mnemonic uses the same key (Alt+D, "&Device").
#include <gtest/gtest.h>
#include <wx/menu.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>

#include "sim/modbus_slave_sim.h"
#include "sim/tw_sim.h"
#include "support/main_window_test.h"
#include "support/wx_test.h"

namespace {

using Frame = tarnwellFrame;

class AcceleratorTest : public quillet_test::MainWindowTest {
  protected:
    AcceleratorTest() : MainWindowTest("keys", 8) {}

    void SetUp() override {
        MainWindowTest::SetUp();
        quillet_test::ini_file ini;
        ini.server_port = std::to_string(gsm_port);
        ini.interval = "600";
        // A controller that answers behind a converter, and one behind a converter that is not there.
        converter = std::make_unique<quillet_sim::rtu_tcp_converter>(
            quillet_sim::slave_list{quillet_sim::make_tw_slave(100)});
        for (const char* name : {"Roof", "Shed"}) {
            quillet_test::ini_device d;
            d.name = name;
            d.interface_kind = IF_TCP_CLIENT;
            d.com_port = "TCP CLIENT";
            d.dest_ip = "127.0.0.1";
            d.dest_port = d.name == "Roof" ? converter->port() : 1;
            ini.devices.push_back(d);
        }
        write_ini(ini);
        open_frame();
        ASSERT_TRUE(quillet_test::wait_until([&] { return frame->startup_done; }, 30000));
        frame->poll_timer.Stop();
        device* roof = find_device("Roof");
        ASSERT_TRUE(quillet_test::wait_until([&] { return roof->is_online() && !roof->is_busy(); }, 10000));
        select(roof);
        // Every item with an accelerator can be used now.
        ASSERT_TRUE(quillet_test::wait_until(
            [&] { return frame->send_user_command_item->IsEnabled() && frame->output_on_item->IsEnabled(); },
            5000));
        ASSERT_TRUE(focus_frame());
    }

    // Gives the window the keyboard as a user's click would; there is no window manager.
    bool focus_frame() {
        frame->Raise();
        frame->device_tree->SetFocus();
        return quillet_test::wait_until([&] { return wxWindow::FindFocus() == frame->device_tree; }, 5000);
    }

    void press(int key, int modifiers) {
        wxUIActionSimulator keys;
        keys.Char(key, modifiers);
    }

    std::unique_ptr<quillet_sim::rtu_tcp_converter> converter;
};

TEST_F(AcceleratorTest, EachAcceleratorSendsTheCommandOfItsItem) {
    std::vector<int> seen;
    // Only the ids are recorded: the commands' own handlers (dialogs, quitting) stay out of this test.
    frame->Bind(wxEVT_MENU, [&](wxCommandEvent& e) { seen.push_back(e.GetId()); });
    const struct {
        const char* name;
        int key;
        int modifiers;
        long id;
    } keys[] = {
        {"F2", WXK_F2, wxMOD_NONE, Frame::ID_MENU_SETTINGS},
        {"Alt-L", 'l', wxMOD_ALT, Frame::ID_MENU_LOAD_SETTINGS},
        {"Alt-S", 's', wxMOD_ALT, Frame::ID_MENU_SAVE_SETTINGS},
        {"Alt-F4", WXK_F4, wxMOD_ALT, Frame::ID_MENU_QUIT},
        {"Alt-C", 'c', wxMOD_ALT, Frame::ID_MENU_ADD_TARNWELL},
        {"Alt-I", 'i', wxMOD_ALT, Frame::ID_MENU_ADD_CELVO},
        {"Alt-E", 'e', wxMOD_ALT, Frame::ID_MENU_EDIT_DEVICE_CONNECTION},
        {"Alt-D", 'd', wxMOD_ALT, Frame::ID_MENU_DELETE_DEVICE},
        {"Alt-P", 'p', wxMOD_ALT, Frame::ID_MENU_AUTO_POLL_STATUS},
        {"F10", WXK_F10, wxMOD_NONE, Frame::ID_MENU_SEND_USER_COMMAND},
        {"F3", WXK_F3, wxMOD_NONE, Frame::ID_MENU_OUTPUT_USER},
        {"F4", WXK_F4, wxMOD_NONE, Frame::ID_MENU_OUTPUT_ON},
        {"F5", WXK_F5, wxMOD_NONE, Frame::ID_MENU_OUTPUT_OFF},
        {"F1", WXK_F1, wxMOD_NONE, Frame::ID_MENU_ABOUT},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.name);
        seen.clear();
        press(k.key, k.modifiers);
        quillet_test::wait_until([&] { return !seen.empty(); }, 1500);
        quillet_test::run_events_for(100);
        EXPECT_EQ(seen, std::vector<int>{static_cast<int>(k.id)});
        if (seen.empty()) {
            // Whatever the key opened instead (a menu) is closed again.
            press(WXK_ESCAPE, wxMOD_NONE);
            quillet_test::run_events_for(200);
            ASSERT_TRUE(focus_frame());
        }
    }
}

TEST_F(AcceleratorTest, AltDDeletesTheSelectedDevice) {
    press('d', wxMOD_ALT);
    const bool deleted = quillet_test::wait_until([&] { return find_device("Roof") == nullptr; }, 3000);
    EXPECT_TRUE(deleted);
    EXPECT_NE(find_device("Shed"), nullptr);
    if (!deleted) {
        press(WXK_ESCAPE, wxMOD_NONE);  // a menu the key opened instead
        quillet_test::run_events_for(200);
    }
}

}  // namespace
