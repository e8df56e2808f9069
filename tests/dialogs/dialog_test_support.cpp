/*
 * Drives dialogs in tests by building wx events and handing them straight to an event handler, so
 * the handlers run at once without real input, and saves a shown window as a PNG file.
 */
#include "dialogs/dialog_test_support.h"

#include <wx/choice.h>

#include "support/screenshot.h"
#include "support/wx_test.h"

namespace dialog_test {

void click(wxWindow* target, long id) {
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(target->FindWindow(id));
    target->GetEventHandler()->ProcessEvent(event);
}

void pick(wxWindow* window, int index) {
    wxChoice* choice = wxDynamicCast(window, wxChoice);
    // SetSelection raises no event of its own, so the choice event is built and sent by hand.
    choice->SetSelection(index);
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetEventObject(choice);
    event.SetInt(index);
    choice->GetEventHandler()->ProcessEvent(event);
}

bool char_refused(wxWindow* window, wxChar c) {
    wxKeyEvent event(wxEVT_CHAR);
    event.m_keyCode = c;
    event.m_uniChar = c;
    event.SetEventObject(window);
    // A filter that takes the key does not skip it; one that lets it through does.
    return window->GetEventHandler()->ProcessEvent(event);
}

std::string save_screenshot(wxWindow* window, const std::string& name) {
    window->Show();
    window->Raise();
    // Gives the window 400 ms of events to map and paint before capture; a zero size means it
    // never appeared.
    quillet_test::run_events_for(400);
    const wxSize size = window->GetSize();
    if (size.x <= 0 || size.y <= 0) {
        return {};
    }
    const std::string path = quillet_test::screenshot_folder() + "/" + name + ".png";
    return quillet_test::save_window_png(window, path) ? path : std::string();
}

}  // namespace dialog_test
