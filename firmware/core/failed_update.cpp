/*
 * Keeps failed-update records as small "key=value" text files in the data folder, named by a hash
 * of link and bus id, with "_N" appended for further records. Every read goes through read_record,
 * which parses the fields and drops any file whose link, bus id, backup name or time fails the
 * checks. A file that is edited or renamed is therefore not taken for another controller's record.
 * Writes apply the same link and backup checks and refuse a name that is not one of the record's
 * link and bus id. The last two functions classify an EEPROM read against a backup image.
 */
#include "firmware/core/failed_update.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <tuple>

#include "firmware/core/fw_util.h"
#include "firmware/core/hex_image.h"

const char* const legacy_failed_update_file_name = "failed_update.txt";

namespace {

const std::string link_key = "link=";
const std::string bus_id_key = "bus_id=";
const std::string backup_key = "backup=";
const std::string time_key = "failed=";

// Longer than any device path or "host:port" a run uses.
constexpr size_t max_link_length = 1024;

// The records are files of the data folder that anyone with access to it could edit: the backup a
// record names must be a plain file name there, never a path to elsewhere.
bool plain_file_name(const std::string& name) {
    // Rejecting both slash kinds keeps a backup name from reaching another folder on either
    // platform's separator.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

bool printable(const std::string& text) {
    for (const char c : text) {
        // Bytes below 0x20 include CR and LF, so a value that passes cannot split into another
        // record line.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return false;
        }
    }
    return true;
}

bool usable_link(const std::string& link) {
    return !link.empty() && link.size() <= max_link_length && printable(link);
}

// 64-bit FNV-1a: small, and fixed by its definition, unlike std::hash, so a record written by one
// build is found by the next.
uint64_t fnv1a(const std::string& text) {
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

// A decimal bus id as written, with an optional minus sign (a dialog opened without a device has -1).
bool parse_bus_id(const std::string& text, int& value) {
    // Counts only the digits after an optional leading minus: "-" alone and "" give 0 and fail.
    // Six digits at most keep std::stoi from overflowing an int.
    const size_t digits = text.size() - (!text.empty() && text[0] == '-' ? 1 : 0);
    if (digits == 0 || digits > 6) {
        return false;
    }
    for (size_t i = text.size() - digits; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    // The loop above accepted only digits after the sign, so std::stoi takes the whole text and
    // does not throw here.
    value = std::stoi(text);
    return true;
}

// The fields of a record file; a field given twice counts as its last value.
failed_update_record parse(const std::string& text, std::string& bus_id_text) {
    failed_update_record read;
    // Lines are matched by key prefix; lines with no known key are ignored. A line "link=" alone
    // sets an empty link.
    for (const std::string& line : split_lines(text)) {
        if (line.compare(0, link_key.size(), link_key) == 0) {
            read.link = line.substr(link_key.size());
        } else if (line.compare(0, bus_id_key.size(), bus_id_key) == 0) {
            bus_id_text = line.substr(bus_id_key.size());
        } else if (line.compare(0, backup_key.size(), backup_key) == 0) {
            read.backup_file = line.substr(backup_key.size());
        } else if (line.compare(0, time_key.size(), time_key) == 0) {
            read.failed_at = line.substr(time_key.size());
        }
    }
    return read;
}

bool usable_backup_and_time(const failed_update_record& record) {
    // The 64-character cap on the time bounds what a record can put into status texts;
    // write_failed_update does not check the time's length or emptiness.
    return plain_file_name(record.backup_file) && printable(record.backup_file) &&
           !record.failed_at.empty() && record.failed_at.size() <= 64 && printable(record.failed_at);
}

bool remove_file(const std::string& path) {
    // A file that is already gone counts as removed, so clearing a record twice still succeeds.
    return std::remove(path.c_str()) == 0 || errno == ENOENT;
}

constexpr int max_records = 1000;
const std::string record_suffix = ".txt";

// What the names of the records beside the first begin with: its name up to ".txt", then "_".
std::string further_record_stem(const std::string& first) {
    // For "failed_update_<hash>.txt" this gives "failed_update_<hash>_", to which record_name
    // appends "2.txt" and up.
    return first.substr(0, first.size() - record_suffix.size()) + "_";
}

// Which of the names of `link` and `bus_id` `file` is: 1 for failed_update_file_name's, 2 and up for
// those beside it; 0 for a name of no record of theirs.
int record_number(const std::string& file, const std::string& link, int bus_id) {
    const std::string first = failed_update_file_name(link, bus_id);
    if (file == first) {
        return 1;
    }
    const std::string stem = further_record_stem(first);
    // Requiring the name to be longer than stem plus suffix guarantees at least one character
    // between them, so digits[0] below exists.
    if (file.size() <= stem.size() + record_suffix.size() || file.compare(0, stem.size(), stem) != 0 ||
        file.compare(file.size() - record_suffix.size(), record_suffix.size(), record_suffix) != 0) {
        return 0;
    }
    const std::string digits = file.substr(stem.size(), file.size() - stem.size() - record_suffix.size());
    // A leading zero is refused so each number has exactly one name: "<stem>012.txt" gives 0,
    // while "<stem>12.txt" gives 12.
    if (digits.size() > 4 || digits[0] == '0' ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
        return 0;
    }
    const int number = std::stoi(digits);
    return number >= 2 && number <= max_records ? number : 0;
}

std::string record_name(const std::string& link, int bus_id, int number) {
    const std::string first = failed_update_file_name(link, bus_id);
    if (number == 1) {
        return first;
    }
    return further_record_stem(first) + std::to_string(number) + record_suffix;
}

bool read_record(const std::string& folder, const std::string& file, const std::string& link, int bus_id,
                 failed_update_record& record) {
    record = failed_update_record();
    std::string text;
    // The link is checked before the file is read, so a link that could never have been written
    // matches nothing.
    if (!usable_link(link) || !read_text_file(folder + file, text)) {
        return false;
    }
    std::string bus_id_text;
    failed_update_record read = parse(text, bus_id_text);
    // The file name only finds the record; what it holds must name this very link and bus id.
    if (read.link != link || !parse_bus_id(bus_id_text, read.bus_id) || read.bus_id != bus_id ||
        !usable_backup_and_time(read)) {
        return false;
    }
    record = read;
    return true;
}

}  // namespace

std::string failed_update_file_name(const std::string& link, int bus_id) {
    char name[48];
    // The newline between link and bus id keeps pairs such as ("a1", 2) and ("a", 12) from hashing
    // the same text. 34 characters fit the buffer.
    std::snprintf(name, sizeof name, "failed_update_%016llx.txt",
                  static_cast<unsigned long long>(fnv1a(link + "\n" + std::to_string(bus_id))));
    return name;
}

bool failed_update_file_of(const std::string& file, const std::string& link, int bus_id) {
    return record_number(file, link, bus_id) > 0;
}

bool read_failed_update(const std::string& folder, const std::string& link, int bus_id,
                        failed_update_record& record) {
    return read_record(folder, failed_update_file_name(link, bus_id), link, bus_id, record);
}

std::vector<failed_update_file> read_failed_updates(const std::string& folder, const std::string& link,
                                                    int bus_id) {
    std::vector<std::pair<int, failed_update_file>> found;
    if (!usable_link(link)) {
        return {};
    }
    std::error_code error;
    // A directory error, at opening or at any step, ends the scan quietly and returns the records
    // found so far.
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string file = entry->path().filename().string();
        const int number = record_number(file, link, bus_id);
        failed_update_record record;
        // record_number filters by name first, so only candidate names are opened and parsed.
        if (number > 0 && read_record(folder, file, link, bus_id, record)) {
            found.push_back({number, {file, record}});
        }
    }
    // Times are compared as text, which orders them chronologically for fixed-width "YYYY-MM-DD
    // HH:MM:SS". Records with equal times fall back to their name number.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return std::tie(a.second.record.failed_at, a.first) < std::tie(b.second.record.failed_at, b.first);
    });
    std::vector<failed_update_file> records;
    for (auto& f : found) {
        records.push_back(std::move(f.second));
    }
    return records;
}

std::string free_failed_update_file_name(const std::string& folder, const std::string& link, int bus_id) {
    // Numbers are tried in order, so a name freed by clearing an earlier record is reused before
    // higher ones.
    for (int number = 1; number <= max_records; ++number) {
        const std::string name = record_name(link, bus_id, number);
        std::error_code error;
        // A dangling symbolic link still takes the name.
        if (!std::filesystem::exists(std::filesystem::symlink_status(folder + name, error))) {
            return name;
        }
    }
    return std::string();
}

bool write_failed_update(const std::string& folder, const failed_update_record& record,
                         const std::string& file) {
    if (!usable_link(record.link) || !plain_file_name(record.backup_file) || !printable(record.backup_file) ||
        !printable(record.failed_at)) {
        return false;
    }
    const std::string text = link_key + record.link + "\n" + bus_id_key + std::to_string(record.bus_id) +
                             "\n" + backup_key + record.backup_file + "\n" + time_key + record.failed_at +
                             "\n";
    const std::string name = file.empty() ? failed_update_file_name(record.link, record.bus_id) : file;
    // This check also rejects an explicit `file` that names another link's or bus id's record.
    if (!failed_update_file_of(name, record.link, record.bus_id)) {
        return false;
    }
    // The folder and name are joined directly, so `folder` must end in its separator.
    return replace_file_private(folder + name, text) == file_replace::done;
}

bool clear_failed_update(const std::string& folder, const std::string& link, int bus_id,
                         const std::string& file) {
    const std::string name = file.empty() ? failed_update_file_name(link, bus_id) : file;
    return failed_update_file_of(name, link, bus_id) && remove_file(folder + name);
}

bool read_legacy_failed_update(const std::string& folder, failed_update_record& record) {
    record = failed_update_record();
    std::string text;
    if (!read_text_file(folder + legacy_failed_update_file_name, text)) {
        return false;
    }
    std::string bus_id_text;
    failed_update_record read = parse(text, bus_id_text);
    // The legacy file names no link, so whatever link or bus id it contains is discarded and only
    // backup and time are checked.
    read.link.clear();
    read.bus_id = 0;
    if (!usable_backup_and_time(read)) {
        return false;
    }
    record = read;
    return true;
}

bool clear_legacy_failed_update(const std::string& folder) {
    return remove_file(folder + legacy_failed_update_file_name);
}

bool image_blank(const HEXImage& image) {
    if (!image.HasValidRange()) {
        return false;
    }
    // An image without a valid range is not called blank.
    for (uint32_t address = image.GetUsedRangeStart(); address <= image.GetUsedRangeEnd(); ++address) {
        if (image.GetByte(address) != 0xFF) {
            return false;
        }
    }
    return true;
}

eeprom_against_backup compare_with_backup(const HEXImage& read, const HEXImage& backup) {
    // The backup must cover every address of the read range, or the comparison cannot be made at
    // all.
    if (!read.HasValidRange() || backup.GetSize() <= read.GetUsedRangeEnd()) {
        return eeprom_against_backup::other;
    }
    const uint32_t start = read.GetUsedRangeStart();
    const uint32_t end = read.GetUsedRangeEnd();
    uint32_t address = start;
    // Stops at the first differing byte; if none differs up to `end`, the read equals the backup.
    while (address <= end && read.GetByte(address) == backup.GetByte(address)) {
        if (address == end) {
            return eeprom_against_backup::same;
        }
        ++address;
    }
    // An all-0xFF read that differs from the backup is erased rather than partly written.
    if (image_blank(read)) {
        return eeprom_against_backup::erased;
    }
    // From the first byte that differs on, a write-back that stopped left everything erased.
    for (; address <= end; ++address) {
        if (read.GetByte(address) != 0xFF) {
            return eeprom_against_backup::other;
        }
    }
    return eeprom_against_backup::partly_written;
}
