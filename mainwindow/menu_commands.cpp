// Menu commands on the selected device and on the whole tool.
#include <wx/filename.h>
#include <wx/stdpaths.h>

#include "mainwindow/tarnwell_frame.h"
#include "ui/about_dialog.h"

// Not built yet: the settings dialog, the polling flag, user and output commands, the parameter
// dialogs and the firmware update.
void tarnwellFrame::OnSettings(wxCommandEvent&) {}

void tarnwellFrame::OnAutoPollStatus(wxCommandEvent&) {}

void tarnwellFrame::OnSendUserCommand(wxCommandEvent&) {}

void tarnwellFrame::OnOutputCommand(wxCommandEvent&) {}

void tarnwellFrame::OnDeviceParameter(wxCommandEvent&) {}

void tarnwellFrame::OnFirmwareUpdate(wxCommandEvent&) {}

void tarnwellFrame::OnAbout(wxCommandEvent&) {
    ShowQuilletAbout(this);
}

void tarnwellFrame::OnNotebookPageChanged(wxNotebookEvent&) {}

wxString GetExeDirectory() {
    return wxFileName(wxStandardPaths::Get().GetExecutablePath())
        .GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR);
}
