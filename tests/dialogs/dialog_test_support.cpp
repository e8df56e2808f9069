#include "dialogs/dialog_test_support.h"

#include <dlfcn.h>
#include <wx/choice.h>

#include <cstdlib>
#include <filesystem>

#include "support/wx_test.h"

namespace dialog_test {

void click(wxWindow* target, long id) {
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(target->FindWindow(id));
    target->GetEventHandler()->ProcessEvent(event);
}

void pick(wxWindow* window, int index) {
    wxChoice* choice = wxDynamicCast(window, wxChoice);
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

namespace {

// Renders the window's widget tree straight into an image, so windows of other tests that share the
// virtual display cannot cover it. The toolkit and cairo are already loaded with wx; their entry points
// are looked up at run time so the tests need no toolkit headers.
bool render_offscreen(wxWindow* window, const std::string& path) {
    using surface_create_fn = void* (*)(int, int, int);
    using create_fn = void* (*)(void*);
    using draw_fn = void (*)(void*, void*);
    using destroy_fn = void (*)(void*);
    using write_png_fn = int (*)(void*, const char*);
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
    void* surface = surface_create(0 /* CAIRO_FORMAT_ARGB32 */, size.x, size.y);
    void* cr = create(surface);
    draw(window->GetHandle(), cr);
    destroy(cr);
    const bool ok = write_png(surface, path.c_str()) == 0;
    surface_destroy(surface);
    return ok;
}

}  // namespace

std::string save_screenshot(wxWindow* window, const std::string& name) {
    window->Show();
    window->Raise();
    quillet_test::run_events_for(400);
    const wxSize size = window->GetSize();
    if (size.x <= 0 || size.y <= 0) {
        return {};
    }
    const std::string folder = std::string(QUILLET_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/" + name + ".png";
    return render_offscreen(window, path) ? path : std::string();
}

TempFolder::TempFolder() {
    char templ[] = "/tmp/quillet-dialogs.XXXXXX";
    const char* made = mkdtemp(templ);
    path_ = made ? made : "";
}

TempFolder::~TempFolder() {
    if (!path_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
}

}  // namespace dialog_test
