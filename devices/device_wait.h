// Waits for a device while the event loop runs: the parameter dialogs' wait for their own device, their
// requests and writes with the check that the device answered them, and the limit that the main
// window's wait for idle devices shares.
#pragma once

#include <wx/stopwatch.h>

#include <functional>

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

// Sends a request of the device (a read chain, or a write) and waits until the device is idle again.
// True when the last answer was taken in without error. The link's answer flag is cleared before the
// send, so a request that the device skipped (it was busy) never counts as answered.
bool AnsweredRequest(device* dev, const std::function<void()>& send);

// How one write of a dialog went.
enum class write_outcome {
    acknowledged,      // answered in time, no exception, start and count as sent
    device_busy,       // not sent: the device, or its gateway, stayed busy
    not_acknowledged,  // sent, but no answer in time, an exception or an answer to something else
};

// The dialogs' writes: waits until the device is idle, sends the write and waits for its answer.
write_outcome AcknowledgedWrite(device* dev, const std::function<void()>& send);
