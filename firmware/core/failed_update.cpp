#include "firmware/core/failed_update.h"

#include <cerrno>
#include <cstdio>

#include "firmware/core/fw_util.h"
#include "firmware/core/hex_image.h"

const char* const failed_update_file_name = "failed_update.txt";

namespace {

const std::string backup_key = "backup=";
const std::string time_key = "failed=";

// The record is a file of the data folder that anyone with access to it could edit: the backup
// it names must be a plain file name there, never a path to elsewhere.
bool plain_file_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

bool printable(const std::string& text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool read_failed_update(const std::string& folder, failed_update_record& record) {
    record = failed_update_record();
    std::string text;
    if (!read_text_file(folder + failed_update_file_name, text)) {
        return false;
    }
    failed_update_record read;
    for (const std::string& line : split_lines(text)) {
        if (line.compare(0, backup_key.size(), backup_key) == 0) {
            read.backup_file = line.substr(backup_key.size());
        } else if (line.compare(0, time_key.size(), time_key) == 0) {
            read.failed_at = line.substr(time_key.size());
        }
    }
    if (!plain_file_name(read.backup_file) || !printable(read.backup_file) || read.failed_at.empty() ||
        read.failed_at.size() > 64 || !printable(read.failed_at)) {
        return false;
    }
    record = read;
    return true;
}

bool write_failed_update(const std::string& folder, const failed_update_record& record) {
    if (!plain_file_name(record.backup_file)) {
        return false;
    }
    const std::string text = backup_key + record.backup_file + "\n" + time_key + record.failed_at + "\n";
    return replace_file_private(folder + failed_update_file_name, text) == file_replace::done;
}

bool clear_failed_update(const std::string& folder) {
    const std::string path = folder + failed_update_file_name;
    return std::remove(path.c_str()) == 0 || errno == ENOENT;
}

bool image_blank(const HEXImage& image) {
    if (!image.HasValidRange()) {
        return false;
    }
    for (uint32_t address = image.GetUsedRangeStart(); address <= image.GetUsedRangeEnd(); ++address) {
        if (image.GetByte(address) != 0xFF) {
            return false;
        }
    }
    return true;
}
