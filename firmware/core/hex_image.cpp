/*
 * Converts between Intel HEX text and the byte array of an HEXImage. ParseRecord and WriteRecord
 * translate single lines. ReadFile sends every line through ParseRecord and acts on record types
 * 0, 2 and 4: it copies data into the image and widens the used range, and it stops at the
 * end-of-file record. WriteFile goes the other way for the used range: it builds, in memory, a
 * type 02 segment record, data records of up to 16 bytes that never cross a 64 KiB boundary, a new
 * segment record at each boundary and an end-of-file record. The whole text then goes to
 * replace_file_private in one piece.
 */
#include "firmware/core/hex_image.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "firmware/core/fw_report.h"
#include "firmware/core/fw_util.h"

namespace {

std::string with_line(const std::string& text, const std::string& line) {
    return text + line + ").";
}

// The checksum is the byte count, both address bytes, the type and the data summed modulo 256,
// then negated. For count 2, address 0, type 2 and data 10 00 the sum is 0x14 and the checksum is
// 0xEC. A sum of 0 gives 0x100, which the cast turns into 0.
uint8_t record_checksum(const HEXRecord& record) {
    uint32_t sum = record.byte_count + (record.address >> 8) + (record.address & 0xFF) + record.type;
    for (const uint8_t b : record.data) {
        sum += b;
    }
    return static_cast<uint8_t>(0x100 - (sum & 0xFF));
}

// Type 02 carries base / 16 as two big-endian bytes, so base 0x10000 is written as data 10 00,
// with address 0.
HEXRecord segment_record(uint64_t base) {
    HEXRecord record;
    record.byte_count = 2;
    record.type = 2;
    const uint32_t segment = static_cast<uint32_t>(base >> 4);
    record.data = {static_cast<uint8_t>(segment >> 8), static_cast<uint8_t>(segment & 0xFF)};
    return record;
}

}  // namespace

bool ParseRecord(const std::string& line, HEXRecord& record) {
    bool ok = true;
    const std::string missing = "Wrong HEX file format, missing fields! Line from file was: (";
    // The shortest record has 11 characters: the colon, 2 for the count, 4 for the address, 2 for
    // the type and 2 for the checksum. Checks continue after a fault, so every fault is shown and
    // the record is filled as far as possible.
    if (line.size() < 11) {
        fw_message(with_line(missing, line));
        ok = false;
    }
    if (line.empty() || line[0] != ':') {
        fw_message(
            with_line("Wrong HEX file format, does not start with colon! Line from file was: (", line));
        ok = false;
    }
    // A field is read from the characters the line has; one that starts right after the line's end
    // is empty (HexStringToInt reports it), one that starts further out reads as 0.
    auto field = [&](size_t pos, size_t length) -> uint32_t {
        if (pos > line.size()) {
            ok = false;
            return 0;
        }
        bool valid = true;
        const uint32_t value = HexStringToInt(line.substr(pos, length), &valid);
        // A field cut off by the line's end still yields the digits present, but it makes the line
        // invalid.
        ok = ok && valid && pos + length <= line.size();
        return value;
    };
    record.byte_count = field(1, 2);
    record.address = field(3, 4);
    record.type = static_cast<uint8_t>(field(7, 2) & 0xFF);
    // Each data byte adds two characters, so a count of 0x10 needs 11 + 32 = 43.
    if (line.size() < 11 + 2 * static_cast<size_t>(record.byte_count)) {
        fw_message(with_line(missing, line));
        ok = false;
    }
    uint32_t sum = record.byte_count + (record.address >> 8) + (record.address & 0xFF) + record.type;
    // data always gets byte_count entries, even for a short line, so callers may index them; bytes
    // that are missing read as 0.
    record.data.assign(record.byte_count, 0);
    for (uint32_t i = 0; i < record.byte_count; ++i) {
        record.data[i] = static_cast<uint8_t>(field(9 + 2 * i, 2));
        sum += record.data[i];
    }
    const uint32_t checksum = field(9 + 2 * static_cast<size_t>(record.byte_count), 2);
    // The sum of a correct line plus its checksum is 0 modulo 256.
    if (((checksum + sum) & 0xFF) != 0) {
        fw_message(with_line("Wrong checksum for HEX record! Line from file was: (", line));
        ok = false;
    }
    return ok;
}

bool WriteRecord(std::ostream& stream, const HEXRecord& record) {
    char part[16];
    // The masks keep the count to 2 digits and the address to 4, whatever the fields hold.
    std::snprintf(part, sizeof part, ":%02x%04x%02x", record.byte_count & 0xFF, record.address & 0xFFFF,
                  record.type);
    stream << part;
    for (const uint8_t b : record.data) {
        std::snprintf(part, sizeof part, "%02x", b);
        stream << part;
    }
    std::snprintf(part, sizeof part, "%02x", record_checksum(record));
    stream << part << "\r\n";
    stream.flush();
    if (!stream) {
        fw_message("Error writing HEX record to file!");
        return false;
    }
    return true;
}

// With range_start = size and range_end = 0 the range is empty, so HasValidRange stays false until
// SetUsedRange or ReadFile changes it.
HEXImage::HEXImage(uint32_t size, uint8_t fill) : data(size, fill), range_start(size), size(size) {
    if (size == 0) {
        fw_message("Cannot have zero-size HEX buffer!");
    }
}

void HEXImage::Fill(uint8_t value) {
    std::fill(data.begin(), data.end(), value);
}

bool HEXImage::SetUsedRange(uint32_t start, uint32_t end) {
    const bool valid = end < size && start <= end;
    if (!valid) {
        fw_message("Invalid range! Start must be 0 or larger, end must be inside allowed memory range.");
    }
    range_start = start;
    range_end = end;
    return valid;
}

bool HEXImage::HasValidRange() const {
    return range_start <= range_end && range_end < size;
}

uint8_t HEXImage::GetByte(uint32_t address) const {
    if (address >= size) {
        fw_message("Address outside legal range!");
        return 0xFF;
    }
    return data[address];
}

void HEXImage::SetByte(uint32_t address, uint8_t value) {
    if (address >= size) {
        fw_message("Address outside legal range!");
        return;
    }
    data[address] = value;
}

const uint8_t* HEXImage::DataAt(uint32_t address, uint32_t count) const {
    // Comparing count with size - address cannot overflow the way address + count could. address <
    // size is checked first, so the subtraction cannot wrap.
    if (address >= size || count > size - address) {
        fw_message("Address outside legal range!");
        return nullptr;
    }
    return data.data() + address;
}

bool HEXImage::ReadFile(const std::string& path) {
    std::string text;
    read_text_file(path, text);  // a file that cannot be read has no lines
    // Starting at start = size and end = 0 lets each data record shrink the start with min and
    // grow the end with max.
    range_start = size;
    range_end = 0;
    uint64_t segment_base = 0;
    bool ok = true;
    bool has_data = false;
    const std::string unsupported = "Unsupported HEX record format! Line from file was: (";
    for (const std::string& line : split_lines(text)) {
        HEXRecord record;
        if (!ParseRecord(line, record)) {
            ok = false;
        }
        switch (record.type) {
            case 0: {
                // Positions are 64-bit because a type 04 base of up to 0xFFFF0000, plus the
                // address and the count, can pass 32 bits.
                const uint64_t position = segment_base + record.address;
                const uint64_t end = position + record.byte_count;
                if (end > size) {
                    // Nothing of such a record is stored: the file does not fit this memory.
                    fw_message(
                        with_line("HEX file defines data outside buffer limits! Make sure file does not "
                                  "contain data outside device memory limits. Line from file was: (",
                                  line));
                    ok = false;
                } else {
                    std::copy(record.data.begin(), record.data.end(), data.begin() + position);
                }
                if (record.byte_count > 0) {
                    has_data = true;
                    // range_start only shrinks from size, so the minimum still fits in 32 bits.
                    // end - 1 is clamped for the same reason.
                    range_start = std::min<uint64_t>(range_start, position);
                    range_end = static_cast<uint32_t>(
                        std::max<uint64_t>(range_end, std::min<uint64_t>(end - 1, UINT32_MAX)));
                }
                break;
            }
            case 1:
                // The end-of-file record ends reading, and later lines are not looked at. A file
                // without any non-empty data record fails here.
                return ok && has_data;
            case 2:
            case 4:
                // The extended address is exactly one 16-bit value; anything else is no valid record.
                if (record.byte_count != 2) {
                    fw_message(with_line(unsupported, line));
                    ok = false;
                    break;
                }
                // Type 02 gives a segment (value * 16) and type 04 an upper linear address (value
                // * 65536). Data 12 34 gives 0x12340 or 0x12340000.
                segment_base = static_cast<uint64_t>(record.data[0] << 8 | record.data[1]) *
                               (record.type == 2 ? 16u : 65536u);
                break;
            // Types 03 and 05 carry a start address, which an image does not keep.
            case 3:
            case 5:
                break;
            default:
                fw_message(with_line(unsupported, line));
                ok = false;
                break;
        }
    }
    // This is reached only when the lines run out without an end-of-file record, which includes an
    // empty or unreadable file.
    fw_message("Premature end of file encountered! Make sure file contains an EOF-record.");
    return false;
}

bool HEXImage::WriteFile(const std::string& path) const {
    // Type 02 records reach the first megabyte only.
    if (!HasValidRange() || range_end >= 0x100000) {
        return false;
    }
    std::ostringstream out;
    // base is the 64 KiB block holding the range start, and offset is the position within it. For
    // example, range_start 0x1FFF8 gives base 0x10000 and offset 0xFFF8.
    uint64_t base = range_start & ~0xFFFFu;
    uint64_t offset = range_start & 0xFFFFu;
    WriteRecord(out, segment_record(base));
    while (base + offset <= range_end) {
        HEXRecord record;
        record.type = 0;
        record.address = static_cast<uint32_t>(offset);
        // A record holds up to 16 bytes and stops at the 64 KiB boundary and at range_end. In the
        // example above, the first record takes the 8 bytes from 0x1FFF8 to 0x1FFFF.
        do {
            record.data.push_back(data[base + offset + record.data.size()]);
        } while (record.data.size() < 16 && offset + record.data.size() < 0x10000 &&
                 base + offset + record.data.size() <= range_end);
        record.byte_count = static_cast<uint32_t>(record.data.size());
        WriteRecord(out, record);
        offset += record.data.size();
        // At the boundary the next block gets its own segment record and offsets restart at 0. In
        // the example, base becomes 0x20000, written as data 20 00.
        if (offset == 0x10000) {
            base += 0x10000;
            offset = 0;
            WriteRecord(out, segment_record(base));
        }
    }
    HEXRecord eof;
    eof.type = 1;
    WriteRecord(out, eof);
    // Each outcome of the replacement gets the same message that SaveStringToFile or WriteRecord
    // would show.
    switch (replace_file_private(path, out.str())) {
        case file_replace::done:
            return true;
        case file_replace::cannot_create:
            fw_message("Error opening HEX file for output!");
            return false;
        case file_replace::incomplete:
            break;
    }
    fw_message("Error writing HEX record to file!");
    return false;
}
