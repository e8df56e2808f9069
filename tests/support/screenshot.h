// Pictures of windows for a person to look at, under <build>/screenshots, and checks that a picture
// really shows its window: a page that was never drawn, or drawn without its texts, looks different.
#pragma once

#include <gtest/gtest.h>
#include <wx/gdicmn.h>
#include <wx/image.h>

#include <string>

class wxWindow;

namespace quillet_test {

// The folder <build>/screenshots, created when missing.
std::string screenshot_folder();

// Renders the window's widget tree straight into a PNG, so windows of other tests that share the
// virtual display cannot cover it.
bool save_window_png(wxWindow* window, const std::string& path);

// The picture in a saved file; not IsOk() when it cannot be read.
wxImage load_picture(const std::string& path);

// Distinct colours inside `area` of the picture (clipped to it), counted up to `limit`.
size_t colours_in(const wxImage& picture, const wxRect& area, size_t limit = 16);

// Share (0 to 1) of the pixels of `area` that differ between two pictures of the same size.
double share_differing(const wxImage& a, const wxImage& b, const wxRect& area);

// Where `child` stands in a picture of `top` saved by save_window_png.
wxRect area_in(wxWindow* child, wxWindow* top);

// The picture is as large as `top`, and every control of `top` shown on screen that has something
// to show shows it: a button, a static text with a label, a text field with a value (inside its
// border), a choice with a selection, a tree with items. Each such place has more than one colour.
::testing::AssertionResult shows_its_controls(const wxImage& picture, wxWindow* top);

// save_window_png, then shows_its_controls on what was saved.
::testing::AssertionResult saved_showing_its_controls(wxWindow* window, const std::string& path);

}  // namespace quillet_test
