// The serial ports a user can pick: the serial-port kit's list of available ports.
#pragma once

#include <string>
#include <vector>

namespace ctb {

// Fills `result` with the device paths of the serial ports that exist, are terminals and can be opened
// right now (/dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM*), in natural order (ttyS2 before ttyS10). A port
// that another program holds exclusively fails to open and is left out. Returns true when at least one
// port was found. `checkInUse` false lists every terminal found without opening it.
bool GetAvailablePorts(std::vector<std::string>& result, bool checkInUse = true);

// The folder scanned by GetAvailablePorts, "/dev" unless changed (tests point it at a folder of their
// own holding links to pty devices).
const std::string& serial_port_folder();
void set_serial_port_folder(const std::string& folder);

// Natural order of names: runs of digits compare by value, everything else byte by byte.
bool natural_less(const std::string& a, const std::string& b);

}  // namespace ctb
