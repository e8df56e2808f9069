// The serial ports a user can pick: the serial-port kit's list of available ports.
#pragma once

#include <string>
#include <vector>

namespace ctb {

// Fills `result` with the device paths of the serial ports that exist, are terminals and can be opened
// right now:
// - every tty the kernel lists with a device driver bound to it (ttyS, ttyUSB, ttyACM, ttyAMA,
//   ttyXRUSB, ...; virtual consoles and ptys have none), and Bluetooth links (rfcomm), which have
//   none of their own;
// - the stable names udev keeps under serial/by-id, which stay the same when an adapter is plugged
//   into another socket;
// - the names udev rules give ports directly in the device folder (/dev/ttyRS485, /dev/modbus0):
//   every link there whose target is one of the ttys listed by the first group.
// Each group comes in natural order (ttyS2 before ttyS10), in the order above.
// A UART that the kernel reports as absent (type 0) is left out, and so is a port that another
// program holds exclusively (it fails to open). Returns true when at least one port was found.
// `checkInUse` false lists the candidates that are terminal devices without opening them.
bool GetAvailablePorts(std::vector<std::string>& result, bool checkInUse = true);

// Where the list is looked up: the kernel's tty class folder and the device folder. Tests point
// them at folders of their own.
struct SerialPortRoots {
    std::string sys_class_tty = "/sys/class/tty";
    std::string dev = "/dev";
};
const SerialPortRoots& serial_port_roots();
void set_serial_port_roots(const SerialPortRoots& roots);

// Natural order of names: runs of digits compare by value, everything else byte by byte.
bool natural_less(const std::string& a, const std::string& b);

}  // namespace ctb
