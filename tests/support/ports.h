// Free TCP ports on 127.0.0.1 for tests that run in parallel.
#pragma once

namespace quillet_test {

// Returns the first of `count` consecutive ports that are free at the moment of the call.
int free_port_block(int count = 1);

// The port of the Modbus TCP server of the next device made outside a main window; each further one
// takes the next port. (A main window starts the count at its options' first device port.)
void set_next_device_port(int port);
// The same from a block of `count` free ports (test programs run side by side and cannot all start
// at the program's 502): its first port, 0 when none was found.
int take_device_ports(int count);

}  // namespace quillet_test
