// The tail read of a device's CSV file and the record lines it loads, as a device model reads them
// when it is made: any bytes, any length, lines without ends, huge lines.
//
// Input: a byte choosing how many lines to load and how often the rest is repeated to make a large
// file, then the file's bytes.
#include <unistd.h>

#include "devices/celvo_csv.h"
#include "devices/csv_store.h"
#include "devices/tw_csv.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_input in(data, size);
    const uint8_t setup = in.byte();
    const size_t max_lines = (setup & 0x0F) == 0x0F ? 1000 : (setup & 0x0F);
    // Up to 2^7 copies: files beyond the 64 KiB blocks of the tail read.
    const size_t copies = size_t{1} << ((setup >> 4) & 7);
    const std::vector<uint8_t> piece = in.rest();
    std::string content;
    content.reserve(piece.size() * copies);
    for (size_t k = 0; k < copies; ++k) {
        content.append(piece.begin(), piece.end());
    }
    const std::string path = write_fuzz_file("device.csv", content.data(), content.size());
    const std::vector<std::string> lines = read_csv_tail(path, max_lines);
    ::unlink(path.c_str());

    FUZZ_CHECK(lines.size() <= max_lines);
    // Each line is the file's text between two line ends (without them): never the first line, and
    // the lines end the file in order.
    size_t end = content.size();
    if (end > 0 && content[end - 1] == '\n') {
        --end;
    }
    for (size_t i = lines.size(); i-- > 0;) {
        const std::string& line = lines[i];
        FUZZ_CHECK(line.find('\n') == std::string::npos);
        // A "\r" before the line end is not part of the line.
        const size_t line_end = end > 0 && content[end - 1] == '\r' ? end - 1 : end;
        FUZZ_CHECK(line.size() <= line_end);
        const size_t start = line_end - line.size();
        FUZZ_CHECK(content.compare(start, line.size(), line) == 0);
        FUZZ_CHECK(start > 0 && content[start - 1] == '\n');
        end = start - 1;
    }
    // Only the end of the file is read, however long its lines.
    if (!lines.empty()) {
        FUZZ_CHECK(content.size() - (end + 1) <= std::max<size_t>(max_lines, 1) * csv_max_line_bytes);
    }

    // As the device models load them: records until the first line too short to be one.
    std::deque<TwEventEntry> events;
    for (const std::string& line : lines) {
        if (line.size() < 10) {
            break;
        }
        TwRegisterImage tw{};
        tw_csv_parse_line(line, tw, events);
        while (events.size() > 100) {
            events.pop_front();
        }
        CelvoRegisterImage celvo{};
        celvo_csv_parse_line(line, celvo);
    }
    return 0;
}
