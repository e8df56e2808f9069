// Helpers shared by the dialog tests: driving controls by id and saving screenshots.
#pragma once

#include <wx/event.h>
#include <wx/testing.h>
#include <wx/window.h>

#include <functional>
#include <string>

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

// Answers the modal run of a dialog of type T by running `action` on it; its result is what ShowModal
// returns.
template <class T>
class ExpectModalDo : public wxExpectModalBase<T, ExpectModalDo<T>> {
  public:
    explicit ExpectModalDo(std::function<int(T*)> action) : action_(std::move(action)) {}

  protected:
    int OnInvoked(T* dialog) const override { return action_(dialog); }

  private:
    std::function<int(T*)> action_;
};

// A folder of its own under /tmp, removed with the object.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace dialog_test
