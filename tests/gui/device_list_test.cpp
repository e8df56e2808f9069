// Adding, editing and deleting devices through the menu and the connection dialog, and the tree that
// follows them.
#include <pty.h>
#include <unistd.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <filesystem>

#include "devices/celvo.h"
#include "devices/tw_device.h"
#include "gui_fixture.h"
#include "support/serial_ports.h"
#include "sim/celvo_sim.h"
#include "sim/tw_sim.h"
#include "ui/connect_dialog.h"

namespace gui_test {
namespace {

using Frame = tarnwellFrame;
using ConnectDo = ExpectModalDo<frameConnectDlg>;

// Answers a message box after checking its text.
ExpectModalDo<wxMessageDialog> expect_message(const std::string& text) {
    // The handler captures the expected text by value, so it stays valid after the caller's string
    // is gone. Besides the message, it requires the caption "Message" and always answers OK.
    return ExpectModalDo<wxMessageDialog>([text](wxMessageDialog* box) {
        EXPECT_EQ(std::string(box->GetMessage().utf8_str()), text);
        EXPECT_EQ(box->GetCaption(), "Message");
        return wxID_OK;
    });
}

// What the user enters in the connection dialog; empty texts leave a field as the dialog filled it.
struct entry {
    // Tests brace-initialise entries in this field order, {name, interface, gateway, bus id}, so
    // reordering the fields changes the meaning of every call of confirm.
    std::string name;
    std::string interface_text;
    std::string gateway_text;
    std::string bus_id;
};

// Fills the dialog as a user would and presses OK by calling the handlers directly, since setting
// a choice's selection from code raises no event. The interface is chosen first and the gateway
// second. The name and bus id are written only after both choice handlers have run, so they are
// what the fields hold when OnOkButton reads them.
ConnectDo confirm(const entry& e) {
    return ConnectDo([e](frameConnectDlg* dlg) {
        if (!e.interface_text.empty()) {
            EXPECT_TRUE(
                dlg->interface_choice->SetStringSelection(wxString::FromUTF8(e.interface_text.c_str())))
                << e.interface_text;
            // The event carries the control's own id, like the one the choice would send when
            // clicked.
            wxCommandEvent picked(wxEVT_CHOICE, frameConnectDlg::ID_CHOICE_INTERFACE);
            dlg->OnInterfaceChoice(picked);
        }
        if (!e.gateway_text.empty()) {
            EXPECT_TRUE(dlg->gateway_choice->SetStringSelection(wxString::FromUTF8(e.gateway_text.c_str())))
                << e.gateway_text;
            wxCommandEvent picked(wxEVT_CHOICE, frameConnectDlg::ID_CHOICE_GATEWAY);
            dlg->OnGatewayChoice(picked);
        }
        if (!e.name.empty()) {
            dlg->name_text->SetValue(wxString::FromUTF8(e.name.c_str()));
        }
        if (!e.bus_id.empty()) {
            dlg->bus_id_text->SetValue(e.bus_id);
        }
        wxCommandEvent ok(wxEVT_BUTTON, frameConnectDlg::ID_BUTTON_OK);
        dlg->OnOkButton(ok);
        return wxID_CANCEL;
    });
}

// A serial port the connection dialog lists: a link named like a USB adapter to the simulator's pty.
class DeviceListTest : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        // Bus id 100 for the charge controller and 1 for the Celvo slave are the ids the tests
        // type into the dialog, so an added device finds an answering slave on the shared pty bus.
        slave = quillet_sim::make_tw_slave(100);
        bus = std::make_unique<quillet_sim::rtu_pty_bus>(
            quillet_sim::slave_list{slave, quillet_sim::make_celvo_slave(1)});
        serial_ports = std::make_unique<quillet_test::fake_serial_ports>();
        // port is the name the fake adapter is listed under. Tests use it both as the interface
        // text to pick and as the expected text of the interface node.
        port = serial_ports->add_tty("ttyUSB0", bus->slave_path());
    }
    void TearDown() override {
        FrameTest::TearDown();
        serial_ports.reset();
    }

    // The ini is written before start() so the frame comes up with exactly these devices and the
    // fixture's GSM server port.
    void start_with(std::vector<ini_device> devices) {
        ini_file ini;
        ini.server_port = std::to_string(gsm_port);
        ini.interval = "60";
        ini.devices = std::move(devices);
        write_ini(ini);
        start();
    }

    wxString node_text(const wxTreeItemId& item) const { return frame->device_tree->GetItemText(item); }
    // A device's parent is its interface node, or its gateway's node once it has one, as the tests
    // below check.
    wxTreeItemId parent_of(device* dev) const {
        return frame->device_tree->GetItemParent(dev->get_tree_item());
    }

    std::shared_ptr<quillet_sim::modbus_slave> slave;
    std::unique_ptr<quillet_sim::rtu_pty_bus> bus;
    std::unique_ptr<quillet_test::fake_serial_ports> serial_ports;
    std::string port;
};

// A direct GSM charge controller, reached through the TCP server by its tcp id, with bus id 255
// and no gateway name.
ini_device gsm_tw(const std::string& name, const std::string& id) {
    return {name, DEVICE_TYPE_TW, IF_TCP_SERVER, "TCP SERVER", 255, id, "", "", 0, false};
}

// A device with no tcp id of its own that names `gateway` and is reached at `bus_id` behind it.
ini_device behind(const std::string& name, int type, const std::string& gateway, int bus_id) {
    return {name, type, IF_TCP_SERVER, "TCP SERVER", bus_id, "", "", gateway, 0, false};
}

TEST_F(DeviceListTest, AddedSerialDevicesShareTheirPortNodeAndAreAskedForParameters) {
    start_with({});
    // The entry leaves the gateway choice as the dialog filled it and picks the fake USB port as
    // the interface.
    wxTEST_DIALOG(menu(Frame::ID_MENU_ADD_TARNWELL), confirm({"Roof", port, "", "100"}));
    device* roof = find_device("Roof");
    ASSERT_NE(roof, nullptr);
    EXPECT_EQ(roof->get_interface(), IF_COM);
    EXPECT_EQ(node_text(parent_of(roof)), port);
    EXPECT_EQ(frame->device_tree->GetItemParent(parent_of(roof)), g_root_item);
    EXPECT_EQ(frame->device_tree->GetItemImage(roof->get_tree_item()), 2);
    EXPECT_EQ(frame->device_tree->GetSelection(), roof->get_tree_item());
    ASSERT_GE(bus->request_count(), 1u);
    // The first request goes to bus id 100 with Modbus function code 3, and it is already on the
    // bus when the menu command returns.
    EXPECT_EQ(bus->requests()[0], (quillet_sim::bytes{100, 3, 0, 0, 0, 123}));
    EXPECT_FALSE(roof->is_busy());  // the add waited for the whole chain
    // The poll cursor moves to the newly added device: here Roof, and below, Cell.
    EXPECT_EQ(g_poll_cursor->get(), roof);
    EXPECT_TRUE(frame->poll_timer.IsRunning());

    wxTEST_DIALOG(menu(Frame::ID_MENU_ADD_CELVO), confirm({"Cell", port, "", "1"}));
    device* cell = find_device("Cell");
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(parent_of(cell), parent_of(roof));
    EXPECT_EQ(frame->device_tree->GetItemImage(cell->get_tree_item()), 3);
    EXPECT_EQ(g_poll_cursor->get(), cell);
}

TEST_F(DeviceListTest, AddedGsmDeviceWaitsForItsModule) {
    start_with({});
    wxTEST_DIALOG(menu(Frame::ID_MENU_ADD_TARNWELL),
                  confirm({"Field", "TCP SERVER", "Direct connection", ""}));
    device* field = find_device("Field");
    ASSERT_NE(field, nullptr);
    // The entry typed no tcp id, so the device keeps the dialog's sample id; a direct GSM device
    // gets bus id 255.
    EXPECT_EQ(field->tcp_id, frameConnectDlg::SAMPLE_GSM_ID);
    EXPECT_EQ(field->bus_id, 255);
    EXPECT_EQ(node_text(parent_of(field)), "TCP SERVER");
    // Nothing is sent at add time: there is neither a logged request nor traffic on the serial
    // bus.
    EXPECT_FALSE(log_has("Field: Request"));
    EXPECT_EQ(bus->request_count(), 0u);
}

TEST_F(DeviceListTest, DuplicateNameIsRefusedWhenAdding) {
    start_with({{"Roof", DEVICE_TYPE_TW, IF_COM, port, 100, "", "", "", 0, false}});
    bus->clear_requests();
    // The name clash is reported after the dialog's OK. The device is not added, nothing is sent,
    // and polling goes on.
    wxTEST_DIALOG(menu(Frame::ID_MENU_ADD_CELVO), confirm({"Roof", port, "", "1"}),
                  expect_message("Device already in list"));
    EXPECT_EQ(g_device_list.size(), 1u);
    EXPECT_EQ(bus->request_count(), 0u);
    EXPECT_TRUE(frame->poll_timer.IsRunning());
}

TEST_F(DeviceListTest, GatewayCandidatesAreDirectGsmChargeControllers) {
    start_with({gsm_tw("North", "01 01 01 01 01 01 01 01 01 01 01"),
                behind("Sub", DEVICE_TYPE_TW, "North", 120),
                {"Serial", DEVICE_TYPE_TW, IF_COM, port, 100, "", "", "", 0, false},
                behind("Cell", DEVICE_TYPE_CELVO, "North", 1)});
    // Of the four devices, only North is both direct over GSM and of the charge controller type.
    // Sub sits behind a gateway, Serial uses a COM port, and Cell is a Celvo.
    const wxArrayString candidates = frame->GatewayCandidates();
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(candidates[0], "North");
    EXPECT_EQ(frame->UsableGateway(find_device("Sub"), "North"), find_device("North"));
    // A device cannot be its own gateway, and a name that is no candidate, such as Sub, gives
    // nullptr.
    EXPECT_EQ(frame->UsableGateway(find_device("North"), "North"), nullptr);
    EXPECT_EQ(frame->UsableGateway(find_device("Cell"), "Sub"), nullptr);
}

TEST_F(DeviceListTest, RenamingAGatewayTakesItsSubDevicesAlong) {
    start_with({gsm_tw("North", "01 01 01 01 01 01 01 01 01 01 01"),
                behind("Cell 1", DEVICE_TYPE_CELVO, "North", 1),
                behind("Cell 2", DEVICE_TYPE_CELVO, "North", 2)});
    select(find_device("North"));
    // Only the name is changed; interface, gateway and bus id stay as the dialog filled them.
    wxTEST_DIALOG(menu(Frame::ID_MENU_EDIT_DEVICE_CONNECTION), confirm({"South", "", "", ""}));
    device* south = find_device("South");
    ASSERT_NE(south, nullptr);
    EXPECT_EQ(find_device("North"), nullptr);
    EXPECT_EQ(node_text(parent_of(south)), "TCP SERVER");
    for (const char* name : {"Cell 1", "Cell 2"}) {
        device* cell = find_device(name);
        EXPECT_EQ(cell->get_gateway_name(), "South");
        // Sub-devices sit below the gateway's own node, not below the interface node.
        EXPECT_EQ(parent_of(cell), south->get_tree_item());
        EXPECT_EQ(frame->device_tree->GetItemImage(cell->get_tree_item()), 3);
    }
    EXPECT_EQ(frame->device_tree->GetSelection(), south->get_tree_item());
    // The renamed gateway is asked for its parameters again.
    EXPECT_TRUE(log_has("South: Request Parameter (1/3)"));
    EXPECT_TRUE(frame->poll_timer.IsRunning());
}

TEST_F(DeviceListTest, EditRefusesATakenNameAndAGatewayForAGateway) {
    start_with({gsm_tw("North", "01 01 01 01 01 01 01 01 01 01 01"),
                gsm_tw("West", "02 02 02 02 02 02 02 02 02 02 02"),
                gsm_tw("East", "03 03 03 03 03 03 03 03 03 03 03"),
                behind("Cell 1", DEVICE_TYPE_CELVO, "North", 1)});
    // Both errors are expected in this order: the taken name is reported before the gateway of a
    // gateway, and neither change is kept.
    select(find_device("North"));
    // Another device's name, and behind a gateway although devices use this one as theirs.
    wxTEST_DIALOG(menu(Frame::ID_MENU_EDIT_DEVICE_CONNECTION), confirm({"West", "", "East", "150"}),
                  expect_message("Can not change the device name, the device name already exists."),
                  expect_message("A device that other devices use as gateway can not use a gateway itself."));
    device* north = find_device("North");
    ASSERT_NE(north, nullptr);
    EXPECT_TRUE(north->get_gateway_name().empty());
    EXPECT_EQ(find_device("Cell 1")->get_gateway_name(), "North");
    EXPECT_EQ(node_text(parent_of(north)), "TCP SERVER");
}

TEST_F(DeviceListTest, DeleteTakesTheSelectedNodesDeviceEvenWithADuplicateName) {
    char other_pty[128] = {};
    int master = -1, slave_fd = -1;
    // A second pty gives the other Twin a port of its own, so the two devices differ only in port
    // and type.
    ASSERT_EQ(0, ::openpty(&master, &slave_fd, other_pty, nullptr, nullptr));
    start_with({{"Twin", DEVICE_TYPE_TW, IF_COM, port, 100, "", "", "", 0, false},
                {"Twin", DEVICE_TYPE_CELVO, IF_COM, other_pty, 1, "", "", "", 0, false}});
    ASSERT_EQ(g_device_list.size(), 2u);
    device* second = g_device_list.back().get();
    // The second Twin is selected by its node, so deleting must go by the node and not by the name
    // both share.
    select(second);
    menu(Frame::ID_MENU_DELETE_DEVICE);
    ASSERT_EQ(g_device_list.size(), 1u);
    EXPECT_EQ(g_device_list.front()->get_com_port(), port);
    // After the delete, the poll cursor is back at the first device of the list.
    EXPECT_EQ(g_poll_cursor, g_device_list.begin());
    // The interface node of the deleted device stays.
    EXPECT_TRUE(Frame::FindChildItemByText(frame->device_tree, g_root_item, other_pty).IsOk());

    select(g_device_list.front().get());
    menu(Frame::ID_MENU_DELETE_DEVICE);
    EXPECT_TRUE(g_device_list.empty());
    // With the list empty, the cursor is the end iterator, while the poll timer keeps running.
    EXPECT_EQ(g_poll_cursor, g_device_list.end());
    EXPECT_TRUE(frame->poll_timer.IsRunning());
    ::close(slave_fd);
    ::close(master);
}

TEST_F(DeviceListTest, GatewayWithSubDevicesIsNotDeleted) {
    start_with({gsm_tw("North", "01 01 01 01 01 01 01 01 01 01 01"),
                behind("Cell 1", DEVICE_TYPE_CELVO, "North", 1)});
    select(find_device("North"));
    wxTEST_DIALOG(menu(Frame::ID_MENU_DELETE_DEVICE), expect_message("Please delete sub-devices first."));
    EXPECT_EQ(g_device_list.size(), 2u);
}

TEST_F(DeviceListTest, EditAndDeleteWithoutDeviceSelectedDoNothing) {
    start_with({{"Roof", DEVICE_TYPE_TW, IF_COM, port, 100, "", "", "", 0, false}});
    // The hook expects no dialog, so any modal box raised by the menu commands below fails the
    // test.
    wxTestingModalHook no_dialog_expected;
    // The root and the port node are not device nodes, so both commands find no device to edit or
    // delete.
    for (const wxTreeItemId& item :
         {g_root_item, Frame::FindChildItemByText(frame->device_tree, g_root_item, port)}) {
        frame->device_tree->SelectItem(item);
        menu(Frame::ID_MENU_EDIT_DEVICE_CONNECTION);
        menu(Frame::ID_MENU_DELETE_DEVICE);
    }
    EXPECT_EQ(g_device_list.size(), 1u);
    EXPECT_EQ(frame->status_label->GetLabel(), "Please select device on left side!");
}

// Sub-devices listed before their gateway, linked to it: deleting every device (load, shut-down)
// goes gateway first and must not reach a sub-device through it afterwards.
TEST_F(DeviceListTest, ClearingSubDevicesListedBeforeTheirGatewayFreesNothingTwice) {
    start_with({behind("Cell 1", DEVICE_TYPE_CELVO, "North", 1), behind("Sub", DEVICE_TYPE_TW, "North", 120),
                gsm_tw("North", "01 01 01 01 01 01 01 01 01 01 01")});
    device* north = find_device("North");
    ASSERT_NE(north, nullptr);
    for (const char* name : {"Cell 1", "Sub"}) {
        // set_gateway links them only after loading, and their tree nodes stay where loading put
        // them.
        find_device(name)->set_gateway(north);
        // No node of the gateway existed when they were read: they sit below their interface node.
        EXPECT_EQ(node_text(parent_of(find_device(name))), "TCP SERVER");
    }
    // Both sub-devices now point at North, which the list holds last; afterwards both the list and
    // the tree must be empty.
    frame->ClearDeviceList();
    EXPECT_TRUE(g_device_list.empty());
    // The root node survives the clear with its text, but with no child left, interface nodes
    // included.
    EXPECT_EQ(frame->device_tree->GetChildrenCount(g_root_item), 0u);
    EXPECT_EQ(frame->device_tree->GetItemText(g_root_item), "Devices");
}

}  // namespace
}  // namespace gui_test
