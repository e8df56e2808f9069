// Helpers shared by the dialog tests: driving controls by id and saving screenshots.
#pragma once

#include <wx/event.h>
#include <wx/window.h>

#include <string>

#include "support/expect_modal.h"
#include "support/files.h"

namespace dialog_test {

// Sends a button click with the given id to `target` as if the button had been pressed.
void click(wxWindow* target, long id);

// Selects `index` in a choice and sends the choice event the user's pick would raise.
void pick(wxWindow* choice, int index);

// Sends a typed character to a window; true when a filter swallowed it.
bool char_refused(wxWindow* window, wxChar c);

// Shows `window` (non-modally), lets it settle and saves its client area as <build>/screenshots/<name>.png.
// Returns the saved path, empty on failure.
std::string save_screenshot(wxWindow* window, const std::string& name);

using quillet_test::ExpectModalDo;

// A folder of its own under /tmp, removed with the object.
class TempFolder : public quillet_test::temp_folder {
  public:
    TempFolder() : temp_folder("dialogs") {}
};

}  // namespace dialog_test
