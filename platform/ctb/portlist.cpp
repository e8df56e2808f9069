#include "platform/ctb/portlist.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace ctb {
namespace {

std::string g_folder = "/dev";

const char* const k_prefixes[] = {"ttyS", "ttyUSB", "ttyACM"};

bool has_port_name(const std::string& entry) {
    for (const char* prefix : k_prefixes) {
        const std::string p(prefix);
        if (entry.size() > p.size() && entry.compare(0, p.size(), p) == 0 &&
            std::all_of(entry.begin() + p.size(), entry.end(),
                        [](unsigned char c) { return std::isdigit(c) != 0; })) {
            return true;
        }
    }
    return false;
}

// A regular file or a dead link of the right name is no port: it must be a terminal device.
bool is_usable_port(const std::string& path, bool open_it) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) {
        return false;
    }
    if (!open_it) {
        return true;
    }
    // Non-blocking, so a modem line without carrier does not hang the dialog that asks.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    termios tio;
    const bool is_tty = tcgetattr(fd, &tio) == 0;
    close(fd);
    return is_tty;
}

}  // namespace

const std::string& serial_port_folder() {
    return g_folder;
}

void set_serial_port_folder(const std::string& folder) {
    g_folder = folder;
}

bool natural_less(const std::string& a, const std::string& b) {
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const bool da = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
        const bool db = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
        if (da && db) {
            size_t ei = i;
            size_t ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) {
                ++ei;
            }
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) {
                ++ej;
            }
            // Compare digit runs by value without converting: skip leading zeros, then length, then text.
            size_t zi = i;
            size_t zj = j;
            while (zi + 1 < ei && a[zi] == '0') {
                ++zi;
            }
            while (zj + 1 < ej && b[zj] == '0') {
                ++zj;
            }
            if (ei - zi != ej - zj) {
                return ei - zi < ej - zj;
            }
            const int cmp = a.compare(zi, ei - zi, b, zj, ej - zj);
            if (cmp != 0) {
                return cmp < 0;
            }
            if (ei - i != ej - j) {
                return ei - i < ej - j;
            }
            i = ei;
            j = ej;
        } else {
            if (a[i] != b[j]) {
                return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
            }
            ++i;
            ++j;
        }
    }
    return a.size() - i < b.size() - j;
}

bool GetAvailablePorts(std::vector<std::string>& result, bool checkInUse) {
    result.clear();
    DIR* dir = opendir(g_folder.c_str());
    if (dir == nullptr) {
        return false;
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        const std::string leaf(entry->d_name);
        if (has_port_name(leaf)) {
            names.push_back(leaf);
        }
    }
    closedir(dir);
    std::sort(names.begin(), names.end(), natural_less);
    const std::string base = g_folder.empty() || g_folder.back() == '/' ? g_folder : g_folder + "/";
    for (const std::string& leaf : names) {
        const std::string path = base + leaf;
        if (is_usable_port(path, checkInUse)) {
            result.push_back(path);
        }
    }
    return !result.empty();
}

}  // namespace ctb
