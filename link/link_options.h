// What a device's link is given when it is made. The defaults are the program's values; tests and
// benchmarks that cannot wait that long pass their own.
#pragma once

struct link_options {
    // How long a request on a GSM module's socket waits for its answer.
    int gsm_answer_timeout_ms = 20000;
};
