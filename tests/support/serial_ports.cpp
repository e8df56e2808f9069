/*
 * Builds a throwaway sysfs tty class folder and device folder inside a temporary folder and points
 * the ctb port list at them while the object lives; the roots in use before are saved in the
 * initializer list, ahead of the redirect, and restored by the destructor.
 */
#include "support/serial_ports.h"

#include <unistd.h>

#include <filesystem>

namespace quillet_test {

fake_serial_ports::fake_serial_ports() : previous_(ctb::serial_port_roots()) {
    sys_ = root_.path() + "/sys/class/tty";
    dev_ = root_.path() + "/dev";
    std::filesystem::create_directories(sys_);
    std::filesystem::create_directories(dev_);
    ctb::set_serial_port_roots({sys_, dev_});
}

fake_serial_ports::~fake_serial_ports() {
    ctb::set_serial_port_roots(previous_);
}

std::string fake_serial_ports::add_tty(const std::string& name, const std::string& target, bool driver,
                                       const std::string& uart_type) {
    const std::string entry = sys_ + "/" + name;
    // The device subfolder is made for every tty, with or without a driver link.
    std::filesystem::create_directories(entry + "/device");
    if (driver) {
        // As in sysfs: the driver is a link to the driver's folder.
        const std::string drivers = root_.path() + "/sys/bus/fake/drivers/" + name;
        std::filesystem::create_directories(drivers);
        std::filesystem::create_symlink(drivers, entry + "/device/driver");
    }
    if (!uart_type.empty()) {
        write_file(entry + "/type", uart_type + "\n");
    }
    const std::string path = dev_ + "/" + name;
    if (!target.empty()) {
        // create_symlink throws when the path already exists, so adding one name twice with a
        // target fails; the target itself need not exist.
        std::filesystem::create_symlink(target, path);
    }
    return path;
}

std::string fake_serial_ports::add_by_id(const std::string& name, const std::string& target) {
    const std::string folder = dev_ + "/serial/by-id";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/" + name;
    std::filesystem::create_symlink(target, path);
    return path;
}

}  // namespace quillet_test
