// Waits for a device while the event loop runs: the parameter dialogs' wait for their own device, their
// requests and writes with the check that the device answered them, and the limit that the main
// window's wait for idle devices shares.
#pragma once

#include <wx/stopwatch.h>

#include <functional>

class device;

// When a wait for a device gives up: once the device has stayed busy longer than its answer timeout
// (and a margin) since its last request went out. A chain that goes on request after request is
// waited for to its end. Turns of the wait that stood still do not count (at most one more bound).
class device_wait_limit {
  public:
    explicit device_wait_limit(device* dev);
    // Called once per turn of the wait: true once the limit is passed.
    bool passed();

  private:
    static constexpr long stall_ms = 100;
    device* dev_;
    long bound_ms_;
    unsigned long mark_;
    wxStopWatch since_request_;
    wxStopWatch since_turn_;
    long uncounted_ms_ = 0;
};

// Lets the event loop run (user input off, 1 ms sleeps) while the device, or the gateway it is
// reached through, has a request in flight. Requests of remote clients and of the Orvex Server wait
// meanwhile (remote_request_hold), so only the request in flight and a chain of the device's own are
// waited for. Every request ends at the link's answer timeout; the wait gives up only when the device
// stays busy longer than that after its last request went out (a link that never frees it). True when
// the device is idle at the end.
bool WaitForDevice(device* dev);

// How one request of a dialog went, a read or a write.
enum class request_outcome {
    acknowledged,      // answered in time without error: a read's registers stored, a write's echo
                       // with start and count as sent
    device_busy,       // not sent: the device, or its gateway, stayed busy
    not_acknowledged,  // sent, but no answer in time, an exception or an answer to something else
};

// Waits until the device is idle, sends a request of the device (a read chain, or a write) and waits
// until the device is idle again; remote clients' requests wait until then. Only the answers to this
// request count: a request that the device skipped, because it was still busy, is "device busy",
// never the answer of what kept it busy.
request_outcome AnsweredRequest(device* dev, const std::function<void()>& send);

// The dialogs' writes: the same, for a write.
request_outcome AcknowledgedWrite(device* dev, const std::function<void()>& send);
