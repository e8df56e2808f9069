// The Intel HEX reader of the firmware update: any file read into an image of the flash or the EEPROM
// of the part. A file it takes must be written back and read again to the same bytes.
#include <unistd.h>

#include "firmware/core/hex_image.h"
#include "fuzz/firmware_reporter.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static quiet_fw_reporter reporter;
    static scoped_fw_reporter quiet(&reporter);
    fuzz_input in(data, size);
    // The flash (application and boot section) or the EEPROM of the part the updater knows, or a small one.
    const uint8_t setup = in.byte();
    const uint32_t sizes[] = {139264, 2048, 64, 1};
    const uint32_t image_size = sizes[setup & 3];
    const std::vector<uint8_t> text = in.rest();
    const std::string path = write_fuzz_file("image.hex", text.data(), text.size());

    HEXImage image(image_size, 0xFF);
    const bool read = image.ReadFile(path);
    ::unlink(path.c_str());

    // Each line on its own, as the reader parses them.
    std::string line;
    for (const uint8_t c : text) {
        if (c == '\n') {
            HEXRecord record;
            ParseRecord(line, record);
            line.clear();
        } else {
            line.push_back(static_cast<char>(c));
        }
    }
    if (!read) {
        return 0;
    }
    FUZZ_CHECK(image.HasValidRange());
    const uint32_t first = image.GetUsedRangeStart();
    const uint32_t last = image.GetUsedRangeEnd();
    FUZZ_CHECK(first <= last && last < image_size);
    FUZZ_CHECK(image.DataAt(first, last - first + 1) != nullptr);

    const std::string copy = write_fuzz_file("copy.hex", "", 0);
    if (last < 0x100000) {
        FUZZ_CHECK(image.WriteFile(copy));
        HEXImage again(image_size, 0xFF);
        FUZZ_CHECK(again.ReadFile(copy));
        FUZZ_CHECK(again.GetUsedRangeStart() == first && again.GetUsedRangeEnd() == last);
        for (uint32_t a = first; a <= last; ++a) {
            FUZZ_CHECK(again.GetByte(a) == image.GetByte(a));
        }
    }
    ::unlink(copy.c_str());
    return 0;
}
