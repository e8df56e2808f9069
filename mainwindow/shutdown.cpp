// Shut-down and closing: the close box, "Quit" and SIGTERM all end here.
#include <wx/dialog.h>
#include <wx/textctrl.h>

#include <cstdio>

#include "devices/mysql_link.h"
#include "mainwindow/tarnwell_frame.h"

tarnwellFrame::~tarnwellFrame() {
    shutting_down = true;
    StopServingRemoteClients();
    poll_timer.Stop();
    startup_timer.Stop();
    close_timer.Stop();
    deferred_timer.Stop();
    deferred_events.clear();
    if (mysql_initialised) {
        g_mysql_link.forget();
        mysql_close(&g_mysql);
        mysql_initialised = false;
    }
    // Records stored while the devices finish below go to their CSV files only.
    g_mysql_connection = nullptr;
    // Before start-up there is no settings file of the run, and nothing read that could be saved.
    if (settings_file.IsOk()) {
        SaveSettingsFile(settings_file.GetFullPath());
    }
    // No module can attach to a device while the devices go.
    if (socket_server) {
        socket_server->Notify(false);
        socket_server->Destroy();
        socket_server = nullptr;
    }
    CloseUnidentifiedSockets();
    ClearDeviceList();
    gsm_timer.Stop();
    gsm_links.clear();
}

void tarnwellFrame::StopServingRemoteClients() {
    // Clients that ask again as soon as they have an answer would keep a device busy for good, and
    // every wait with it.
    for (const auto& dev : g_device_list) {
        dev->stop_remote_service();
    }
}

void tarnwellFrame::OnQuit(wxCommandEvent&) {
    // A menu command is a handler itself; the close follows as soon as it has returned.
    StopServingRemoteClients();
    close_pending = true;
    close_timer.StartOnce(1);
}

bool tarnwellFrame::ProcessEvent(wxEvent& event) {
    // Closing and the retry timers are not counted: they are what waits for the others.
    const bool is_timer = event.GetEventType() == wxEVT_TIMER;
    const bool counted =
        event.GetEventType() != wxEVT_CLOSE_WINDOW &&
        !(is_timer && (event.GetId() == close_timer.GetId() || event.GetId() == deferred_timer.GetId()));
    // A menu command reaching the window while one of its handlers still runs (a converter or
    // server connect dispatches events) would start a second operation under the first one, as a
    // wait's disabled input never lets happen: it is dropped.
    if (counted && handler_depth > 0 && event.GetEventType() == wxEVT_MENU) {
        return true;
    }
    // While a converter connection opens, the event loop runs inside the device's send, which holds
    // the device busy until the open is over. A wait for idle devices started from there would wait
    // for that open, which cannot end before the wait does: what may wait is carried out afterwards.
    if (counted && modbus::port_open_running() && MayWaitForDevices(event)) {
        deferred_events.emplace_back(event.Clone());
        if (!deferred_timer.IsRunning()) {
            deferred_timer.StartOnce(deferred_retry_ms);
        }
        return true;
    }
    if (!counted) {
        return wxFrame::ProcessEvent(event);
    }
    ++handler_depth;
    const bool processed = wxFrame::ProcessEvent(event);
    --handler_depth;
    return processed;
}

bool tarnwellFrame::HandlerRunning() const {
    return handler_depth > 0 || g_waiting_for_idle || modbus::port_open_running();
}

bool tarnwellFrame::MayWaitForDevices(const wxEvent& event) const {
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_SOCKET && event.GetId() == ID_GSM_SOCKET) {
        // The identification of a module: its device and those behind it are asked at once.
        const auto& socket_event = static_cast<const wxSocketEvent&>(event);
        const auto link = gsm_links.find(socket_event.GetSocket());
        return socket_event.GetSocketEvent() == wxSOCKET_INPUT && link != gsm_links.end() &&
               !link->second.owner;
    }
    return type == wxEVT_MENU || (type == wxEVT_TIMER && event.GetId() == startup_timer.GetId());
}

void tarnwellFrame::OnDeferredTimer(wxTimerEvent&) {
    if (modbus::port_open_running()) {
        deferred_timer.StartOnce(deferred_retry_ms);
        return;
    }
    // In the order they came; each may defer itself again should it open a port.
    std::vector<std::unique_ptr<wxEvent>> events;
    events.swap(deferred_events);
    for (const auto& event : events) {
        if (IsBeingDeleted()) {
            break;
        }
        ProcessEvent(*event);
    }
}

void tarnwellFrame::OnClose(wxCloseEvent& event) {
    StopServingRemoteClients();
    if (HandlerRunning()) {
        // Deleting the window now would pull it from under the running handler: close afterwards.
        if (event.CanVeto()) {
            event.Veto();
        }
        close_pending = true;
        close_timer.StartOnce(50);
        return;
    }
    event.Skip();  // the frame's default: Destroy, and the destructor shuts down
}

void tarnwellFrame::OnCloseTimer(wxTimerEvent&) {
    if (!close_pending || IsBeingDeleted()) {
        return;
    }
    NoteRequestsEnded();
    if (HandlerRunning()) {
        close_timer.StartOnce(50);
        return;
    }
    close_pending = false;
    Close(true);
}

void tarnwellFrame::CloseWhenIdle(const char* signal_name) {
    if (IsBeingDeleted()) {
        return;
    }
    StopServingRemoteClients();
    if (signal_name && signal_close_.signal.empty()) {
        signal_close_.signal = signal_name;
        signal_close_.asked = std::chrono::steady_clock::now();
        wxString in_flight;
        for (const auto& dev : g_device_list) {
            if (dev->is_busy()) {
                in_flight += (in_flight.empty() ? "" : ", ") + dev->get_name();
            }
        }
        ReportSignalClose(in_flight.empty() ? wxString("closing, no request in flight")
                                            : "closing, requests in flight: " + in_flight);
        NoteRequestsEnded();
    }
    close_pending = true;
    close_timer.StartOnce(1);
}

void tarnwellFrame::ReportSignalClose(const wxString& text) const {
    std::fprintf(stderr, "%s: %s\n", static_cast<const char*>(signal_close_.signal.utf8_str()),
                 static_cast<const char*>(text.utf8_str()));
}

long tarnwellFrame::MsSinceCloseSignal() const {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - signal_close_.asked)
                                 .count());
}

void tarnwellFrame::NoteRequestsEnded() {
    if (signal_close_.signal.empty() || signal_close_.requests_ended) {
        return;
    }
    for (const auto& dev : g_device_list) {
        if (dev->is_busy()) {
            return;
        }
    }
    signal_close_.requests_ended = true;
    ReportSignalClose(wxString::Format("no request in flight %ld ms after the signal", MsSinceCloseSignal()));
}
