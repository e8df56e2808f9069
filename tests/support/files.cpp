/*
 * Small file helpers: whole-file binary reads and writes, a substring counter and a temporary
 * folder owned by an object.
 */
#include "support/files.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace quillet_test {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_file(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    // Searching again from at + 1 counts overlaps, so "aa" is found twice in "aaa". An empty part
    // is found at every position, giving size + 1.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

temp_folder::temp_folder(const std::string& name) {
    std::string templ = "/tmp/quillet-" + name + ".XXXXXX";
    std::vector<char> buffer(templ.begin(), templ.end());
    buffer.push_back('\0');
    // mkdtemp replaces the XXXXXX in place, so it needs this writable, null-terminated copy; on
    // failure path_ stays empty.
    if (::mkdtemp(buffer.data())) {
        path_ = buffer.data();
    }
}

temp_folder::~temp_folder() {
    if (!path_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
}

}  // namespace quillet_test
