// The records a firmware update leaves in the data folder when it fails after the chip erase (one
// is written just before the erase, so a run that never ends leaves it too): the erase cleared the
// controller's EEPROM, and the record names the backup file that holds it and when the update
// failed. Records are kept per link (a serial port as chosen, or "host:port") and bus id: the
// bootloader answers without any identity, so the link and bus id are all that tells controllers
// apart. A later run on the same link and bus id offers that backup instead of what it reads; a
// finished update that wrote it back removes the record. A run that goes ahead while a record of its
// link and bus id stands (the user kept what was read) puts its own beside it, never over it: that
// record is the only pointer to another controller's settings.
#pragma once

#include <string>
#include <vector>

class HEXImage;

struct failed_update_record {
    std::string link;  // the serial port or "host:port"; empty in the single record of an earlier version
    int bus_id = 0;
    std::string backup_file;  // a file name in the data folder, without a folder part
    std::string failed_at;    // local time, "YYYY-MM-DD HH:MM:SS"
};

// A record as it lies in the data folder: under the name of the file it was read from.
struct failed_update_file {
    std::string name;
    failed_update_record record;
};

// The record's file name for a link and bus id: "failed_update_" and 16 hexadecimal digits of a
// fixed hash of both. The link never becomes part of a path, and the name stays the same across
// versions of the program.
std::string failed_update_file_name(const std::string& link, int bus_id);

// True when `file` is a name for a record of `link` and `bus_id`: the one above, or one of those
// beside it, named alike with "_2", "_3", ... before ".txt". The first record keeps the name above,
// so that a record an earlier version wrote still counts.
bool failed_update_file_of(const std::string& file, const std::string& link, int bus_id);

// Reads the record of `link` and `bus_id` from `folder` (ending in its separator) under the name
// failed_update_file_name gives. False when there is none, or when the file names another link or
// bus id, no backup, a backup outside the data folder, or no time.
bool read_failed_update(const std::string& folder, const std::string& link, int bus_id,
                        failed_update_record& record);
// Every record of `link` and `bus_id` in `folder`, whichever of its names it lies under, the oldest
// failure first. Files that fail the checks of read_failed_update are none.
std::vector<failed_update_file> read_failed_updates(const std::string& folder, const std::string& link,
                                                    int bus_id);
// The first name of `link` and `bus_id` under which no file lies in `folder`; empty when the
// first thousand are all taken.
std::string free_failed_update_file_name(const std::string& folder, const std::string& link, int bus_id);
// Writes the record into `file` (failed_update_file_name's when empty), replacing what lay there
// only once the new one is complete on disk. False for a record naming no link or a link with line
// breaks or control characters, a backup that is no plain file name, or a file that is no name of
// its link and bus id.
bool write_failed_update(const std::string& folder, const failed_update_record& record,
                         const std::string& file = std::string());
// Removes the record of `link` and `bus_id` in `file` (failed_update_file_name's when empty); true
// when it is gone. Other records of the link and bus id stay.
bool clear_failed_update(const std::string& folder, const std::string& link, int bus_id,
                         const std::string& file = std::string());

// The single record an earlier version kept for the whole data folder; it names no link.
extern const char* const legacy_failed_update_file_name;
bool read_legacy_failed_update(const std::string& folder, failed_update_record& record);
bool clear_legacy_failed_update(const std::string& folder);

// True when every byte of the used range is 0xFF: what an erased EEPROM reads.
bool image_blank(const HEXImage& image);

// What an EEPROM read while a record stands holds, against the record's backup.
enum class eeprom_against_backup {
    same,            // the backup byte for byte: the controller holds its settings
    erased,          // every byte 0xFF, as the failed update's erase leaves it
    partly_written,  // the backup's first bytes, then erased ones: a write-back that stopped
    other,           // anything else: changed since, or another controller's
};
// Compares the used range of `read` with the same addresses of `backup`.
eeprom_against_backup compare_with_backup(const HEXImage& read, const HEXImage& backup);
