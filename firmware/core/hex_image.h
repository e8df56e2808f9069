// One memory of the target device (flash or EEPROM) as a flat byte array with a used range, read
// from and written to Intel HEX files.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// One record (one line) of an Intel HEX file.
struct HEXRecord {
    uint32_t byte_count = 0;
    uint32_t address = 0;  // the record's 16-bit load offset
    uint8_t type = 0;
    std::vector<uint8_t> data;
};

// Parses one line (without its line end) into `record`, showing a message for each fault. Returns
// true when the line is a well-formed record: colon, every field present and made of hexadecimal
// digits, checksum right. The record is filled as far as it could be read in every case.
bool ParseRecord(const std::string& line, HEXRecord& record);

// Writes `record` as one line ending in CR LF, lower-case digits, and flushes. Shows "Error writing
// HEX record to file!" and returns false when the stream is in an error state afterwards.
bool WriteRecord(std::ostream& stream, const HEXRecord& record);

class HEXImage {
  public:
    // `size` bytes set to `fill`. A size of 0 shows a message and makes an empty image.
    HEXImage(uint32_t size, uint8_t fill);
    HEXImage(const HEXImage&) = delete;
    HEXImage& operator=(const HEXImage&) = delete;

    void Fill(uint8_t value);
    // Stores the range as given; shows a message and returns false unless start <= end < size.
    bool SetUsedRange(uint32_t start, uint32_t end);
    uint32_t GetUsedRangeStart() const { return range_start; }
    uint32_t GetUsedRangeEnd() const { return range_end; }
    uint32_t GetSize() const { return size; }
    // True when start <= end < size: the range lies inside the image and holds at least one byte.
    bool HasValidRange() const;

    // Outside the image these show "Address outside legal range!" and touch nothing: GetByte gives
    // 0xFF, SetByte stores nothing, DataAt gives null. DataAt also gives null (after the message)
    // unless all `count` bytes from `address` lie inside the image.
    uint8_t GetByte(uint32_t address) const;
    void SetByte(uint32_t address, uint8_t value);
    const uint8_t* DataAt(uint32_t address, uint32_t count = 1) const;

    // Reads an Intel HEX file into the image without clearing it first and sets the used range to
    // the data read (range_start = size, range_end = 0 when none). Returns false, after the
    // message, for a missing or unreadable file, a malformed line (missing fields, no colon,
    // non-hexadecimal digit, wrong checksum), an unsupported record type, data beyond the image,
    // a missing end-of-file record, and for a file without data.
    bool ReadFile(const std::string& path);
    // Writes the used range to an Intel HEX file, replacing the file only once the new one is
    // complete on disk; the file is its owner's only (an EEPROM image holds the controller's
    // settings). Returns false (the old file, if any, stays) when the range is not valid,
    // lies beyond the first megabyte, or the file cannot be written completely.
    bool WriteFile(const std::string& path) const;

  private:
    std::vector<uint8_t> data;
    uint32_t range_start = 0;
    uint32_t range_end = 0;
    uint32_t size = 0;
};
