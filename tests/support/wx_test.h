// Toolkit set-up and event-loop helpers shared by every test and benchmark program.
#pragma once

#include <functional>

namespace quillet_test {

// Starts the GUI toolkit once per process (needs a display). Returns false when it cannot start.
bool start_toolkit(int& argc, char** argv);
void stop_toolkit();

// Runs the event loop until `cond` holds or `timeout_ms` has passed; returns the last value of `cond`.
// Timers, socket events, pending events and deferred deletions are all handled meanwhile.
bool wait_until(const std::function<bool()>& cond, int timeout_ms = 5000);

// Runs the event loop for a fixed time, for checks that something does NOT happen.
void run_events_for(int ms);

// Runs the event loop until nothing has been pending for `quiet_ms` (a window just shown is drawn and
// laid out), at most `max_ms`: a test's first click then does not share the loop with the drawing.
void settle_events(int quiet_ms = 100, int max_ms = 3000);

// Toolkit assertions fail the running test unless a test expects them.
class ExpectToolkitAsserts {
public:
    ExpectToolkitAsserts();
    ~ExpectToolkitAsserts();
    int count() const;

private:
    int start_;
};

}  // namespace quillet_test
