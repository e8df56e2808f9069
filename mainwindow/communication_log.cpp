// The communication log: cleared by its "Clear" button and when it reaches its maximum length.
#include <wx/textctrl.h>

#include "mainwindow/tarnwell_frame.h"

void tarnwellFrame::OnClearCommunicationLog(wxCommandEvent&) {
    communication_log->Clear();
}

void tarnwellFrame::OnCommunicationLogFull(wxCommandEvent&) {
    communication_log->Clear();
}
