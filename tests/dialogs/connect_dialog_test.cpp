// The connection dialog: what it shows for the arguments it gets, how its choices change the fields,
// and what OK hands back.
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/testing.h>
#include <wx/textctrl.h>

#include <memory>

#include "dialogs/dialog_test_support.h"
#include "support/screenshot.h"
#include "support/serial_ports.h"
#include "support/wx_test.h"
#include "ui/connect_dialog.h"

using dialog_test::click;
using dialog_test::pick;

namespace {

// The identifier the dialog proposes for a direct GSM link. Tests compare against it character for
// character.
const wxString k_sample = "73 33 26 69 80 77 11 3D 52 33 65";

// Arguments for frameConnectDlg. The defaults describe a new charge controller with no name, no
// gateways and no stored link.
struct Args {
    device_type mode = DEVICE_TYPE_TW;
    wxArrayString gateways;
    wxString name;
    wxString com_port;
    wxString dest_ip;
    int dest_port = 0;
    int interface_kind = IF_COM;
    wxString gateway_name;
    int bus_id = 0;
    wxString tcp_id;
    bool send_to_server = true;
};

// Turns a literal list into a wxArrayString, so a choice's whole list compares in one EXPECT_EQ.
wxArrayString names(std::initializer_list<const char*> list) {
    wxArrayString out;
    for (const char* n : list) {
        out.Add(n);
    }
    return out;
}

wxArrayString entries(const wxChoice* choice) {
    return choice->GetStrings();
}

wxString selected(const wxChoice* choice) {
    return choice->GetSelection() == wxNOT_FOUND ? wxString("<none>") : choice->GetStringSelection();
}

// One serial port for every test: a pty behind a link named like a USB adapter.
class ConnectDialogTest : public testing::Test {
  protected:
    void SetUp() override {
        char name[128] = {};
        // openpty yields a real terminal, and add_tty exposes it as ttyUSB0 in the fake port list.
        // port_ is the path the dialog then lists.
        ASSERT_EQ(0, openpty(&master_, &slave_, name, nullptr, nullptr));
        port_ = ports_.add_tty("ttyUSB0", name);
    }
    void TearDown() override {
        // Both pty ends are closed after each test so descriptors do not pile up across tests.
        close(slave_);
        close(master_);
    }

    // Builds the dialog without showing it, so tests drive it through its controls and events
    // without a modal loop.
    std::unique_ptr<frameConnectDlg> open(const Args& a) {
        return std::make_unique<frameConnectDlg>(nullptr, a.mode, a.gateways, a.name, a.com_port, a.dest_ip,
                                                 a.dest_port, a.interface_kind, a.gateway_name, a.bus_id,
                                                 a.tcp_id, a.send_to_server);
    }

    quillet_test::fake_serial_ports ports_;
    std::string port_;
    int master_ = -1;
    int slave_ = -1;
};

}  // namespace

TEST_F(ConnectDialogTest, NewChargeControllerDefaultsToDirectGsmModule) {
    auto dlg = open(Args{});
    EXPECT_EQ("Set connection properties", dlg->GetTitle());
    EXPECT_EQ("Tarnwell 1", dlg->name_text->GetValue());
    // A charge controller is offered TCP SERVER and TCP CLIENT ahead of the serial ports.
    EXPECT_EQ(names({"TCP SERVER", "TCP CLIENT", port_.c_str()}), entries(dlg->interface_choice));
    EXPECT_EQ("TCP SERVER", selected(dlg->interface_choice));
    EXPECT_EQ(names({"Direct connection"}), entries(dlg->gateway_choice));
    EXPECT_EQ("Direct connection", selected(dlg->gateway_choice));
    EXPECT_TRUE(dlg->gateway_choice->IsEnabled());
    EXPECT_EQ(k_sample, dlg->bus_id_text->GetValue());
    EXPECT_EQ("127.0.0.1", dlg->ip_text->GetValue());
    EXPECT_EQ("8899", dlg->dest_port_text->GetValue());
    EXPECT_FALSE(dlg->ip_text->IsEnabled());
    EXPECT_FALSE(dlg->dest_port_text->IsEnabled());
    EXPECT_TRUE(dlg->send_to_orvex_check->GetValue());
    EXPECT_TRUE(dlg->send_to_orvex_check->IsEnabled());
    EXPECT_FALSE(dlg->IsShown());
    EXPECT_FALSE(dlg->ok_pressed);

    // click sends the OK command event, and settings reflects the fields only from this point.
    click(dlg.get(), frameConnectDlg::ID_BUTTON_OK);
    EXPECT_TRUE(dlg->ok_pressed);
    EXPECT_EQ("Tarnwell 1", dlg->settings.name);
    EXPECT_EQ(IF_TCP_SERVER, dlg->settings.interface_kind);
    // For a network link, com_port holds the interface entry's own text.
    EXPECT_EQ("TCP SERVER", dlg->settings.com_port);
    EXPECT_EQ("", dlg->settings.gateway_name);
    EXPECT_EQ(k_sample, dlg->settings.tcp_id);
    // A direct GSM link stores bus id 255 and carries its identifier in tcp_id.
    EXPECT_EQ(255, dlg->settings.bus_id);
    EXPECT_TRUE(dlg->settings.send_to_server);
}

TEST_F(ConnectDialogTest, NewBalancerWithoutGatewaysStartsOnTheConverter) {
    Args a;
    a.mode = DEVICE_TYPE_CELVO;
    auto dlg = open(a);
    EXPECT_EQ("Cell 1", dlg->name_text->GetValue());
    // Without gateways a balancer is not offered TCP SERVER at all.
    EXPECT_EQ(names({"TCP CLIENT", port_.c_str()}), entries(dlg->interface_choice));
    EXPECT_EQ("TCP CLIENT", selected(dlg->interface_choice));
    EXPECT_TRUE(dlg->ip_text->IsEnabled());
    EXPECT_TRUE(dlg->dest_port_text->IsEnabled());
    EXPECT_EQ("1", dlg->bus_id_text->GetValue());
    // A balancer never gets a Direct connection entry, so with no gateways the list is empty and
    // disabled.
    EXPECT_EQ(0u, dlg->gateway_choice->GetCount());
    EXPECT_FALSE(dlg->gateway_choice->IsEnabled());
    EXPECT_FALSE(dlg->send_to_orvex_check->GetValue());
    EXPECT_FALSE(dlg->send_to_orvex_check->IsEnabled());

    click(dlg.get(), frameConnectDlg::ID_BUTTON_OK);
    EXPECT_EQ(IF_TCP_CLIENT, dlg->settings.interface_kind);
    EXPECT_EQ("TCP CLIENT", dlg->settings.com_port);
    EXPECT_EQ("127.0.0.1", dlg->settings.dest_ip);
    EXPECT_EQ(8899, dlg->settings.dest_port);
    EXPECT_EQ(1, dlg->settings.bus_id);
    EXPECT_FALSE(dlg->settings.send_to_server);
}

TEST_F(ConnectDialogTest, NewBalancerWithGatewaysStartsBehindTheFirst) {
    Args a;
    a.mode = DEVICE_TYPE_CELVO;
    a.gateways = names({"North", "South"});
    auto dlg = open(a);
    // With gateways present, a balancer starts on TCP SERVER behind the first gateway.
    EXPECT_EQ("TCP SERVER", selected(dlg->interface_choice));
    EXPECT_EQ(names({"North", "South"}), entries(dlg->gateway_choice));
    EXPECT_EQ("North", selected(dlg->gateway_choice));
    EXPECT_EQ("1", dlg->bus_id_text->GetValue());

    pick(dlg->gateway_choice, 1);
    click(dlg.get(), frameConnectDlg::ID_BUTTON_OK);
    EXPECT_EQ(IF_TCP_SERVER, dlg->settings.interface_kind);
    EXPECT_EQ("South", dlg->settings.gateway_name);
    EXPECT_EQ(1, dlg->settings.bus_id);
    // Behind a gateway no GSM identifier is stored.
    EXPECT_EQ("", dlg->settings.tcp_id);
}

TEST_F(ConnectDialogTest, EditingShowsTheStoredConnection) {
    Args serial;
    serial.name = "Roof";
    serial.com_port = port_;
    serial.bus_id = 120;
    auto dlg = open(serial);
    EXPECT_EQ("Roof", dlg->name_text->GetValue());
    EXPECT_EQ(names({"TCP SERVER", "TCP CLIENT", port_.c_str()}), entries(dlg->interface_choice));
    EXPECT_EQ(wxString(port_), selected(dlg->interface_choice));
    EXPECT_FALSE(dlg->gateway_choice->IsEnabled());
    EXPECT_FALSE(dlg->ip_text->IsEnabled());
    EXPECT_EQ("120", dlg->bus_id_text->GetValue());
    click(dlg.get(), frameConnectDlg::ID_BUTTON_OK);
    EXPECT_EQ(IF_COM, dlg->settings.interface_kind);
    EXPECT_EQ(wxString(port_), dlg->settings.com_port);
    EXPECT_EQ(120, dlg->settings.bus_id);

    Args converter;
    converter.name = "Shed";
    converter.com_port = "TCP CLIENT";
    converter.interface_kind = IF_TCP_CLIENT;
    converter.dest_ip = "10.0.0.7";
    converter.dest_port = 23;
    converter.bus_id = 101;
    converter.send_to_server = false;
    dlg = open(converter);
    EXPECT_EQ("10.0.0.7", dlg->ip_text->GetValue());
    EXPECT_EQ("23", dlg->dest_port_text->GetValue());
    EXPECT_FALSE(dlg->send_to_orvex_check->GetValue());
    // The port text is read up to its first non-digit, so "8899x" becomes 8899 and replaces the
    // stored 23.
    dlg->dest_port_text->SetValue("8899x");
    click(dlg.get(), frameConnectDlg::ID_BUTTON_OK);
    EXPECT_EQ(IF_TCP_CLIENT, dlg->settings.interface_kind);
    EXPECT_EQ("10.0.0.7", dlg->settings.dest_ip);
    EXPECT_EQ(8899, dlg->settings.dest_port);
    EXPECT_EQ(101, dlg->settings.bus_id);
}

// An adapter unplugged right now, or a name the port list does not know: the device keeps its port.
TEST_F(ConnectDialogTest, StoredPortMissingFromTheListIsOfferedSelectedAndKept) {
    // Three kinds of stored port the list does not hold: a missing adapter, a name never listed,
    // and the real port spelled in upper case.
    const std::string unplugged = ports_.dev() + "/ttyUSB9";
    // A port name is compared as the exact path: another spelling is another device.
    const std::string other_case = wxString(port_).Upper().ToStdString();
    for (const std::string& port : {unplugged, std::string("/dev/ttyRS485"), other_case}) {
        SCOPED_TRACE(port);
        Args gone_port;
        gone_port.name = "Cellar";
        gone_port.com_port = port;
        gone_port.bus_id = 130;
        gone_port.dest_ip = "10.1.1.1";
        auto dlg = open(gone_port);
        // The stored port is appended after the listed ones and selected. It counts as a serial
        // link, so the network fields stay disabled.
        EXPECT_EQ(names({"TCP SERVER", "TCP CLIENT", port_.c_str(), port.c_str()}),
                  entries(dlg->interface_choice));
        EXPECT_EQ(wxString(port), selected(dlg->interface_choice));
        EXPECT_FALSE(dlg->gateway_choice->IsEnabled());
        EXPECT_FALSE(dlg->ip_text->IsEnabled());
        EXPECT_FALSE(dlg->dest_port_text->IsEnabled());
        EXPECT_EQ("130", dlg->bus_id_text->GetValue());
        // Other fields edited, the interface left alone.
        dlg->name_text->SetValue("Cellar 2");
        dlg->bus_id_text->SetValue("131");
        click(dlg.get(), frameConnectDlg::ID_BUTTON_OK);
        EXPECT_TRUE(dlg->ok_pressed);
        EXPECT_EQ(IF_COM, dlg->settings.interface_kind);
        EXPECT_EQ(wxString(port), dlg->settings.com_port);
        EXPECT_EQ("Cellar 2", dlg->settings.name);
        EXPECT_EQ(131, dlg->settings.bus_id);
        EXPECT_EQ("10.1.1.1", dlg->settings.dest_ip);  // only a converter link rewrites the address

        // Another entry can still be picked.
        dlg = open(gone_port);
        // Index 2 is the pty port from the fake list, after the two TCP entries.
        pick(dlg->interface_choice, 2);
        click(dlg.get(), frameConnectDlg::ID_BUTTON_OK);
        EXPECT_EQ(wxString(port_), dlg->settings.com_port);
    }

    // A balancer's GSM link without gateways to choose from is no port: nothing is added.
    Args gsm;
    gsm.mode = DEVICE_TYPE_CELVO;
    gsm.name = "Pack";
    gsm.com_port = "TCP SERVER";
    gsm.interface_kind = IF_TCP_SERVER;
    gsm.bus_id = 5;
    auto dlg = open(gsm);
    // TCP SERVER is not added for the balancer's stored link, so the list matches that of a new
    // balancer without gateways.
    EXPECT_EQ(names({"TCP CLIENT", port_.c_str()}), entries(dlg->interface_choice));

    // A udev name of a listed port is on the list itself, once.
    const std::string rs485 = ports_.dev() + "/ttyRS485";
    // The relative target makes ttyRS485 a link to the listed port in the same folder. The alias
    // still appears as its own entry after the real port and is selected.
    ASSERT_EQ(0, symlink("ttyUSB0", rs485.c_str()));
    Args alias;
    alias.name = "Cellar";
    alias.com_port = rs485;
    alias.bus_id = 130;
    dlg = open(alias);
    EXPECT_EQ(names({"TCP SERVER", "TCP CLIENT", port_.c_str(), rs485.c_str()}),
              entries(dlg->interface_choice));
    EXPECT_EQ(wxString(rs485), selected(dlg->interface_choice));
}

TEST_F(ConnectDialogTest, StoredGatewayThatIsGoneIsNotSelected) {
    Args gone_gateway;
    gone_gateway.mode = DEVICE_TYPE_CELVO;
    gone_gateway.gateways = names({"North"});
    gone_gateway.name = "Pack";
    gone_gateway.com_port = "TCP SERVER";
    gone_gateway.interface_kind = IF_TCP_SERVER;
    gone_gateway.gateway_name = "Old";
    gone_gateway.bus_id = 5;
    auto dlg = open(gone_gateway);
    // A stored gateway name that is not in the list leaves nothing selected, and OK then stores an
    // empty gateway name.
    EXPECT_EQ(wxNOT_FOUND, dlg->gateway_choice->GetSelection());
    EXPECT_EQ("5", dlg->bus_id_text->GetValue());
    click(dlg.get(), frameConnectDlg::ID_BUTTON_OK);
    EXPECT_EQ("", dlg->settings.gateway_name);
    EXPECT_EQ(5, dlg->settings.bus_id);
}

TEST_F(ConnectDialogTest, BusIdFieldFollowsTheChoiceRules) {
    // NONE leaves the choices alone. INTERFACE and GATEWAY re-pick the entry already selected, so
    // only the change handler runs.
    enum Event { NONE, INTERFACE, GATEWAY };
    const struct {
        device_type mode;
        const char* com_port;
        const char* typed;
        Event event;
        const char* field_after;
        int stored;
    } cases[] = {
        {DEVICE_TYPE_TW, "TCP CLIENT", "abc", NONE, "abc", 0},
        {DEVICE_TYPE_TW, "TCP CLIENT", "abc", INTERFACE, "100", 100},
        {DEVICE_TYPE_TW, "TCP CLIENT", "300", NONE, "300", 300},
        {DEVICE_TYPE_TW, "TCP CLIENT", "300", INTERFACE, "100", 100},
        {DEVICE_TYPE_CELVO, "TCP CLIENT", "300", INTERFACE, "1", 1},
        {DEVICE_TYPE_CELVO, "TCP CLIENT", " 42", INTERFACE, "42", 42},
        {DEVICE_TYPE_TW, "TCP SERVER", "120x", GATEWAY, "120x", 120},
        {DEVICE_TYPE_TW, "TCP SERVER", "120x", INTERFACE, "120", 120},
        {DEVICE_TYPE_TW, "TCP SERVER", "99", GATEWAY, "100", 100},
        {DEVICE_TYPE_TW, "TCP CLIENT", "99999999999999999999", NONE, "99999999999999999999", 2147483647},
    };
    // A value that is kept stays in the field after an event (120 for a charge controller, 42
    // trimmed for a balancer). A value that is not kept is replaced, for example abc, 99 or 300 by
    // 100 for a charge controller and 300 by 1 for a balancer. With no event the field is
    // untouched, and OK stores its leading digits: 0 for abc, clamped to 2147483647 on overflow.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.com_port << " " << c.typed << " event " << c.event);
        Args a;
        a.mode = c.mode;
        a.gateways = names({"North"});
        a.name = "Dev";
        a.com_port = c.com_port;
        a.gateway_name = "North";
        a.bus_id = 150;
        auto dlg = open(a);
        dlg->bus_id_text->SetValue(c.typed);
        // A gateway event leaves "120x" in the field, while an interface event rewrites it as the
        // parsed "120"; both cases store 120.
        if (c.event == INTERFACE) {
            pick(dlg->interface_choice, dlg->interface_choice->GetSelection());
        } else if (c.event == GATEWAY) {
            pick(dlg->gateway_choice, dlg->gateway_choice->FindString("North"));
        }
        EXPECT_EQ(c.field_after, dlg->bus_id_text->GetValue());
        click(dlg.get(), frameConnectDlg::ID_BUTTON_OK);
        EXPECT_EQ(c.stored, dlg->settings.bus_id);
    }
}

TEST_F(ConnectDialogTest, DirectGsmCodeSurvivesAndIsReplacedAsTheChoicesSay) {
    // An 11-byte code unlike k_sample, so each event's effect on the field can be told apart.
    const wxString code = "01 02 03 04 05 06 07 08 09 0A 0B";
    Args a;
    a.gateways = names({"North"});
    a.name = "Field";
    a.com_port = "TCP SERVER";
    a.interface_kind = IF_TCP_SERVER;
    a.bus_id = 255;
    a.tcp_id = code;
    auto dlg = open(a);
    EXPECT_EQ(code, dlg->bus_id_text->GetValue());

    pick(dlg->gateway_choice, 1);  // behind North: the code is no number, so the default id
    EXPECT_EQ("100", dlg->bus_id_text->GetValue());
    pick(dlg->gateway_choice, 0);  // direct again: the sample, not the stored code
    EXPECT_EQ(k_sample, dlg->bus_id_text->GetValue());
    // The gateway events did not touch settings.tcp_id, which still holds the stored code.
    EXPECT_EQ(code, dlg->settings.tcp_id);
    pick(dlg->interface_choice, 0);  // an interface event brings the stored code back
    EXPECT_EQ(code, dlg->bus_id_text->GetValue());
    click(dlg.get(), frameConnectDlg::ID_BUTTON_OK);
    EXPECT_EQ(code, dlg->settings.tcp_id);
    EXPECT_EQ(255, dlg->settings.bus_id);

    a.tcp_id = "12 34";
    dlg = open(a);
    EXPECT_EQ("12 34", dlg->bus_id_text->GetValue());
    pick(dlg->interface_choice, 0);
    // Unlike the 11-byte code above, "12 34" is not brought back. The interface event puts the
    // sample into both the field and settings.tcp_id, before any OK.
    EXPECT_EQ(k_sample, dlg->bus_id_text->GetValue());
    EXPECT_EQ(k_sample, dlg->settings.tcp_id);
}

TEST_F(ConnectDialogTest, InterfaceChoiceSwitchesTheFields) {
    auto dlg = open(Args{});
    pick(dlg->interface_choice, 1);  // TCP CLIENT
    EXPECT_FALSE(dlg->gateway_choice->IsEnabled());
    EXPECT_TRUE(dlg->ip_text->IsEnabled());
    EXPECT_TRUE(dlg->dest_port_text->IsEnabled());
    // Leaving the direct GSM link puts the charge controller's default bus id 100 into the field.
    EXPECT_EQ("100", dlg->bus_id_text->GetValue());
    pick(dlg->interface_choice, 2);  // the serial port
    EXPECT_FALSE(dlg->ip_text->IsEnabled());
    EXPECT_FALSE(dlg->gateway_choice->IsEnabled());
    EXPECT_TRUE(dlg->bus_id_text->IsEnabled());
    click(dlg.get(), frameConnectDlg::ID_BUTTON_OK);
    EXPECT_EQ(IF_COM, dlg->settings.interface_kind);
    EXPECT_EQ(wxString(port_), dlg->settings.com_port);
    // The 100 set by the TCP CLIENT switch survives the move to the serial port and is stored.
    EXPECT_EQ(100, dlg->settings.bus_id);
    EXPECT_EQ("", dlg->settings.gateway_name);
}

TEST_F(ConnectDialogTest, CancelAndCloseBoxLeaveNothingConfirmed) {
    Args a;
    a.name = "Keep";
    a.com_port = "TCP CLIENT";
    a.bus_id = 111;
    auto dlg = open(a);
    dlg->name_text->SetValue("Changed");
    click(dlg.get(), frameConnectDlg::ID_BUTTON_CANCEL);
    EXPECT_FALSE(dlg->ok_pressed);
    // settings holds the constructor's values until OK, so Cancel leaves the name as Keep.
    EXPECT_EQ("Keep", dlg->settings.name);

    dlg = open(a);
    // Closing the window confirms nothing, just as Cancel does.
    dlg->Close();
    EXPECT_FALSE(dlg->ok_pressed);
}

TEST_F(ConnectDialogTest, BadNamesAreRefusedAndTheDialogStaysOpen) {
    // The refused names cover path separators, ".." anywhere in a name and control characters,
    // besides the empty name.
    const char* bad[] = {"", "roof/top", "roof\\top", "..", "a..b", "tab\there", "bell\x07"};
    for (const char* name : bad) {
        SCOPED_TRACE(name);
        auto dlg = open(Args{});
        dlg->name_text->SetValue(name);
        // wxTEST_DIALOG expects the refusal message box to open modally during the click and
        // answers it with OK.
        wxTEST_DIALOG(click(dlg.get(), frameConnectDlg::ID_BUTTON_OK), wxExpectModal<wxMessageDialog>(wxOK));
        EXPECT_FALSE(dlg->ok_pressed);
        // A refused OK leaves settings as constructed, with the empty name from Args{}.
        EXPECT_EQ("", dlg->settings.name);
        // The user corrects the name and confirms.
        dlg->name_text->SetValue("Roof top");
        click(dlg.get(), frameConnectDlg::ID_BUTTON_OK);
        EXPECT_TRUE(dlg->ok_pressed);
        EXPECT_EQ("Roof top", dlg->settings.name);
    }
}

TEST_F(ConnectDialogTest, DeviceIsNeverItsOwnGateway) {
    // The edited gateway controller is in the caller's list; it is not offered to itself.
    Args a;
    a.gateways = names({"North", "South"});
    a.name = "North";
    a.com_port = "TCP SERVER";
    a.interface_kind = IF_TCP_SERVER;
    a.gateway_name = "North";  // as a damaged settings file could have it
    a.bus_id = 120;
    auto dlg = open(a);
    // The device's own name is left out of the gateway list, so its stored gateway has no entry
    // and nothing is selected.
    EXPECT_EQ(names({"Direct connection", "South"}), entries(dlg->gateway_choice));
    EXPECT_EQ(wxNOT_FOUND, dlg->gateway_choice->GetSelection());
    click(dlg.get(), frameConnectDlg::ID_BUTTON_OK);
    EXPECT_TRUE(dlg->ok_pressed);
    EXPECT_EQ("", dlg->settings.gateway_name);

    // Renamed to the gateway it sits behind: refused.
    a.name = "East";
    a.gateway_name = "South";
    dlg = open(a);
    EXPECT_EQ("South", selected(dlg->gateway_choice));
    dlg->name_text->SetValue("South");
    // A new name equal to the selected gateway's name is refused with a message box.
    wxTEST_DIALOG(click(dlg.get(), frameConnectDlg::ID_BUTTON_OK), wxExpectModal<wxMessageDialog>(wxOK));
    EXPECT_FALSE(dlg->ok_pressed);
}

TEST_F(ConnectDialogTest, CharacterFiltersRefuseTypedKeysOnly) {
    auto dlg = open(Args{});
    const struct {
        wxWindow* field;
        wxChar key;
        bool refused;
    } cases[] = {
        {dlg->ip_text, '7', false},        {dlg->ip_text, '.', false},
        {dlg->ip_text, 'a', true},         {dlg->ip_text, ':', true},
        {dlg->ip_text, WXK_BACK, false},   {dlg->dest_port_text, 'x', false},
        {dlg->dest_port_text, '5', false}, {dlg->dest_port_text, '-', true},
        {dlg->dest_port_text, ' ', true},  {dlg->name_text, '/', false},
        {dlg->bus_id_text, 'Z', false},
    };
    for (const auto& c : cases) {
        // char_refused types one key into the field and reports whether the filter swallowed it.
        // The address takes digits, points and editing keys; the port refuses '-' and ' ' yet lets
        // 'x' through; name and bus id accept these keys.
        EXPECT_EQ(c.refused, dialog_test::char_refused(c.field, c.key))
            << c.field->GetName() << " key " << static_cast<int>(c.key);
    }
    // Pasted or programmatic text is not filtered.
    dlg->ip_text->SetValue("host.example");
    EXPECT_EQ("host.example", dlg->ip_text->GetValue());
}

TEST_F(ConnectDialogTest, ModalRunAsTheMainWindowDoesIt) {
    auto dlg = open(Args{});
    int shown = -1;
    // The lambda runs inside the modal loop, and its return value is what ShowModal hands back.
    // ok_pressed and settings come from the click inside it.
    wxTEST_DIALOG(shown = dlg->ShowModal(),
                  dialog_test::ExpectModalDo<frameConnectDlg>([](frameConnectDlg* d) {
                      d->name_text->SetValue("Barn");
                      pick(d->interface_choice, 1);
                      click(d, frameConnectDlg::ID_BUTTON_OK);
                      return wxID_CANCEL;  // a forced close always ends the loop this way
                  }));
    EXPECT_EQ(wxID_CANCEL, shown);
    EXPECT_TRUE(dlg->ok_pressed);
    EXPECT_EQ("Barn", dlg->settings.name);
    EXPECT_EQ(IF_TCP_CLIENT, dlg->settings.interface_kind);
    // 100 is the default put into the bus id field when switching to TCP CLIENT.
    EXPECT_EQ(100, dlg->settings.bus_id);
}

TEST_F(ConnectDialogTest, Screenshot) {
    Args a;
    a.gateways = names({"North"});
    auto dlg = open(a);
    // An empty path means no picture was saved.
    const std::string path = dialog_test::save_screenshot(dlg.get(), "connection_dialog");
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(quillet_test::shows_its_controls(quillet_test::load_picture(path), dlg.get()));
    // Nothing is cut off: the dialog is at least as large as its sizer asks.
    const wxSize min = dlg->GetSizer()->GetMinSize();
    // A client area at least as large as the sizer's minimum means no control is clipped.
    EXPECT_GE(dlg->GetClientSize().x, min.x);
    EXPECT_GE(dlg->GetClientSize().y, min.y);
    // Hidden again once the screenshot is taken, before the unique_ptr deletes the dialog.
    dlg->Hide();
}
