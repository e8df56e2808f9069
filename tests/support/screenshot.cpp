/*
 * Saves a window as a PNG by having the toolkit draw it into a cairo image, reads such pictures
 * back, and measures them by counting distinct colours in an area or the share of pixels that
 * differ between two pictures. saved_showing_its_controls chains the steps: save_window_png writes
 * the file, load_picture reads it, and shows_its_controls walks every shown child, using
 * place_to_look to find where the child draws its content and colours_in to see whether that place
 * has more than one colour. area_in maps screen positions into the picture of the top window.
 */
#include "support/screenshot.h"

#include <dlfcn.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/window.h>

#include <filesystem>
#include <set>

namespace quillet_test {

std::string screenshot_folder() {
    // create_directories does nothing when the folder exists and throws
    // std::filesystem::filesystem_error when it cannot be made.
    const std::string folder = std::string(QUILLET_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(folder);
    return folder;
}

// The toolkit and cairo are already loaded with wx; their entry points are looked up at run time so
// the tests need no toolkit headers.
bool save_window_png(wxWindow* window, const std::string& path) {
    using surface_create_fn = void* (*)(int, int, int);
    using create_fn = void* (*)(void*);
    using draw_fn = void (*)(void*, void*);
    using destroy_fn = void (*)(void*);
    using write_png_fn = int (*)(void*, const char*);
    // RTLD_DEFAULT searches every library already loaded into the process; any name not found
    // leaves a null pointer, and the function then returns false without drawing.
    const auto surface_create =
        reinterpret_cast<surface_create_fn>(dlsym(RTLD_DEFAULT, "cairo_image_surface_create"));
    const auto create = reinterpret_cast<create_fn>(dlsym(RTLD_DEFAULT, "cairo_create"));
    const auto draw = reinterpret_cast<draw_fn>(dlsym(RTLD_DEFAULT, "gtk_widget_draw"));
    const auto destroy = reinterpret_cast<destroy_fn>(dlsym(RTLD_DEFAULT, "cairo_destroy"));
    const auto surface_destroy = reinterpret_cast<destroy_fn>(dlsym(RTLD_DEFAULT, "cairo_surface_destroy"));
    const auto write_png = reinterpret_cast<write_png_fn>(dlsym(RTLD_DEFAULT, "cairo_surface_write_to_png"));
    if (!surface_create || !create || !draw || !destroy || !surface_destroy || !write_png) {
        return false;
    }
    const wxSize size = window->GetSize();
    // The surface takes the window's full size, so the saved picture matches top->GetSize() as
    // shows_its_controls requires.
    void* surface = surface_create(0 /* CAIRO_FORMAT_ARGB32 */, size.x, size.y);
    void* cr = create(surface);
    draw(window->GetHandle(), cr);
    // The drawing context is released before the write; the surface is released last, whatever the
    // write returned.
    destroy(cr);
    // cairo reports success as status 0; any other status makes the result false.
    const bool ok = write_png(surface, path.c_str()) == 0;
    surface_destroy(surface);
    return ok;
}

wxImage load_picture(const std::string& path) {
    // The PNG handler is added only once per process; an unreadable file makes LoadFile fail and
    // leaves the image not IsOk().
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) {
        wxImage::AddHandler(new wxPNGHandler);
    }
    wxImage picture;
    picture.LoadFile(path, wxBITMAP_TYPE_PNG);
    return picture;
}

size_t colours_in(const wxImage& picture, const wxRect& area, size_t limit) {
    // Clipping keeps every pixel read inside the picture; an area wholly outside gives an empty
    // rectangle and a count of 0.
    const wxRect inside = area.Intersect(wxRect(0, 0, picture.GetWidth(), picture.GetHeight()));
    std::set<unsigned long> seen;
    // GetBottom() and GetRight() are the last row and column, so +1 makes the bounds exclusive;
    // both loops stop once `limit` colours are seen, e.g. with limit 2 a white field with black
    // text stops at its first black pixel.
    for (int y = inside.y; y < inside.GetBottom() + 1 && seen.size() < limit; ++y) {
        for (int x = inside.x; x < inside.GetRight() + 1 && seen.size() < limit; ++x) {
            // Each pixel becomes one 24-bit key with red in the high byte, so (255,255,255) and
            // (255,255,254) count as two colours.
            seen.insert(static_cast<unsigned long>(picture.GetRed(x, y)) << 16 | picture.GetGreen(x, y) << 8 |
                        picture.GetBlue(x, y));
        }
    }
    return seen.size();
}

double share_differing(const wxImage& a, const wxImage& b, const wxRect& area) {
    if (a.GetSize() != b.GetSize()) {
        return 1.0;
    }
    const wxRect inside = area.Intersect(wxRect(0, 0, a.GetWidth(), a.GetHeight()));
    long differing = 0;
    long all = 0;
    for (int y = inside.y; y < inside.GetBottom() + 1; ++y) {
        for (int x = inside.x; x < inside.GetRight() + 1; ++x) {
            ++all;
            // The comparison adds 0 or 1 per pixel; e.g. 5 differing pixels in a 10x20 area give
            // 5/200 = 0.025.
            differing += a.GetRed(x, y) != b.GetRed(x, y) || a.GetGreen(x, y) != b.GetGreen(x, y) ||
                         a.GetBlue(x, y) != b.GetBlue(x, y);
        }
    }
    // An area outside the pictures counts no pixels and yields 0.0 instead of dividing by zero.
    return all ? static_cast<double>(differing) / all : 0.0;
}

wxRect area_in(wxWindow* child, wxWindow* top) {
    // E.g. a child at screen 310,240 inside a top window at 300,200 stands at 10,40 in the
    // picture.
    return wxRect(child->GetScreenPosition() - top->GetScreenPosition(), child->GetSize());
}

namespace {

// The part of `w` not hidden by the windows around it (a scrolled page shows part of its rows).
wxRect visible_area(wxWindow* w, wxWindow* top) {
    // This non-const Intersect narrows `area` in place, one ancestor at a time, stopping before
    // `top`.
    wxRect area = area_in(w, top);
    for (wxWindow* p = w->GetParent(); p && p != top; p = p->GetParent()) {
        area.Intersect(area_in(p, top));
    }
    return area;
}

// The part of a control that shows its text or items, and whether it has any to show.
bool place_to_look(wxWindow* w, wxWindow* top, wxRect& place) {
    // `place` is set before any return, so the caller always gets the control's whole rectangle.
    place = area_in(w, top);
    if (visible_area(w, top) != place) {
        return false;  // partly hidden: what shows of it may be plain
    }
    if (wxButton* button = dynamic_cast<wxButton*>(w)) {
        return !button->GetLabel().empty();
    }
    if (wxStaticText* text = dynamic_cast<wxStaticText*>(w)) {
        return !text->GetLabel().Strip(wxString::both).empty();
    }
    if (wxTextCtrl* text = dynamic_cast<wxTextCtrl*>(w)) {
        // Deflating leaves out the frame around a text field or choice (5 pixels, 3 for a tree),
        // which has colours of its own even with no text.
        place.Deflate(5);
        return !text->GetValue().Strip(wxString::both).empty();
    }
    if (wxChoice* choice = dynamic_cast<wxChoice*>(w)) {
        place.Deflate(5);
        return choice->GetSelection() != wxNOT_FOUND && !choice->GetStringSelection().empty();
    }
    if (wxTreeCtrl* tree = dynamic_cast<wxTreeCtrl*>(w)) {
        place.Deflate(3);
        return tree->GetCount() > 0;
    }
    // Other kinds of control are not checked themselves, but check_tree still descends into their
    // children.
    return false;
}

void check_tree(const wxImage& picture, wxWindow* window, wxWindow* top, wxString& faults) {
    for (wxWindow* child : window->GetChildren()) {
        // A hidden child is skipped together with all its descendants.
        if (!child->IsShownOnScreen()) {
            continue;
        }
        wxRect place;
        // A limit of 2 suffices: a plain place counts 1, and the count reaches 2 at the first
        // second colour.
        if (place_to_look(child, top, place) && place.width > 0 && place.height > 0 &&
            colours_in(picture, place, 2) < 2) {
            faults += wxString::Format("%s \"%s\" at %d,%d %dx%d shows one colour; ",
                                       child->GetClassInfo()->GetClassName(), child->GetName(), place.x,
                                       place.y, place.width, place.height);
        }
        check_tree(picture, child, top, faults);
    }
}

}  // namespace

::testing::AssertionResult shows_its_controls(const wxImage& picture, wxWindow* top) {
    if (!picture.IsOk()) {
        return ::testing::AssertionFailure() << "no picture";
    }
    if (picture.GetSize() != top->GetSize()) {
        return ::testing::AssertionFailure()
               << "picture of " << picture.GetWidth() << "x" << picture.GetHeight() << " for a window of "
               << top->GetSize().x << "x" << top->GetSize().y;
    }
    wxString faults;
    // Every failing control is added to `faults`, so one run reports all of them.
    check_tree(picture, top, top, faults);
    if (!faults.empty()) {
        return ::testing::AssertionFailure() << faults.utf8_str();
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult saved_showing_its_controls(wxWindow* window, const std::string& path) {
    if (!save_window_png(window, path)) {
        return ::testing::AssertionFailure() << "cannot save " << path;
    }
    return shows_its_controls(load_picture(path), window);
}

}  // namespace quillet_test
