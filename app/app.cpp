#include "app/app.h"

#include <wx/frame.h>
#include <wx/image.h>

bool tarnwellApp::OnInit() {
    wxInitAllImageHandlers();
    // The main window arrives with the main-window work; until then an empty frame with its title.
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "Orvex Modbus Quillet - Rev. 1.0.7.0");
    frame->Show();
    SetTopWindow(frame);
    return true;
}
