/*
 * Reads the /proc/self/exe link, doubling the buffer until the path fits, and keeps the path up to
 * its last slash.
 */
#include "platform/program_folder.h"

#include <unistd.h>

#include <vector>

wxString program_folder() {
    std::vector<char> path(4096);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0) {
            return wxString();
        }
        // A full buffer may hold a cut-off path, since readlink does not report truncation.
        if (static_cast<size_t>(length) < path.size()) {
            const wxString full(path.data(), wxConvFile, static_cast<size_t>(length));
            const int slash = full.Find('/', true);
            return slash == wxNOT_FOUND ? wxString() : full.Left(static_cast<size_t>(slash) + 1);
        }
        path.resize(path.size() * 2);  // cut off: try again with more room
    }
}
