// Shut-down and closing: the close box, "Quit" and SIGTERM all end here.
#include <wx/dialog.h>
#include <wx/textctrl.h>

#include "devices/mysql_link.h"
#include "mainwindow/tarnwell_frame.h"

tarnwellFrame::~tarnwellFrame() {
    shutting_down = true;
    StopServingRemoteClients();
    poll_timer.Stop();
    startup_timer.Stop();
    close_timer.Stop();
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
    // Closing and its retry timer are not counted: they are what waits for the others.
    const bool counted = event.GetEventType() != wxEVT_CLOSE_WINDOW &&
                         !(event.GetEventType() == wxEVT_TIMER && event.GetId() == close_timer.GetId());
    // A menu command reaching the window while one of its handlers still runs (a converter or
    // server connect dispatches events) would start a second operation under the first one, as a
    // wait's disabled input never lets happen: it is dropped.
    if (counted && handler_depth > 0 && event.GetEventType() == wxEVT_MENU) {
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
    return handler_depth > 0 || g_waiting_for_idle;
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
    if (HandlerRunning()) {
        close_timer.StartOnce(50);
        return;
    }
    close_pending = false;
    Close(true);
}

void tarnwellFrame::CloseWhenIdle() {
    if (IsBeingDeleted()) {
        return;
    }
    StopServingRemoteClients();
    close_pending = true;
    close_timer.StartOnce(1);
}
