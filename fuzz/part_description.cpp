// The part-description XML reader and the part description the firmware update takes from it: any
// text as the file "<name>.xml", and the reader's paths looked up in any text.
#include <sys/stat.h>
#include <unistd.h>

#include "firmware/core/part_info.h"
#include "firmware/core/xml_reader.h"
#include "fuzz/firmware_reporter.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static quiet_fw_reporter reporter;
    static scoped_fw_reporter quiet(&reporter);
    const std::string text(reinterpret_cast<const char*>(data), size);

    // Paths as the part description asks for them, and some of the text's own words.
    const std::unique_ptr<XMLReader> reader = XMLReader::FromText(text);
    for (const char* path : {"AVRPART", "AVRPART\\MEMORY\\PROG_FLASH", "AVRPART\\ADMIN\\SIGNATURE\\ADDR000",
                             "a\\b", "", "\\", "AVRPART\\\\MEMORY"}) {
        if (reader->Exists(path)) {
            reader->GetValue(path);
        }
    }
    const size_t open = text.find('<');
    const size_t close = text.find('>', open);
    if (open != std::string::npos && close != std::string::npos) {
        const std::string word = text.substr(open + 1, close - open - 1);
        reader->Exists(word);
        reader->GetValue(word + "\\" + word);
    }

    // The same text as a part-description file in a folder of its own.
    static const std::string folder = [] {
        const std::string dir = write_fuzz_file("part", "", 0) + ".d";
        ::unlink(dir.substr(0, dir.size() - 2).c_str());
        ::mkdir(dir.c_str(), 0700);
        return dir;
    }();
    const std::string file = folder + "/ATxmega128A1.xml";
    std::FILE* f = std::fopen(file.c_str(), "wb");
    FUZZ_CHECK(f != nullptr);
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    AVRPartInfo part("ATxmega128A1");
    const bool good = part.ReadPartDescription(folder);
    if (good) {
        // What a good description gives is usable: sizes and page size positive, signature bytes.
        FUZZ_CHECK(part.FaultText().empty());
        FUZZ_CHECK(part.GetFlashSize() > 0 && part.GetEepromSize() > 0 && part.GetFlashPageSize() > 0);
        int s[3] = {};
        FUZZ_CHECK(part.GetExpectedSignature(&s[0], &s[1], &s[2]));
        for (const int b : s) {
            FUZZ_CHECK(b >= 0 && b <= 0xFF);
        }
    } else {
        FUZZ_CHECK(!part.FaultText().empty());
    }
    return 0;
}
