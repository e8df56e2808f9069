// A machine of serial ports for one test: a tty class folder and a device folder of their own, to
// which the port list is pointed while the object lives.
#pragma once

#include <string>

#include "platform/ctb/portlist.h"
#include "support/files.h"

namespace quillet_test {

class fake_serial_ports {
  public:
    fake_serial_ports();
    ~fake_serial_ports();
    fake_serial_ports(const fake_serial_ports&) = delete;
    fake_serial_ports& operator=(const fake_serial_ports&) = delete;

    // A tty the kernel lists: its class entry (with a bound driver when `driver` is true, and a
    // "type" file when `uart_type` is not empty) and a device link to `target`, usually a pty. An
    // empty target makes no device link. Returns the port's path in the device folder.
    std::string add_tty(const std::string& name, const std::string& target, bool driver = true,
                        const std::string& uart_type = "");
    // A stable name under serial/by-id linking to `target`. Returns its path.
    std::string add_by_id(const std::string& name, const std::string& target);

    const std::string& dev() const { return dev_; }
    const std::string& sys_class_tty() const { return sys_; }

  private:
    temp_folder root_{"ports"};
    std::string sys_;
    std::string dev_;
    ctb::SerialPortRoots previous_;
};

}  // namespace quillet_test
