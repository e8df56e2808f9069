#include "devices/csv_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

class fd_guard {
  public:
    explicit fd_guard(int fd) : fd_(fd) {}
    ~fd_guard() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    fd_guard(const fd_guard&) = delete;
    fd_guard& operator=(const fd_guard&) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

bool write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

std::string strip_line_end(std::string line) {
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

}  // namespace

std::vector<std::string> read_csv_tail(const std::string& path, size_t max_lines) {
    std::vector<std::string> lines;
    fd_guard fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st;
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return lines;
    }
    // Walk back from the end in blocks until max_lines complete lines lie behind us: whatever comes
    // before them (the header or part of an older line) is not loaded. The blocks are joined once at
    // the end: putting each in front of the tail read so far would copy all of it every time.
    off_t end = st.st_size;
    std::vector<std::string> blocks;  // the newest first
    size_t tail_size = 0;
    const size_t block = 64 * 1024;
    size_t newlines = 0;
    off_t pos = end;
    bool at_start = false;
    bool ends_with_newline = false;
    while (true) {
        const size_t want = static_cast<size_t>(pos >= static_cast<off_t>(block) ? block : pos);
        pos -= static_cast<off_t>(want);
        std::string chunk(want, '\0');
        size_t got = 0;
        while (got < want) {
            const ssize_t n = ::pread(fd.get(), &chunk[got], want - got, pos + static_cast<off_t>(got));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return lines;  // file shrank or cannot be read: load nothing rather than garbage
            }
            got += static_cast<size_t>(n);
        }
        if (blocks.empty() && !chunk.empty()) {
            ends_with_newline = chunk.back() == '\n';
        }
        for (char c : chunk) {
            newlines += (c == '\n');
        }
        tail_size += chunk.size();
        blocks.push_back(std::move(chunk));
        at_start = pos == 0;
        // A line is complete once the newline before it is in the tail.
        const size_t complete_lines = newlines - (ends_with_newline ? 1 : 0);
        // Once the tail could hold max_lines of the longest records, what lies further back is no
        // record of them: a file without line ends (or with huge lines) is never read whole.
        if (at_start || complete_lines >= max_lines || tail_size / csv_max_line_bytes >= max_lines) {
            break;
        }
    }
    std::string tail;
    tail.reserve(tail_size);
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
        tail += *it;
    }
    blocks.clear();

    // Split the tail into lines; the first piece is partial unless we reached the start of the file.
    std::vector<std::string> all;
    size_t start = 0;
    while (start < tail.size()) {
        const size_t nl = tail.find('\n', start);
        if (nl == std::string::npos) {
            all.push_back(strip_line_end(tail.substr(start)));
            break;
        }
        all.push_back(strip_line_end(tail.substr(start, nl - start)));
        start = nl + 1;
    }
    size_t first = 1;  // the file's header, or a partial line
    if (all.size() > first + max_lines) {
        first = all.size() - max_lines;
    }
    for (size_t i = first; i < all.size(); ++i) {
        lines.push_back(std::move(all[i]));
    }
    return lines;
}

bool append_csv_line(const std::string& path, const std::string& header, const std::string& line,
                     std::string* error) {
    auto fail = [&](const char* what) {
        if (error) {
            *error = std::string(what) + ": " + std::strerror(errno);
        }
        return false;
    };
    fd_guard fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    if (fd.get() < 0) {
        return fail("cannot open");
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) {
        return fail("cannot examine");
    }
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return fail("not a regular file");
    }
    std::string out;
    out.reserve(header.size() + line.size() + 6);
    if (st.st_size == 0) {
        out += header;
        out += "\r\n";
    } else {
        // The last byte tells whether the file ends with a line end; read it through a separate
        // descriptor, since the append one is write-only.
        fd_guard rd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        char last = '\n';
        if (rd.get() >= 0 && ::pread(rd.get(), &last, 1, st.st_size - 1) == 1 && last != '\n') {
            out += "\r\n";
        }
    }
    out += line;
    out += "\r\n";
    if (!write_all(fd.get(), out.data(), out.size())) {
        return fail("cannot write");
    }
    if (::close(fd.release()) != 0) {
        return fail("cannot close");
    }
    return true;
}
