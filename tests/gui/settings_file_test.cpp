// The settings file: what the reader takes and skips, what the writer writes, and the two menu
// commands that load and save another file.
#include <sys/stat.h>
#include <wx/filedlg.h>
#include <wx/textctrl.h>

#include <filesystem>

#include "devices/serial_number_access_code.h"
#include "gui_fixture.h"
#include "link/orvex_server.h"
#include "sim/celvo_sim.h"
#include "sim/tw_sim.h"
#include "support/ports.h"
#include "support/sockets.h"

namespace gui_test {
namespace {

using Frame = tarnwellFrame;

class SettingsFileTest : public FrameTest {
  protected:
    void start_with(ini_file ini) {
        ini.server_port = std::to_string(gsm_port);
        write_ini(ini);
        start();
    }
    std::string other_file(const std::string& name) const { return data_root + "/" + name; }
};

// Devices that never answer quickly: converters on a port where nothing listens.
ini_device converter(const std::string& name, int bus_id) {
    return {name, DEVICE_TYPE_TW, IF_TCP_CLIENT, "TCP CLIENT", bus_id, "", "127.0.0.1", "", 1, false};
}

TEST_F(SettingsFileTest, SavedDevicesComeBackInOrderWithTheirSettings) {
    ini_file ini;
    ini.interval = "30";
    ini.devices = {converter("Shed", 101),
                   {"North", DEVICE_TYPE_TW, IF_TCP_SERVER, "TCP SERVER", 255,
                    "0A 0B 0C 0D 0E 0F 10 11 12 13 14", "", "", 0, true},
                   {"Cell", DEVICE_TYPE_CELVO, IF_TCP_SERVER, "TCP SERVER", 7, "", "", "North", 0, false}};
    ini.mysql = "ENABLE=1\nHOST=db.example\nPORT=3307\nUSER=me\nPW=secret word\nDB=data\n";
    start_with(ini);
    find_device("Shed")->set_active(false);
    const std::string saved = other_file("saved.ini");
    frame->SaveSettingsFile(saved);
    EXPECT_EQ(file_mode(saved), 0600);
    const std::string text = read_file(saved);
    // Groups in the writer's order.
    size_t at = 0;
    for (const char* group :
         {"[SERVER]", "[COMMUNICATION]", "[DEVICES]", "[MYSQL]", "[DEVICE0]", "[DEVICE1]", "[DEVICE2]"}) {
        const size_t found = text.find(group, at);
        ASSERT_NE(found, std::string::npos) << group;
        at = found;
    }
    EXPECT_NE(text.find("DEVICE_COUNT=3"), std::string::npos);
    EXPECT_FALSE(log_has("secret word"));

    const int next_port_before = g_next_remote_port;
    frame->LoadSettingsFile(saved);
    EXPECT_EQ(device_names(), (std::vector<std::string>{"Shed", "North", "Cell"}));
    for (const auto& dev : g_device_list) {
        EXPECT_TRUE(dev->get_active());  // not stored: every device starts polled
    }
    // The devices' servers go on from where the ports were, not from the first again.
    EXPECT_EQ(g_next_remote_port, next_port_before + 3);
    device* north = find_device("North");
    EXPECT_EQ(north->tcp_id, "0A 0B 0C 0D 0E 0F 10 11 12 13 14");
    EXPECT_TRUE(north->send_to_server);
    EXPECT_EQ(north->bus_id, 255);
    device* cell = find_device("Cell");
    EXPECT_EQ(cell->get_device_type(), DEVICE_TYPE_CELVO);
    EXPECT_EQ(cell->get_gateway_name(), "North");
    EXPECT_EQ(cell->bus_id, 7);
    device* shed = find_device("Shed");
    EXPECT_EQ(shed->get_interface(), IF_TCP_CLIENT);
    EXPECT_EQ(shed->dest_ip, "127.0.0.1");
    EXPECT_EQ(shed->dest_port, 1);
    EXPECT_EQ(frame->poll_interval, 30);
    EXPECT_TRUE(frame->mysql_settings.enabled);
    EXPECT_EQ(frame->mysql_settings.password, "secret word");
    EXPECT_EQ(frame->mysql_settings.port, "3307");
    EXPECT_TRUE(log_has("Reading ini File: " + saved + "...ok!\n"));
}

TEST_F(SettingsFileTest, ReaderSkipsWhatItCannotUseAndReadsOn) {
    ini_file ini;
    ini.device_count = "9";  // more than there are groups: the missing ones read as empty
    ini.devices = {converter("", 100),
                   {"Odd", 2, IF_COM, "", 100, "", "", "", 0, false},
                   converter("Kept", 101),
                   converter("Dup", 102),
                   converter("Dup", 103)};
    start_with(ini);
    EXPECT_EQ(device_names(), (std::vector<std::string>{"Kept", "Dup", "Dup"}));
    EXPECT_FALSE(log_has("DEVICE0:"));  // an empty name is skipped quietly
    // Nothing was written outside the data folder.
    for (const auto& entry : std::filesystem::directory_iterator(data_root)) {
        EXPECT_EQ(entry.path().filename(), "quillet");
    }
    // The reading line stays one line.
    EXPECT_TRUE(log_has("Reading ini File: " + ini_path() + "...ok!\n"));

    // Fewer in the count than groups: the further groups are not read. A huge count costs nothing.
    for (const char* count : {"1", "2000000000"}) {
        ini_file smaller;
        smaller.device_count = count;
        smaller.devices = {converter("First", 100), converter("Second", 101)};
        write_file(ini_path(), smaller.text());
        frame->LoadSettingsFile(ini_path());
        EXPECT_EQ(g_device_list.size(), count[0] == '1' ? 1u : 2u) << count;
    }
}

TEST_F(SettingsFileTest, DeviceNamedAsItsOwnGatewayIsKeptButNeverLinkedThroughItself) {
    ini_file ini;
    ini.devices = {{"Loop", DEVICE_TYPE_TW, IF_TCP_SERVER, "TCP SERVER", 120, "", "", "Loop", 0, false}};
    start_with(ini);
    device* loop = find_device("Loop");
    ASSERT_NE(loop, nullptr);
    EXPECT_TRUE(log_has("DEVICE0: a device can not be its own gateway"));
    loop->set_online(true);
    EXPECT_EQ(frame->UsableGateway(loop, "Loop"), nullptr);
    stop();
    EXPECT_NE(read_file(ini_path()).find("GATEWAY=Loop"), std::string::npos);
}

TEST_F(SettingsFileTest, FileWithoutMySqlGroupResetsTheMySqlSettings) {
    ini_file ini;
    start_with(ini);
    frame->mysql_settings.enabled = true;
    frame->mysql_settings.user = "someone";
    frame->LoadSettingsFile(ini_path());
    EXPECT_FALSE(frame->mysql_settings.enabled);
    EXPECT_EQ(frame->mysql_settings.host, "localhost");
    EXPECT_EQ(frame->mysql_settings.port, "3306");
    EXPECT_EQ(frame->mysql_settings.user, "orvex_quillet");
    EXPECT_EQ(frame->mysql_settings.database, "orvex_quillet");
}

// Global values with a "$" (a password, an access code, a host) are taken as written, never as
// environment variables, and written back as they stood.
TEST_F(SettingsFileTest, GlobalValuesWithADollarAreReadAndWrittenAsTheyStand) {
    setenv("QUILLET_TEST_SECRET", "expanded", 1);
    ini_file ini;
    ini.mysql =
        "ENABLE=0\nHOST=db$QUILLET_TEST_SECRET\nPORT=3306\nUSER=${QUILLET_TEST_SECRET}\n"
        "PW=pa$QUILLET_TEST_SECRET$$x\nDB=orvex_quillet\n";
    ini.more_groups =
        "[CELVO]\nSN_ACCESS_CODE=$QUILLET_TEST_SECRET\n"
        "[ORVEX_SERVER]\nHOST=$QUILLET_TEST_SECRET.example\nPORT=9756\n";
    start_with(ini);
    EXPECT_EQ(frame->mysql_settings.host, "db$QUILLET_TEST_SECRET");
    EXPECT_EQ(frame->mysql_settings.user, "${QUILLET_TEST_SECRET}");
    EXPECT_EQ(frame->mysql_settings.password, "pa$QUILLET_TEST_SECRET$$x");
    EXPECT_EQ(g_serial_number_access_code, "$QUILLET_TEST_SECRET");
    EXPECT_EQ(g_orvex_server_host, "$QUILLET_TEST_SECRET.example");
    stop();
    const std::string saved = read_file(ini_path());
    for (const char* line :
         {"HOST=db$QUILLET_TEST_SECRET\n", "USER=${QUILLET_TEST_SECRET}\n", "PW=pa$QUILLET_TEST_SECRET$$x\n",
          "SN_ACCESS_CODE=$QUILLET_TEST_SECRET\n", "HOST=$QUILLET_TEST_SECRET.example\n"}) {
        EXPECT_NE(saved.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(saved.find("expanded"), std::string::npos) << saved;
    unsetenv("QUILLET_TEST_SECRET");
}

// The Orvex Server's host and port are settings: today's values when the file has none, written
// back, and used by the link once set (here: a server on 127.0.0.1 that a controller connects to).
TEST_F(SettingsFileTest, OrvexServerHostAndPortAreSettings) {
    ini_file ini;
    start_with(ini);
    EXPECT_EQ(g_orvex_server_host, "orvex-server.invalid");
    EXPECT_EQ(g_orvex_server_port, 9756);
    frame->SaveSettingsFile(ini_path());
    EXPECT_NE(read_file(ini_path()).find("[ORVEX_SERVER]\nHOST=orvex-server.invalid\nPORT=9756\n"),
              std::string::npos)
        << read_file(ini_path());
    stop();

    const int server_port = quillet_test::free_port_block(1);
    quillet_test::port_holder server(server_port);  // a listening socket: connects complete
    ASSERT_TRUE(server.ok());
    auto slave = quillet_sim::make_tw_slave(100);
    quillet_sim::rtu_pty_bus bus({slave});
    ini.more_groups = "[ORVEX_SERVER]\nHOST=127.0.0.1\nPORT=" + std::to_string(server_port) + "\n";
    ini.devices = {{"A", DEVICE_TYPE_TW, IF_COM, bus.slave_path(), 100, "", "", "", 0, true}};
    start_with(ini);
    ASSERT_TRUE(quillet_test::wait_until([&] { return log_has("A: Connect to Orvex Server ok!\n"); }, 10000))
        << log();
    EXPECT_FALSE(log_has("Connection to Orvex Server failed"));
    stop();
    EXPECT_NE(read_file(ini_path()).find("HOST=127.0.0.1\nPORT=" + std::to_string(server_port) + "\n"),
              std::string::npos);

    // A port that is none: today's port, with a word in the log.
    ini.devices.clear();
    ini.more_groups = "[ORVEX_SERVER]\nHOST=data.example\nPORT=70000\n";
    start_with(ini);
    EXPECT_TRUE(log_has("Orvex Server port 70000 can not be used, port 9756 instead\n")) << log();
    EXPECT_EQ(g_orvex_server_host, "data.example");
    EXPECT_EQ(g_orvex_server_port, 9756);
}

// Names that add and edit refuse, met in a settings file (hand-edited or older): the devices are
// kept, polled and shown, their entries written back unchanged, and each one's records go to a file
// inside the data folder under its name with the unsafe characters replaced; the log says so once.
TEST_F(SettingsFileTest, DevicesWhoseNamesCanNotBeFileNamesAreKept) {
    auto roof = quillet_sim::make_tw_slave(100);
    auto cell = quillet_sim::make_celvo_slave(1);
    quillet_sim::rtu_pty_bus bus({roof, cell});
    ini_file ini;
    ini.devices = {{"North/Roof", DEVICE_TYPE_TW, IF_COM, bus.slave_path(), 100, "", "", "", 0, false},
                   {"..", DEVICE_TYPE_CELVO, IF_COM, bus.slave_path(), 1, "", "", "", 0, false},
                   {"tab\\tname", DEVICE_TYPE_TW, IF_COM, bus.slave_path(), 100, "", "", "", 0, false},
                   {"Shed$HOME", DEVICE_TYPE_TW, IF_COM, bus.slave_path(), 100, "", "", "", 0, false}};
    start_with(ini);
    // Read once more with the log fresh (the start-up's parameter pass fills it up).
    frame->communication_log->Clear();
    frame->LoadSettingsFile(ini_path());
    EXPECT_EQ(device_names(), (std::vector<std::string>{"North/Roof", "..", "tab\tname", "Shed$HOME"}));
    const struct {
        const char* name;
        const char* file;
    } kept[] = {
        {"North/Roof", "tw_North_Roof.csv"}, {"..", "celvo___.csv"}, {"tab\tname", "tw_tab_name.csv"}};
    std::vector<std::string> before;
    for (const auto& k : kept) {
        SCOPED_TRACE(k.name);
        device* dev = find_device(k.name);
        ASSERT_NE(dev, nullptr);
        EXPECT_EQ(frame->device_tree->GetItemText(dev->get_tree_item()), wxString::FromUTF8(k.name));
        EXPECT_EQ(log_count(std::string(k.name) + ": Device name can not be a file name, its records go to " +
                            k.file + "\n"),
                  1u)
            << log();
        before.push_back(read_file(data_path() + k.file));
        EXPECT_GE(before.back().size(), 10u);  // a record of the start-up's parameter pass
    }
    EXPECT_EQ(log_count("can not be a file name"), 3u);  // "Shed$HOME" can be one

    // Polled like any other: each tick serves the next device, and each one stores a record.
    for (size_t tick = 0; tick < g_device_list.size(); ++tick) {
        wxTimerEvent event(frame->poll_timer);
        frame->OnPollTimer(event);
        ASSERT_TRUE(quillet_test::wait_until(devices_idle, 10000));
    }
    for (size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(kept[i].name);
        EXPECT_TRUE(find_device(kept[i].name)->is_online());
        EXPECT_GT(read_file(data_path() + kept[i].file).size(), before[i].size());
    }
    for (const auto& entry : std::filesystem::directory_iterator(data_root)) {
        EXPECT_EQ(entry.path().filename(), "quillet");
    }
    EXPECT_FALSE(std::filesystem::exists(data_path() + "tw_North"));
    const std::string saved = other_file("saved.ini");
    frame->SaveSettingsFile(saved);
    const std::string text = read_file(saved);
    for (const char* line : {"NAME=North/Roof\n", "NAME=..\n", "NAME=tab\\tname\n", "NAME=Shed$HOME\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    }
}

TEST_F(SettingsFileTest, LoadAndSaveThroughTheirMenuCommands) {
    ini_file ini;
    ini.devices = {converter("Old", 100)};
    start_with(ini);
    ini_file other;
    other.interval = "20";
    other.devices = {converter("New 1", 101), converter("New 2", 102)};
    const std::string other_path = other_file("other.ini");
    write_file(other_path, other.text());

    wxTEST_DIALOG(menu(Frame::ID_MENU_LOAD_SETTINGS), wxExpectModal<wxFileDialog>(other_path, wxID_CANCEL));
    EXPECT_EQ(device_names(), (std::vector<std::string>{"Old"}));

    wxTEST_DIALOG(menu(Frame::ID_MENU_LOAD_SETTINGS), wxExpectModal<wxFileDialog>(other_path));
    EXPECT_EQ(device_names(), (std::vector<std::string>{"New 1", "New 2"}));
    EXPECT_EQ(log_count("Request Parameter (1/3)"), 3u);  // "Old" at start-up, both new ones now
    EXPECT_EQ(g_poll_cursor, g_device_list.begin());
    EXPECT_EQ(frame->poll_timer.GetInterval(), 20000);
    EXPECT_TRUE(frame->poll_timer.IsRunning());

    const std::string copy = other_file("copy.ini");
    wxTEST_DIALOG(menu(Frame::ID_MENU_SAVE_SETTINGS), wxExpectModal<wxFileDialog>(copy));
    EXPECT_TRUE(log_has("Writing ini File " + copy + " \n"));
    EXPECT_NE(read_file(copy).find("NAME=New 2"), std::string::npos);

    // The run's own file is still "default.ini": the loaded devices are written there at the end.
    stop();
    const std::string written = read_file(ini_path());
    EXPECT_NE(written.find("NAME=New 1"), std::string::npos);
    EXPECT_EQ(written.find("NAME=Old"), std::string::npos);
}

// "Load Settings" shows *.ini files only, so a name typed without extension gets ".ini".
TEST_F(SettingsFileTest, SaveSettingsGivesANameWithoutExtensionTheIniExtension) {
    ini_file ini;
    ini.devices = {converter("Kept", 100)};
    start_with(ini);
    std::filesystem::create_directories(other_file("conf.d"));
    const struct {
        const char* typed;
        const char* written;
    } cases[] = {
        {"site", "site.ini"},       {"conf.d/site", "conf.d/site.ini"}, {"site.ini", "site.ini"},
        {"upper.INI", "upper.INI"}, {"plant.cfg", "plant.cfg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::string typed = other_file(c.typed);
        const std::string written = other_file(c.written);
        wxTEST_DIALOG(menu(Frame::ID_MENU_SAVE_SETTINGS), wxExpectModal<wxFileDialog>(typed));
        EXPECT_TRUE(log_has("Writing ini File " + written + " \n")) << log();
        EXPECT_NE(read_file(written).find("NAME=Kept"), std::string::npos);
        if (typed != written) {
            EXPECT_FALSE(std::filesystem::exists(typed));
        }
    }
}

// Text the toolkit's parser asserts on but reads all the same (a group header given twice, an entry
// without a name) is read without an assertion: the lines under a repeated header join its group.
TEST_F(SettingsFileTest, RepeatedGroupHeaderAndNamelessEntryAreReadWithoutAnAssertion) {
    ini_file ini;
    start_with(ini);
    const std::string path = other_file("repeated.ini");
    write_file(path,
               "[SERVER]\nPORT=1\n[MYSQL]\nUSER=first\n=no name\n[DEVICES]\nDEVICE_COUNT=1\n"
               "[DEVICE0]\nNAME=Twice\nTYPE=1\n[MYSQL]\nHOST=db.example\n[DEVICE0]\nINTERFACE=0\n"
               "COM=TCP CLIENT\nDEST_IP_ADRESS=127.0.0.1\nDEST_PORT=1\n");
    frame->LoadSettingsFile(path);
    EXPECT_EQ(frame->mysql_settings.user, "first");
    EXPECT_EQ(frame->mysql_settings.host, "db.example");
    ASSERT_EQ(g_device_list.size(), 1u);
    device* twice = find_device("Twice");
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(twice->get_interface(), IF_TCP_CLIENT);
    EXPECT_EQ(twice->dest_ip, "127.0.0.1");
    EXPECT_EQ(twice->dest_port, 1);
}

TEST_F(SettingsFileTest, SavedFileIsOwnerOnlyAlsoWhenItExistedBefore) {
    ini_file ini;
    start_with(ini);
    const std::string path = other_file("wide.ini");
    write_file(path, "[SERVER]\nPORT=1\n");
    ::chmod(path.c_str(), 0644);
    frame->SaveSettingsFile(path);
    EXPECT_EQ(file_mode(path), 0600);
    EXPECT_EQ(read_file(path).find("PORT=1\n"), std::string::npos);
}

}  // namespace
}  // namespace gui_test
