#include "devices/device_wait.h"

#include <algorithm>

#include <wx/stopwatch.h>
#include <wx/utils.h>
#include <wx/window.h>

#include "devices/event_turn.h"
#include "link/device.h"
#include "link/link_types.h"

namespace {

// Room beyond the answer timeout for an answer begun by then (on a serial line the link collects it for
// at most its time on the bus and a receive poll) and the answer's handling.
constexpr long answer_margin_ms = 1000;

long answer_bound_ms(device* dev) {
    // A network link collects a begun answer for up to a second more, at the network's pace.
    const long network_ms = dev->get_interface() == IF_COM ? 0 : modbus::network_late_answer_ms;
    return dev->answer_timeout_ms() + network_ms + answer_margin_ms;
}

// What tells one request from the next: the transaction of the device and of its gateway.
unsigned long request_mark(device* dev) {
    unsigned long mark = dev->pending_request.transaction_id;
    if (dev->gateway) {
        mark = mark << 16 | static_cast<modbus*>(dev->gateway)->pending_request.transaction_id;
    }
    return mark;
}

}  // namespace

device_wait_limit::device_wait_limit(device* dev)
    : dev_(dev), bound_ms_(answer_bound_ms(dev)), mark_(request_mark(dev)) {}

bool device_wait_limit::passed() {
    // A turn of the wait takes a millisecond or two. A longer one is the program standing still (a
    // frozen or overloaded machine): the link's timers could not run then, and an answer that came
    // meanwhile waits unread. That time is not counted against the request, up to one more bound.
    const long turn_ms = since_turn_.Time();
    since_turn_.Start();
    if (turn_ms > stall_ms && uncounted_ms_ < bound_ms_) {
        uncounted_ms_ += std::min(turn_ms - stall_ms, bound_ms_ - uncounted_ms_);
    }
    const unsigned long now = request_mark(dev_);
    if (now != mark_) {
        mark_ = now;
        since_request_.Start();
        uncounted_ms_ = 0;
        return false;
    }
    return since_request_.Time() - uncounted_ms_ > bound_ms_;
}

bool WaitForDevice(device* dev) {
    if (!dev->is_busy()) {
        return true;
    }
    // Only the request in flight is waited for: what remote clients ask meanwhile goes out after the
    // request that follows this wait.
    remote_request_hold hold(dev);
    wxWindowDisabler disabler;
    device_wait_limit limit(dev);
    while (dev->is_busy()) {
        handle_events_once();
        wxMilliSleep(1);
        if (limit.passed()) {
            return !dev->is_busy();
        }
    }
    return true;
}

request_outcome AnsweredRequest(device* dev, const std::function<void()>& send) {
    // Remote clients' requests wait until this one, and the chain it starts, have their answers.
    remote_request_hold hold(dev);
    if (!WaitForDevice(dev)) {
        return request_outcome::device_busy;
    }
    // The link's answer flag is cleared first: only an answer to this request sets it again.
    dev->answer_ok = false;
    send();
    return WaitForDevice(dev) && dev->answer_ok ? request_outcome::acknowledged
                                                : request_outcome::not_acknowledged;
}

request_outcome AcknowledgedWrite(device* dev, const std::function<void()>& send) {
    return AnsweredRequest(dev, send);
}
