// What the main window is given when it is made. The defaults are the program's values; tests and
// benchmarks that run side by side, or cannot wait that long, pass their own.
#pragma once

#include "firmware/fw_updater_options.h"
#include "link/link_options.h"

struct frame_options {
    // The Modbus TCP server port of the first device created; each further device takes the next.
    int first_device_port = 502;
    // A GSM module sending nothing for this long before identifying itself is closed.
    int gsm_identify_timeout_ms = 30000;
    // Given to every device the window creates.
    link_options link;
    // Given to the firmware dialog.
    fw_updater_options firmware;
};
