#include "support/screenshot.h"

#include <dlfcn.h>
#include <wx/window.h>

#include <filesystem>

namespace quillet_test {

std::string screenshot_folder() {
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

}  // namespace quillet_test
