// Waits for a device while the event loop runs: the parameter dialogs' wait for their own device and
// the check that a write was taken, and the limit that the main window's wait for idle devices shares.
#pragma once

#include <wx/stopwatch.h>

class device;

// When a wait for a device gives up: once the device has stayed busy longer than its answer timeout
// (and a margin) since its last request went out. A chain that goes on request after request is
// waited for to its end.
class device_wait_limit {
  public:
    explicit device_wait_limit(device* dev);
    // Called once per turn of the wait: true once the limit is passed.
    bool passed();

  private:
    device* dev_;
    long bound_ms_;
    unsigned long mark_;
    wxStopWatch since_request_;
};

// Lets the event loop run (user input off, 1 ms sleeps) while the device, or the gateway it is
// reached through, has a request in flight. Every request ends at the link's answer timeout; the
// wait gives up only when the device stays busy longer than that after its last request went out
// (a link that never frees it). True when the device is idle at the end.
bool WaitForDevice(device* dev);

// After a write was sent (the device was idle before it): waits for its answer and tells whether the
// device acknowledged it (answer in time, no exception, start and count as sent).
bool WaitForAcknowledge(device* dev);
