/*
 * Runs one turn of the active event loop for a waiting caller, and does nothing when no loop is
 * active.
 */
#include "devices/event_turn.h"

#include <wx/app.h>
#include <wx/evtloop.h>

void handle_events_once() {
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (!loop) {
        return;
    }
    if (!loop->IsYielding()) {
        loop->YieldFor(wxEVT_CATEGORY_ALL);
    } else {
        loop->DispatchTimeout(0);
        if (wxTheApp) {
            wxTheApp->ProcessPendingEvents();
        }
    }
}
