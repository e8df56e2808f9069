// The poll timer (one device per tick) and the wait until no device has a request in flight.
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/utils.h>

#include <climits>
#include <memory>
#include <vector>

#include "devices/device_wait.h"
#include "devices/event_turn.h"
#include "mainwindow/tarnwell_frame.h"
#include "ui/comm_progress.h"

device_list_t g_device_list;
device_list_t::iterator g_poll_cursor = g_device_list.end();
bool g_waiting_for_idle = false;

namespace {

constexpr int default_poll_interval_s = 10;
// The longest interval the settings dialog offers.
constexpr int max_poll_interval_s = 6000;

bool link_usable(device* dev) {
    switch (dev->get_interface()) {
        case IF_COM:
        case IF_TCP_CLIENT:
            return true;
        case IF_TCP_SERVER:
            return dev->get_gateway_name().empty() ? dev->get_gsm_socket() != nullptr
                                                   : dev->gateway != nullptr;
        default:
            return false;
    }
}

}  // namespace

int tarnwellFrame::PollPeriodMs() const {
    if (poll_interval <= 0) {
        return default_poll_interval_s * 1000;
    }
    if (poll_interval > INT_MAX / 1000) {
        return max_poll_interval_s * 1000;
    }
    return poll_interval * 1000;
}

void tarnwellFrame::RestartPollTimer() {
    if (poll_suspend_count == 0 && !shutting_down) {
        poll_timer.Start(PollPeriodMs(), wxTIMER_CONTINUOUS);
    }
}

void tarnwellFrame::SuspendPolling() {
    ++poll_suspend_count;
    poll_timer.Stop();
}

void tarnwellFrame::ResumePolling() {
    if (poll_suspend_count > 0) {
        --poll_suspend_count;
    }
    RestartPollTimer();
}

void tarnwellFrame::OnPollTimer(wxTimerEvent&) {
    if (g_device_list.empty()) {
        return;
    }
    poll_timer.Stop();
    if (g_poll_cursor == g_device_list.end() || ++g_poll_cursor == g_device_list.end()) {
        g_poll_cursor = g_device_list.begin();
    }
    device* dev = g_poll_cursor->get();
    if (dev->get_active() && !dev->is_busy() && link_usable(dev)) {
        if (dev->is_online()) {
            dev->request_autopoll();
        } else {
            dev->request_parameters();
        }
    }
    RestartPollTimer();
}

void tarnwellFrame::WaitForDevicesIdle() {
    if (g_device_list.empty() || g_waiting_for_idle) {
        return;
    }
    g_waiting_for_idle = true;
    comm_progress* progress = new comm_progress(this, -1);
    progress->Show(true);
    {
        // User input stays off for the whole wait (not per turn: re-enabling every window each
        // millisecond would keep a core busy).
        wxWindowDisabler disabler(progress);
        // Each device's request in flight is waited for, not the remote clients' that would follow it:
        // theirs go out after the request that the caller sends next.
        std::vector<std::unique_ptr<remote_request_hold>> holds;
        for (const auto& dev : g_device_list) {
            holds.push_back(std::make_unique<remote_request_hold>(dev.get()));
        }
        for (const auto& dev : g_device_list) {
            // Closing waits for each request in flight at most its answer timeout: a link that never
            // frees its device does not hold the program open. The limit sees every turn, so that it
            // knows which of them stood still.
            device_wait_limit limit(dev.get());
            while (dev->is_busy() && !(limit.passed() && shutting_down)) {
                handle_events_once();
                wxMilliSleep(1);
                NoteRequestsEnded();
            }
            if (shutting_down && dev->is_busy() && !signal_close_.signal.empty()) {
                ReportSignalClose(wxString::Format("stopped waiting for %s %ld ms after the signal",
                                                   dev->get_name(), MsSinceCloseSignal()));
            }
        }
    }
    NoteRequestsEnded();
    progress->Destroy();
    g_waiting_for_idle = false;
}
