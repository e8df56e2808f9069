#include "ui/communication_log_ctrl.h"

CommunicationLogCtrl::CommunicationLogCtrl(wxWindow* parent, wxWindowID id, long style, const wxString& name)
    : wxTextCtrl(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, style, wxDefaultValidator,
                 name) {}

void CommunicationLogCtrl::WriteText(const wxString& text) {
    wxTextCtrl::WriteText(text);
    // Checked once the insertion is complete: the buffer must not change inside its own notices.
    if (max_length_ > 0 && GetLastPosition() > max_length_) {
        wxCommandEvent full(wxEVT_TEXT_MAXLEN, GetId());
        full.SetEventObject(this);
        GetEventHandler()->ProcessEvent(full);
    }
}
