// The communication log: cleared by its "Clear" button and when it reaches its maximum length.
#include <wx/textctrl.h>

#include "mainwindow/tarnwell_frame.h"

void tarnwellFrame::OnClearCommunicationLog(wxCommandEvent&) {
    communication_log->Clear();
}

void tarnwellFrame::OnCommunicationLogFull(wxCommandEvent&) {
    communication_log->Clear();
}

void tarnwellFrame::OnCommunicationLogText(wxCommandEvent& event) {
    // GTK's multi-line control has no maximum length of its own: text beyond it empties the log, as
    // the control's maximum-length notice does where it exists.
    if (communication_log && communication_log->GetLastPosition() > communication_log_max_length) {
        wxCommandEvent full(wxEVT_TEXT_MAXLEN, ID_TEXTCTRL5);
        full.SetEventObject(communication_log);
        OnCommunicationLogFull(full);
    }
    event.Skip();
}
