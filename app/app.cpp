/*
 * Builds and shows the main window with the stored options, and watches the close signals until
 * the program exits.
 */
#include "app/app.h"

#include <wx/image.h>

#include "app/close_signals.h"
#include "mainwindow/tarnwell_frame.h"

bool tarnwellApp::OnInit() {
    wxInitAllImageHandlers();
    tarnwellFrame* frame = new tarnwellFrame(nullptr, -1, options_);
    frame->Show();
    SetTopWindow(frame);
    watch_close_signals(frame);
    return true;
}

int tarnwellApp::OnExit() {
    unwatch_close_signals();
    return wxApp::OnExit();
}
