// Pictures of windows for a person to look at, under <build>/screenshots.
#pragma once

#include <string>

class wxWindow;

namespace quillet_test {

// The folder <build>/screenshots, created when missing.
std::string screenshot_folder();

// Renders the window's widget tree straight into a PNG, so windows of other tests that share the
// virtual display cannot cover it.
bool save_window_png(wxWindow* window, const std::string& path);

}  // namespace quillet_test
