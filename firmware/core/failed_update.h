// The record a firmware update leaves in the data folder when it fails after the chip erase (it is
// written just before the erase, so a run that never ends leaves it too): the erase cleared the
// controller's EEPROM, and the record names the backup file that holds it and when the update failed. A later run that reads the EEPROM as erased can offer that backup instead
// of writing the erased contents back. A finished update removes the record.
#pragma once

#include <string>

class HEXImage;

struct failed_update_record {
    std::string backup_file;  // a file name in the data folder, without a folder part
    std::string failed_at;    // local time, "YYYY-MM-DD HH:MM:SS"
};

// The record's file name in the data folder.
extern const char* const failed_update_file_name;

// Reads the record from `folder` (ending in its separator). False when there is none, or when it
// names no backup or a backup outside the data folder, or no time.
bool read_failed_update(const std::string& folder, failed_update_record& record);
// Writes the record, replacing the earlier one only once the new one is complete on disk.
bool write_failed_update(const std::string& folder, const failed_update_record& record);
// Removes the record; true when none is left.
bool clear_failed_update(const std::string& folder);

// True when every byte of the used range is 0xFF: what an erased EEPROM reads.
bool image_blank(const HEXImage& image);
