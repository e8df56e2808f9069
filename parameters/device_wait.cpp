#include "parameters/device_wait.h"

#include <wx/stopwatch.h>
#include <wx/utils.h>
#include <wx/window.h>

#include "link/device.h"
#include "link/link_types.h"
#include "ui/event_turn.h"

namespace {

// Room beyond the answer timeout for the last receive poll and the answer's handling.
constexpr long answer_margin_ms = 1000;

long answer_bound_ms(device* dev) {
    return dev->answer_timeout_ms() + answer_margin_ms;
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

bool WaitForDevice(device* dev) {
    if (!dev->is_busy()) {
        return true;
    }
    wxWindowDisabler disabler;
    const long bound = answer_bound_ms(dev);
    unsigned long mark = request_mark(dev);
    wxStopWatch since_request;
    while (dev->is_busy()) {
        handle_events_once();
        wxMilliSleep(1);
        const unsigned long now = request_mark(dev);
        if (now != mark) {
            mark = now;
            since_request.Start();
        } else if (since_request.Time() > bound) {
            return !dev->is_busy();
        }
    }
    return true;
}

bool WaitForAcknowledge(device* dev) {
    return WaitForDevice(dev) && dev->answer_ok;
}
