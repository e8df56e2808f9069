/*
 * Builds a single-text notice window: one green 20-point label in a horizontal sizer. The window
 * is sized to the text and centred on its parent.
 */
#include "ui/comm_progress.h"

#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

const long comm_progress::ID_STATICTEXT1 = wxNewId();

wxBEGIN_EVENT_TABLE(comm_progress, wxFrame) wxEND_EVENT_TABLE()

    comm_progress::comm_progress(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&) {
    // The style is wxSTAY_ON_TOP alone, so the window has no caption, no border controls and no
    // close box.
    Create(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSTAY_ON_TOP, "id");
    wxBoxSizer* sizer = new wxBoxSizer(wxHORIZONTAL);
    message = new wxStaticText(this, ID_STATICTEXT1, _("Communication, please wait..."), wxDefaultPosition,
                               wxDefaultSize, 0, "ID_STATICTEXT1");
    message->SetForegroundColour(wxColour(0, 255, 0));
    message->SetFont(wxFont(20, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, "Tahoma",
                            wxFONTENCODING_DEFAULT));
    sizer->Add(message, 1, wxALL | wxEXPAND, 5);
    SetSizer(sizer);
    // Fit sizes the frame to the text, SetSizeHints makes that size its minimum, and centring
    // comes last so it uses the final size.
    sizer->Fit(this);
    sizer->SetSizeHints(this);
    Center();
}

comm_progress::~comm_progress() {}
