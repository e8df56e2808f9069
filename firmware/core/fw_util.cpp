/*
 * Stateless helpers for the firmware-update code: hexadecimal and radix conversion, reading and
 * writing whole files, splitting lines and PATH, and replacing a file's content. Failures are
 * reported through fw_message and the return value. replace_file_private writes a temporary file
 * beside the target, forces it to disk and renames it over the target, so the name always points
 * at either the old content or the complete new content.
 */
#include "firmware/core/fw_util.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "firmware/core/fw_report.h"

bool FileExists(const std::string& path) {
    // Opening the file for reading is the whole test, so a file that exists but cannot be read
    // counts as missing.
    std::ifstream file(path, std::ios::binary);
    return file.is_open();
}

uint32_t HexStringToInt(const std::string& text, bool* ok) {
    bool valid = true;
    if (text.empty()) {
        fw_message("Cannot convert zero-length hex-string to number!");
        valid = false;
    } else if (text.size() > 8) {
        fw_message("Hex conversion overflow! Too many hex digits in string.");
        valid = false;
    }
    // For "1A" the loop gives 1*16+10 = 26. For the nine digits "123456789", the leading 1 is
    // shifted out and 0x23456789 remains.
    uint32_t result = 0;
    bool bad_digit = false;
    // The loop visits every character even after a bad one, so each bad digit shows its own
    // message. A bad character adds nothing to the value.
    for (const char c : text) {
        uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<uint32_t>(c - 'A' + 10);
        } else {
            fw_message("Invalid hex digit found!");
            bad_digit = true;
            continue;
        }
        result = result * 16 + digit;  // kept to 32 bits: the last 8 digits remain
    }
    if (bad_digit) {
        valid = false;
        result = 0;
    }
    if (ok) {
        *ok = valid;
    }
    return result;
}

std::string IntToString(int32_t value, int radix) {
    if (radix < 2 || radix > 36) {
        return "";
    }
    const bool negative = radix == 10 && value < 0;
    // Negating in unsigned arithmetic gives the magnitude without overflow, even for INT32_MIN,
    // whose magnitude 2147483648 has no int32_t form.
    uint32_t rest = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    std::string digits;
    // The do-while always emits at least one digit, so 0 gives "0". Division yields the lowest
    // digit first, so each digit is inserted at the front: 26 in radix 16 gives "a", then "1a".
    do {
        const uint32_t d = rest % static_cast<uint32_t>(radix);
        digits.insert(digits.begin(), static_cast<char>(d < 10 ? '0' + d : 'a' + (d - 10)));
        rest /= static_cast<uint32_t>(radix);
    } while (rest != 0);
    return negative ? "-" + digits : digits;
}

bool SaveStringToFile(const std::string& text, const std::string& path) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file.is_open()) {
        fw_message("Error opening HEX file for output!");
        return false;
    }
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes the buffer, so checking fail() after close also catches a write that only
    // fails on flush.
    file.close();
    return !file.fail();
}

file_replace replace_file_private(const std::string& path, const std::string& content) {
    const std::string temp = path + ".tmp";
    // A leftover of an earlier attempt would keep its own mode: the temporary file is always new.
    ::unlink(temp.c_str());
    // O_EXCL makes the open fail instead of reusing a file that appeared after the unlink. Mode
    // 0600 applies because the file is always newly created.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return file_replace::cannot_create;
    }
    bool ok = true;
    size_t done = 0;
    while (ok && done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        // A write interrupted by a signal is retried. A short write advances done, and the loop
        // writes the rest.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A return of 0 counts as failure, so a write that makes no progress cannot loop forever.
        ok = n > 0;
        done += ok ? static_cast<size_t>(n) : 0;
    }
    ok = ok && ::fsync(fd) == 0;
    // close is evaluated before ok, so the descriptor is closed on every path, including after a
    // failed write or fsync.
    ok = ::close(fd) == 0 && ok;
    ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        // The target has not been touched at this point; only the temporary file is removed.
        std::remove(temp.c_str());
        return file_replace::incomplete;
    }
    // The rename itself is on disk once the folder is.
    const size_t slash = path.find_last_of('/');
    // For "dir/fw.hex" the folder is "dir/"; for a bare "fw.hex" it is ".".
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return file_replace::done;
}

void SplitPathVariable(std::vector<std::string>& parts) {
    const char* value = std::getenv("PATH");
    if (!value || !*value) {
        return;
    }
    const std::string path(value);
    size_t start = 0;
    for (;;) {
        // For "a;;b;" the parts are "a", "", "b" and a final "".
        const size_t end = path.find(';', start);
        if (end == std::string::npos) {
            parts.push_back(path.substr(start));
            return;
        }
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
}

bool read_text_file(const std::string& path, std::string& text) {
    text.clear();
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    // Reaching the end of the file is expected here, so only bad() counts as a read error.
    return !file.bad();
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string current;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(current);
            current.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            current += c;
        }
    }
    // A text ending in a line end leaves current empty, so "a\n" gives just "a", while "a\n\n"
    // gives "a" and "".
    if (!current.empty()) {
        lines.push_back(current);
    }
    return lines;
}
