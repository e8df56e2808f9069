// The serial port list: which device files count as ports and in which order they come.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ctb/portlist.h"
#include "support/serial_ports.h"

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

// A pty whose slave end was never unlocked: its node exists, every open of it fails, and its number
// stays taken while the master is held (a closed pty's number goes to the next process that asks).
struct LockedPty {
    int master = -1;
    std::string slave_path;
    LockedPty() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && grantpt(master) == 0) {
            const char* name = ptsname(master);
            slave_path = name != nullptr ? name : "";
        }
    }
    ~LockedPty() {
        if (master >= 0) {
            close(master);
        }
    }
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

TEST(PortList, ListsTheKernelsSerialTtysThenTheStableNamesInNaturalOrder) {
    Pty a, b, c, d, e, f, g, h, i, j;
    LockedPty locked;
    ASSERT_FALSE(j.slave_path.empty());
    ASSERT_FALSE(locked.slave_path.empty());
    quillet_test::fake_serial_ports machine;
    const std::string s10 = machine.add_tty("ttyS10", a.slave_path);
    const std::string s2 = machine.add_tty("ttyS2", b.slave_path);
    const std::string s4 = machine.add_tty("ttyS4", c.slave_path, true, "4");  // a 16550A
    const std::string usb0 = machine.add_tty("ttyUSB0", d.slave_path);
    const std::string acm1 = machine.add_tty("ttyACM1", e.slave_path);
    const std::string ama0 = machine.add_tty("ttyAMA0", f.slave_path);
    const std::string xrusb0 = machine.add_tty("ttyXRUSB0", g.slave_path);
    const std::string rfcomm0 = machine.add_tty("rfcomm0", h.slave_path, false);
    const std::string ftdi = machine.add_by_id("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", i.slave_path);
    const std::string prolific =
        machine.add_by_id("usb-Prolific_Technology_Inc._USB-Serial-if00-port0", j.slave_path);
    // Not ports: consoles and other ttys without a driver, a UART the kernel reports absent, a tty
    // without device node, a device without a tty of the kernel, a node that is no terminal, a plain
    // file, dead links.
    machine.add_tty("tty0", a.slave_path, false);
    machine.add_tty("console", a.slave_path, false);
    machine.add_tty("ptmx", a.slave_path, false);
    machine.add_tty("rfcommX", a.slave_path, false);
    machine.add_tty("ttyS3", a.slave_path, true, "0");
    machine.add_tty("ttyUSB1", "");
    ASSERT_EQ(0, symlink(a.slave_path.c_str(), (machine.dev() + "/ttyUSB9").c_str()));
    machine.add_tty("ttyUSB5", "/dev/null");
    const std::string plain = machine.add_tty("ttyUSB6", "");
    std::ofstream(plain) << "not a device";
    machine.add_tty("ttyUSB7", machine.dev() + "/missing");
    machine.add_by_id("usb-unplugged-if00-port0", machine.dev() + "/ttyUSB42");
    // Listed only without opening: a terminal that cannot be opened.
    const std::string acm0 = machine.add_tty("ttyACM0", locked.slave_path);

    std::vector<std::string> ports{"left over"};
    EXPECT_TRUE(ctb::GetAvailablePorts(ports));
    EXPECT_EQ((std::vector<std::string>{rfcomm0, acm1, ama0, s2, s4, s10, usb0, xrusb0, ftdi, prolific}),
              ports);

    // Without opening: every character device among the candidates.
    EXPECT_TRUE(ctb::GetAvailablePorts(ports, false));
    EXPECT_EQ((std::vector<std::string>{rfcomm0, acm0, acm1, ama0, s2, s4, s10, usb0,
                                        machine.dev() + "/ttyUSB5", xrusb0, ftdi, prolific}),
              ports);
}

TEST(PortList, NamesThatUdevRulesGiveListedTtysFollowTheStableNames) {
    Pty a, b;
    LockedPty locked;
    ASSERT_FALSE(b.slave_path.empty());
    ASSERT_FALSE(locked.slave_path.empty());
    quillet_test::fake_serial_ports machine;
    const std::string dev = machine.dev();
    const std::string usb0 = machine.add_tty("ttyUSB0", a.slave_path);
    const std::string s1 = machine.add_tty("ttyS1", b.slave_path);
    const std::string ftdi = machine.add_by_id("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", a.slave_path);
    // Listed only without opening: a character device that is no terminal.
    const std::string usb5 = machine.add_tty("ttyUSB5", "/dev/null");
    machine.add_tty("ttyS3", b.slave_path, true, "0");  // a UART the kernel reports absent
    // Listed only without opening, with their udev names: a terminal that cannot be opened.
    const std::string acm0 = machine.add_tty("ttyACM0", locked.slave_path);
    const auto link = [&](const std::string& target, const std::string& name) {
        EXPECT_EQ(0, symlink(target.c_str(), (dev + "/" + name).c_str())) << name;
        return dev + "/" + name;
    };
    // As udev makes them: relative to the device folder or by full path.
    const std::string rs485 = link("ttyUSB0", "ttyRS485");
    const std::string modbus10 = link(s1, "modbus10");
    const std::string modbus2 = link("./ttyUSB0", "modbus2");
    const std::string serial0 = link("ttyS1", "serial0");
    const std::string meter = link("ttyUSB5", "meter");
    const std::string modem = link("ttyACM0", "modem");
    // Not ports: links to a tty that is not listed, to no tty of the kernel, to a stable name, to the
    // terminal behind a listed tty, nowhere, or a link that lies below the device folder.
    link("ttyS3", "rs232");
    link("ttyUSB42", "unplugged");
    link("/dev/null", "nothing");
    link("serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "ftdi");
    link(a.slave_path, "pty");
    link("missing", "dead");
    std::filesystem::create_directories(dev + "/rs485");
    ASSERT_EQ(0, symlink("../ttyUSB0", (dev + "/rs485/bus0").c_str()));
    std::ofstream(dev + "/notes") << "ttyUSB0";

    std::vector<std::string> ports;
    EXPECT_TRUE(ctb::GetAvailablePorts(ports));
    EXPECT_EQ((std::vector<std::string>{s1, usb0, ftdi, modbus2, modbus10, serial0, rs485}), ports);

    EXPECT_TRUE(ctb::GetAvailablePorts(ports, false));
    EXPECT_EQ((std::vector<std::string>{acm0, s1, usb0, usb5, ftdi, meter, modbus2, modbus10, modem, serial0,
                                        rs485}),
              ports);
}

TEST(PortList, EmptyOrMissingFoldersGiveNoPorts) {
    quillet_test::fake_serial_ports machine;
    std::vector<std::string> ports{"left over"};
    EXPECT_FALSE(ctb::GetAvailablePorts(ports));
    EXPECT_TRUE(ports.empty());
    ctb::set_serial_port_roots({machine.sys_class_tty() + "/nowhere", machine.dev() + "/nowhere"});
    EXPECT_FALSE(ctb::GetAvailablePorts(ports));
    EXPECT_TRUE(ports.empty());
}

// This machine's own ports, listed without opening them (one may be the console): serial lines
// only, never a virtual console or a pty.
TEST(PortList, TheRealMachineListsItsSerialLinesOnly) {
    ASSERT_EQ(ctb::serial_port_roots().sys_class_tty, "/sys/class/tty");
    ASSERT_EQ(ctb::serial_port_roots().dev, "/dev");
    std::vector<std::string> ports;
    ctb::GetAvailablePorts(ports, false);
    for (const std::string& port : ports) {
        SCOPED_TRACE(port);
        const std::string leaf = port.substr(port.rfind('/') + 1);
        const bool virtual_console = leaf.size() > 3 && leaf.compare(0, 3, "tty") == 0 &&
                                     std::isdigit(static_cast<unsigned char>(leaf[3]));
        EXPECT_FALSE(virtual_console);
        EXPECT_NE(leaf, "tty");
        EXPECT_NE(leaf, "console");
        EXPECT_NE(leaf, "ptmx");
        EXPECT_EQ(port.find("/dev/pts/"), std::string::npos);
    }
    // A UART the kernel found (type other than 0, unknown) is among them.
    std::string type;
    std::ifstream("/sys/class/tty/ttyS0/type") >> type;
    struct stat node {};
    if (!type.empty() && type != "0" && ::stat("/dev/ttyS0", &node) == 0 && S_ISCHR(node.st_mode)) {
        EXPECT_NE(std::find(ports.begin(), ports.end(), "/dev/ttyS0"), ports.end());
    }
}
