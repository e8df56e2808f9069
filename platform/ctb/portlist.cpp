#include "platform/ctb/portlist.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

namespace ctb {
namespace {

SerialPortRoots g_roots;

std::string joined(const std::string& folder, const std::string& leaf) {
    return folder.empty() || folder.back() == '/' ? folder + leaf : folder + "/" + leaf;
}

// The entries of a folder, without "." and ".."; none when it cannot be read.
std::vector<std::string> folder_entries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string leaf(entry->d_name);
        if (leaf != "." && leaf != "..") {
            names.push_back(leaf);
        }
    }
    closedir(dir);
    return names;
}

std::string first_line(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

bool is_rfcomm(const std::string& name) {
    const std::string prefix = "rfcomm";
    return name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
           std::all_of(name.begin() + prefix.size(), name.end(),
                       [](unsigned char c) { return std::isdigit(c) != 0; });
}

// A tty of the kernel's tty class that stands for a serial line. Virtual consoles, ptys and the
// like have no device driver; Bluetooth serial links have none either, but are lines all the same.
bool is_serial_tty(const std::string& name) {
    const std::string entry = joined(g_roots.sys_class_tty, name);
    struct stat st;
    if (stat((entry + "/device/driver").c_str(), &st) == 0) {
        // The 8250 driver registers its legacy ports whether or not a UART is there; type 0 says
        // there is none.
        return first_line(entry + "/type") != "0";
    }
    return is_rfcomm(name);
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

// Where a link directly in the device folder points, as a path; empty when it is no link. A udev
// name links to its tty by a name relative to the folder ("ttyUSB0") or by its full path.
std::string link_target(const std::string& folder, const std::string& leaf) {
    const std::string path = joined(folder, leaf);
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
        return std::string();
    }
    std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<size_t>(length) >= target.size()) {
        return std::string();
    }
    const std::filesystem::path to(std::string(target.data(), static_cast<size_t>(length)));
    return (to.is_absolute() ? to : std::filesystem::path(folder) / to).lexically_normal().string();
}

}  // namespace

const SerialPortRoots& serial_port_roots() {
    return g_roots;
}

void set_serial_port_roots(const SerialPortRoots& roots) {
    g_roots = roots;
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
    // The kernel's names first, then the stable names, each group in natural order.
    std::vector<std::string> names;
    for (const std::string& name : folder_entries(g_roots.sys_class_tty)) {
        if (is_serial_tty(name)) {
            names.push_back(name);
        }
    }
    const std::string by_id = joined(g_roots.dev, "serial/by-id");
    std::vector<std::string> stable = folder_entries(by_id);
    std::sort(names.begin(), names.end(), natural_less);
    std::sort(stable.begin(), stable.end(), natural_less);
    std::vector<std::string> ttys;
    for (const std::string& name : names) {
        const std::string path = joined(g_roots.dev, name);
        if (is_usable_port(path, checkInUse)) {
            result.push_back(path);
            ttys.push_back(std::filesystem::path(path).lexically_normal().string());
        }
    }
    for (const std::string& name : stable) {
        const std::string path = joined(by_id, name);
        if (is_usable_port(path, checkInUse)) {
            result.push_back(path);
        }
    }
    // The names udev rules give ports (/dev/ttyRS485, /dev/modbus0): links to one of the ttys above.
    std::vector<std::string> aliases;
    for (const std::string& name : folder_entries(g_roots.dev)) {
        const std::string target = link_target(g_roots.dev, name);
        const std::string path = joined(g_roots.dev, name);
        if (!target.empty() && std::find(ttys.begin(), ttys.end(), target) != ttys.end() &&
            std::find(result.begin(), result.end(), path) == result.end()) {
            aliases.push_back(name);
        }
    }
    std::sort(aliases.begin(), aliases.end(), natural_less);
    for (const std::string& name : aliases) {
        result.push_back(joined(g_roots.dev, name));
    }
    return !result.empty();
}

}  // namespace ctb
