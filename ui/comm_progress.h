// The notice shown while the program waits for its devices: large green text, always on top.
#pragma once

#include <wx/frame.h>

class wxStaticText;

// The caller creates it with new (its own window as parent), shows it, runs its wait loop with yields
// so it gets painted, then calls Destroy. It has no buttons and never closes itself.
class comm_progress : public wxFrame {
  public:
    // The position and size are accepted and not used: the window fits its text and centres on its parent.
    comm_progress(wxWindow* parent, wxWindowID id = -1, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize);
    ~comm_progress() override;

    static const long ID_STATICTEXT1;

    wxStaticText* message = nullptr;

  private:
    wxDECLARE_EVENT_TABLE();
};
