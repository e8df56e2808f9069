// The serial port list: which device files count as ports and in which order they come.
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "dialogs/dialog_test_support.h"
#include "platform/ctb/portlist.h"

namespace {

// A pty pair whose slave end stands in for a serial port.
struct Pty {
    int master = -1;
    int slave = -1;
    std::string slave_path;
    Pty() {
        char name[128] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) == 0) {
            slave_path = name;
        }
    }
    ~Pty() {
        if (slave >= 0) {
            close(slave);
        }
        if (master >= 0) {
            close(master);
        }
    }
};

// Points the port list at a folder of our own for one test.
class PortFolder {
  public:
    PortFolder() : previous_(ctb::serial_port_folder()) { ctb::set_serial_port_folder(folder_.path()); }
    ~PortFolder() { ctb::set_serial_port_folder(previous_); }
    std::string add_link(const std::string& name, const std::string& target) {
        const std::string path = folder_.path() + "/" + name;
        EXPECT_EQ(0, symlink(target.c_str(), path.c_str()));
        return path;
    }
    const std::string& path() const { return folder_.path(); }

  private:
    dialog_test::TempFolder folder_;
    std::string previous_;
};

}  // namespace

TEST(PortList, NaturalOrderComparesNumbersByValue) {
    const struct {
        const char* a;
        const char* b;
        bool less;
    } cases[] = {
        {"ttyS2", "ttyS10", true},  {"ttyS10", "ttyS2", false},    {"ttyS9", "ttyUSB0", true},
        {"ttyACM3", "ttyS0", true}, {"ttyUSB1", "ttyUSB1", false}, {"ttyS02", "ttyS3", true},
        {"ttyS1", "ttyS01", true},  {"ttyS", "ttyS0", true},       {"ttyUSB100", "ttyUSB99", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.less, ctb::natural_less(c.a, c.b)) << c.a << " < " << c.b;
    }
}

TEST(PortList, ListsOpenableTerminalsOfThePortNamesInNaturalOrder) {
    Pty a, b, c, d, closed;
    ASSERT_FALSE(d.slave_path.empty());
    PortFolder folder;
    const std::string s10 = folder.add_link("ttyS10", a.slave_path);
    const std::string s2 = folder.add_link("ttyS2", b.slave_path);
    const std::string usb0 = folder.add_link("ttyUSB0", c.slave_path);
    const std::string acm1 = folder.add_link("ttyACM1", d.slave_path);
    // Not ports: other names, a device that is no terminal, a plain file, a link to nothing.
    folder.add_link("ttyX0", a.slave_path);
    folder.add_link("ttyUSBa", a.slave_path);
    folder.add_link("ttyUSB5", "/dev/null");
    std::ofstream(folder.path() + "/ttyS3") << "not a device";
    folder.add_link("ttyS4", folder.path() + "/missing");
    // A pty whose other end is gone cannot be opened any more.
    const std::string gone = closed.slave_path;
    close(closed.slave);
    close(closed.master);
    closed.slave = closed.master = -1;
    folder.add_link("ttyACM0", gone);

    std::vector<std::string> ports{"left over"};
    EXPECT_TRUE(ctb::GetAvailablePorts(ports));
    EXPECT_EQ((std::vector<std::string>{acm1, s2, s10, usb0}), ports);
}

TEST(PortList, EmptyOrMissingFolderGivesNoPorts) {
    PortFolder folder;
    std::vector<std::string> ports{"left over"};
    EXPECT_FALSE(ctb::GetAvailablePorts(ports));
    EXPECT_TRUE(ports.empty());
    ctb::set_serial_port_folder(folder.path() + "/nowhere");
    EXPECT_FALSE(ctb::GetAvailablePorts(ports));
    EXPECT_TRUE(ports.empty());
}
