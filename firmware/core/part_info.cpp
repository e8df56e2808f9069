#include "firmware/core/part_info.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "firmware/core/fw_report.h"
#include "firmware/core/fw_util.h"
#include "firmware/core/xml_reader.h"

namespace {

// The C library's decimal conversion: leading blanks, an optional sign, the digits up to the first
// other character. `digits` tells whether there was any digit; values beyond int count as none.
int decimal_value(const std::string& text, bool& digits) {
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(start, &end, 10);
    digits = end != start && errno == 0 && value >= INT_MIN && value <= INT_MAX;
    return digits ? static_cast<int>(value) : 0;
}

const char* const k_flash = "AVRPART\\MEMORY\\PROG_FLASH";
const char* const k_eeprom = "AVRPART\\MEMORY\\EEPROM";
const char* const k_programming = "AVRPART\\PROGRAMMING";
const char* const k_page_size = "AVRPART\\PROGRAMMING\\FlashPageSize";
const char* const k_signature[3] = {"AVRPART\\ADMIN\\SIGNATURE\\ADDR000",
                                    "AVRPART\\ADMIN\\SIGNATURE\\ADDR001",
                                    "AVRPART\\ADMIN\\SIGNATURE\\ADDR002"};

}  // namespace

AVRPartInfo::AVRPartInfo(std::string name) : name(std::move(name)) {}

bool AVRPartInfo::ReadPartDescription(const std::string& folder) {
    fault.clear();
    const std::string file = folder + "/" + name + ".xml";
    if (!FileExists(file)) {
        fw_message("Device XML file not found");
        fault = "the part description file " + file + " was not found";
        return false;
    }
    XMLReader reader(file);
    auto note = [&](const std::string& reason) {
        if (fault.empty()) {
            fault = reason;
        }
    };
    // A missing element is reported by the reader (and reads as ""); a value must be a positive number.
    auto positive = [&](const char* path, int& field, int factor) {
        if (!reader.Exists(path)) {
            note(std::string("the part description has no ") + path);
        }
        bool digits = false;
        const int value = decimal_value(reader.GetValue(path), digits);
        // Kept as read, as far as an int holds it (the page size is given in words).
        field = value > INT_MAX / factor ? INT_MAX : value < INT_MIN / factor ? INT_MIN : value * factor;
        if (!digits || value <= 0 || value > INT_MAX / factor) {
            note(std::string("the part description's ") + path + " is not a positive number");
        }
    };
    positive(k_flash, flash_size, 1);
    positive(k_eeprom, eeprom_size, 1);
    if (reader.Exists(k_programming)) {
        positive(k_page_size, flash_page_size, 2);  // the file gives words
    } else {
        note(std::string("the part description has no ") + k_programming);
    }
    for (int i = 0; i < 3; ++i) {
        if (!reader.Exists(k_signature[i])) {
            note(std::string("the part description has no ") + k_signature[i]);
        }
        std::string value = reader.GetValue(k_signature[i]);
        if (!value.empty()) {
            value.erase(0, 1);  // "$1E"
        }
        bool ok = false;
        const uint32_t byte = HexStringToInt(value, &ok);
        signature[i] = static_cast<int>(byte & 0x7FFFFFFF);
        if (!ok || byte > 0xFF) {
            note(std::string("the part description's ") + k_signature[i] + " is not a byte in hexadecimal");
        }
    }
    if (fault.empty() && signature[0] == 0 && signature[1] == 0 && signature[2] == 0) {
        note("the part description's signature is 0 0 0");
    }
    return fault.empty();
}

bool AVRPartInfo::GetExpectedSignature(int* first, int* second, int* third) const {
    if (!first || !second || !third) {
        fw_message("Cannot copy signature bytes to NULL-pointers!");
        return false;
    }
    *first = signature[0];
    *second = signature[1];
    *third = signature[2];
    return true;
}
