// Intel HEX image: files made by srec_cat read in, our files checked by srec_cat and srec_cmp, the
// exact lines of known ranges, a table of bad files, and every access kept inside the image.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cctype>
#include <sstream>

#include "firmware/core/hex_image.h"
#include "firmware_test_support.h"
#include "support/files.h"

namespace {

using quillet_test::collected_messages;
using quillet_test::random_bytes;
using quillet_test::read_file;
using quillet_test::run_tool;
using quillet_test::write_file;
using bytes = std::vector<uint8_t>;

// Members are built in declaration order, so each test gets a fresh temporary folder and a message
// collector that is installed for the test's whole life.
class HexFiles : public ::testing::Test {
  protected:
    std::string path(const std::string& name) const { return dir.path() + "/" + name; }
    void write_bin(const std::string& name, const bytes& data) {
        write_file(path(name), std::string(data.begin(), data.end()));
    }
    // Both ends are inclusive: 0..131071 gives 131072 bytes.
    static bytes image_bytes(const HEXImage& image, uint32_t from, uint32_t to) {
        bytes out;
        for (uint32_t a = from; a <= to; ++a) {
            out.push_back(image.GetByte(a));
        }
        return out;
    }
    // Only CR LF ends a line. Any text after the last CR LF, such as a line ending in a bare LF,
    // is left over and fails the check, so the writer must end every line, the last one included,
    // with CR LF.
    static std::vector<std::string> lines_of(const std::string& text) {
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
            lines.push_back(text.substr(start, end - start));
        }
        EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
        return lines;
    }

    quillet_test::temp_folder dir{"hex"};
    collected_messages messages;
};

TEST_F(HexFiles, ReadsWhatSrecCatWrites) {
    // 131072 bytes is twice the 64 KiB that a record's 16-bit address reaches, so every file
    // srec_cat makes here needs extended address records. The fixed seed makes a failure
    // repeatable.
    const bytes firmware = random_bytes(131072, 7);
    write_bin("fw.bin", firmware);
    struct row {
        const char* input;   // srec_cat input options
        const char* output;  // srec_cat output options
        const char* what;
    };
    // clang-format off
    const row rows[] = {
        {"", "-intel", "extended linear address records (04), 32 bytes a line"},
        {"", "-intel -address-length=3", "extended segment address records (02)"},
        {"", "-intel -obs=255", "lines of 255 data bytes"},
        {"-execution-start-address=0x1234", "-intel", "a start linear address record (05)"},
        {"-execution-start-address=0x1234", "-intel -address-length=3", "a start segment address record (03)"},
    };
    // clang-format on
    for (const row& r : rows) {
        // The ASSERT stops the test when srec_cat is missing or fails, rather than reading a stale
        // or absent file.
        ASSERT_EQ(run_tool("srec_cat " + path("fw.bin") + " -binary " + r.input + " -o " + path("fw.hex") +
                           " " + r.output),
                  0);
        // The image is exactly the size of the firmware, so an address computed one byte too far
        // lands outside it and fails the read.
        HEXImage image(131072, 0xFF);
        EXPECT_TRUE(image.ReadFile(path("fw.hex"))) << r.what;
        EXPECT_EQ(image.GetUsedRangeStart(), 0u) << r.what;
        EXPECT_EQ(image.GetUsedRangeEnd(), 131071u) << r.what;
        EXPECT_EQ(image_bytes(image, 0, 131071), firmware) << r.what;
        // The start address records (03, 05) are accepted without any message.
        EXPECT_TRUE(messages.list.empty()) << r.what;
    }
}

TEST_F(HexFiles, KeepsBytesTheFileDoesNotDefineAndTakesLowerCase) {
    // Two pieces with a gap; the first ends exactly at 0x0FFF, the second at the image's last byte.
    const bytes a = random_bytes(0x100, 1);
    const bytes b = random_bytes(0x80, 2);
    write_bin("a.bin", a);
    write_bin("b.bin", b);
    ASSERT_EQ(run_tool("srec_cat " + path("a.bin") + " -binary -offset 0xF00 " + path("b.bin") +
                       " -binary -offset 0x1FF80 -o " + path("ab.hex") + " -intel"),
              0);
    std::string text = read_file(path("ab.hex"));
    // Hex digits are lowercased along with everything else, so the reader must accept lowercase
    // digits, checksums included.
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    write_file(path("lower.hex"), text);
    // Fill 0x5A is neither 0xFF nor the fill used elsewhere, so a byte the file does not define is
    // plainly left untouched.
    HEXImage image(0x20000, 0x5A);
    ASSERT_TRUE(image.ReadFile(path("lower.hex")));
    // The used range runs from the first defined byte to the last and includes the gap between the
    // pieces.
    EXPECT_EQ(image.GetUsedRangeStart(), 0xF00u);
    EXPECT_EQ(image.GetUsedRangeEnd(), 0x1FFFFu);
    EXPECT_EQ(image_bytes(image, 0xF00, 0xFFF), a);
    EXPECT_EQ(image_bytes(image, 0x1FF80, 0x1FFFF), b);
    // These are the bytes just before a and just after it.
    EXPECT_EQ(image.GetByte(0xEFF), 0x5A);
    EXPECT_EQ(image.GetByte(0x1000), 0x5A);
    EXPECT_TRUE(messages.list.empty());
}

TEST_F(HexFiles, ExtendedAddressesReplaceEachOtherAndLaterDataWins) {
    write_file(
        path("x.hex"),
        ":020000040001F9\n"      // base 0x10000
        ":0100100011DE\n"        // 0x10010 = 11
        ":020000021000EC\n"      // base 0x10000 again, as a segment
        ":0100110022CC\n"        // 0x10011 = 22
        ":020000040000FA\n"      // base 0 (replaces, does not add)
        ":0100200033AC\n"        // 0x20 = 33
        ":01002000449B junk\n"   // same address: the later record wins; text after the checksum is ignored
        ":0400000300001234B3\n"  // start segment address: changes nothing
        ":00000001FF\n"
        "this line is never read\n");
    // 0x20000 bytes, so data placed from either extended base still fits inside the image.
    HEXImage image(0x20000, 0xFF);
    EXPECT_TRUE(image.ReadFile(path("x.hex")));
    EXPECT_EQ(image.GetByte(0x10010), 0x11);
    EXPECT_EQ(image.GetByte(0x10011), 0x22);
    EXPECT_EQ(image.GetByte(0x20), 0x44);
    // The used range is the lowest and highest address written, whatever order the records come
    // in.
    EXPECT_EQ(image.GetUsedRangeStart(), 0x20u);
    EXPECT_EQ(image.GetUsedRangeEnd(), 0x10011u);
    EXPECT_TRUE(messages.list.empty());
}

TEST_F(HexFiles, RefusesEveryBadFile) {
    // Faults found in a line append that line inside parentheses, as the expected texts below
    // build it.
    const std::string line = " Line from file was: (";
    // Each is refused with its message first (the parser's follow-on messages may come after it).
    struct row {
        const char* what;
        const char* content;
        std::string first_message;
    };
    // clang-format off
    const row rows[] = {
        {"checksum error", ":0100000000FE\n:00000001FF\n",
         {"Wrong checksum for HEX record!" + line + ":0100000000FE)."}},
        // With G read as the digit before it (1) the checksum would be right.
        {"non-hex digit", ":01000000G1EE\n:00000001FF\n",
         "Invalid hex digit found!"},
        {"short line", ":0100000000\n:00000001FF\n",
         {"Wrong HEX file format, missing fields!" + line + ":0100000000)."}},
        {"truncated line", ":10000000\n:00000001FF\n",
         {"Wrong HEX file format, missing fields!" + line + ":10000000)."}},
        {"empty line", ":0100000000FF\n\n:00000001FF\n",
         {"Wrong HEX file format, missing fields!" + line + ")."}},
        {"no colon", "0100000000FF\n:00000001FF\n",
         {"Wrong HEX file format, does not start with colon!" + line + "0100000000FF)."}},
        {"unsupported record type", ":0100000000FF\n:00000006FA\n:00000001FF\n",
         {"Unsupported HEX record format!" + line + ":00000006FA)."}},
        {"segment record of one byte", ":0100000210ED\n:0100000000FF\n:00000001FF\n",
         {"Unsupported HEX record format!" + line + ":0100000210ED)."}},
        {"data past the image", ":0100000000FF\n:02000F00AABB8A\n:00000001FF\n",
         {"HEX file defines data outside buffer limits! Make sure file does not contain data outside device "
          "memory limits." + line + ":02000F00AABB8A)."}},
        {"data past the image by its extended address", ":020000040001F9\n:0100000000FF\n:00000001FF\n",
         {"HEX file defines data outside buffer limits! Make sure file does not contain data outside device "
          "memory limits." + line + ":0100000000FF)."}},
        {"no end-of-file record", ":0100000000FF\n",
         {"Premature end of file encountered! Make sure file contains an EOF-record."}},
        {"no data at all", ":00000001FF\n", ""},
        {"only empty data records", ":0000000000\n:00000001FF\n", ""},
    };
    // clang-format on
    for (const row& r : rows) {
        // Cleared for each row, so front() is that row's own first message.
        messages.clear();
        write_file(path("bad.hex"), r.content);
        // Only 16 bytes: ":02000F00AABB" needs addresses 0x0F and 0x10, and 0x10 is already past
        // the end; a 04 record of 0001 moves data to 0x10000.
        HEXImage image(16, 0xEE);
        EXPECT_FALSE(image.ReadFile(path("bad.hex"))) << r.what;
        const std::vector<std::string> shown = messages.texts();
        // A file with no data, or only empty data records, is refused without any message.
        if (r.first_message.empty()) {
            EXPECT_TRUE(shown.empty()) << r.what;
        } else {
            ASSERT_FALSE(shown.empty()) << r.what;
            EXPECT_EQ(shown.front(), r.first_message) << r.what;
        }
    }
    messages.clear();
    HEXImage image(16, 0xEE);
    // A file that cannot be opened is reported as a missing EOF record, with no separate message.
    EXPECT_FALSE(image.ReadFile(path("missing.hex")));
    EXPECT_EQ(messages.texts(),
              std::vector<std::string>{
                  "Premature end of file encountered! Make sure file contains an EOF-record."});
}

TEST_F(HexFiles, WritesTheExactLinesOfKnownRanges) {
    // 2048 bytes make 128 lines of 16 data bytes, plus a leading segment record and the EOF
    // record: 130 lines, all in lowercase hex.
    HEXImage image(0x20000, 0x00);
    ASSERT_TRUE(image.SetUsedRange(0, 2047));
    ASSERT_TRUE(image.WriteFile(path("a.hex")));
    std::vector<std::string> lines = lines_of(read_file(path("a.hex")));
    ASSERT_EQ(lines.size(), 130u);
    EXPECT_EQ(lines.front(), ":020000020000fc");
    // The checksum is the two's complement of the byte sum: 0x10 for the count, everything else
    // zero, gives f0; for the line at 0x7F0, 10+07+F0 = 0x107, low byte 07, gives f9.
    EXPECT_EQ(lines[1], ":1000000000000000000000000000000000000000f0");
    EXPECT_EQ(lines[128], ":1007f00000000000000000000000000000000000f9");
    EXPECT_EQ(lines.back(), ":00000001ff");

    // 65530..65545 crosses 64 KiB: six bytes fill 0xFFFA..0xFFFF, a segment record of 1000 (base
    // 0x10000) follows, then ten bytes from offset 0, so a data line is cut at the segment end
    // rather than after 16 bytes.
    ASSERT_TRUE(image.SetUsedRange(65530, 65545));
    ASSERT_TRUE(image.WriteFile(path("b.hex")));
    EXPECT_EQ(lines_of(read_file(path("b.hex"))),
              (std::vector<std::string>{":020000020000fc", ":06fffa0000000000000001", ":020000021000ec",
                                        ":0a00000000000000000000000000f6", ":00000001ff"}));

    // Even when the range ends exactly at 0xFFFF, the next segment record is written before EOF
    // although no data follows it.
    ASSERT_TRUE(image.SetUsedRange(65534, 65535));
    ASSERT_TRUE(image.WriteFile(path("c.hex")));
    EXPECT_EQ(
        lines_of(read_file(path("c.hex"))),
        (std::vector<std::string>{":020000020000fc", ":02fffe00000001", ":020000021000ec", ":00000001ff"}));
    EXPECT_TRUE(messages.list.empty());
}

TEST_F(HexFiles, WrittenFilesMatchTheImageForSrecCmpAndReadBack) {
    const bytes firmware = random_bytes(131072, 11);
    write_bin("fw.bin", firmware);
    HEXImage image(131072, 0xFF);
    // The image holds the whole firmware; only the used range set below goes into each file.
    for (uint32_t a = 0; a < firmware.size(); ++a) {
        image.SetByte(a, firmware[a]);
    }
    struct range {
        uint32_t start, end;
    };
    // Whole image, odd ends, across and at the 64 KiB boundary, single bytes at both ends.
    const range ranges[] = {{0, 131071}, {3, 70000},       {65535, 65536}, {65536, 65551},
                            {0, 0},      {131071, 131071}, {17, 18}};
    for (const range& r : ranges) {
        const std::string what = std::to_string(r.start) + ".." + std::to_string(r.end);
        ASSERT_TRUE(image.SetUsedRange(r.start, r.end));
        ASSERT_TRUE(image.WriteFile(path("out.hex"))) << what;
        // srec_cmp's crop end is exclusive, hence r.end + 1.
        EXPECT_EQ(run_tool("srec_cmp " + path("out.hex") + " -intel " + path("fw.bin") + " -binary -crop " +
                           std::to_string(r.start) + " " + std::to_string(r.end + 1)),
                  0)
            << what;
        // srec_cat reads the file with its own parser, so this checks the syntax and checksums
        // independently of the HEXImage reader.
        EXPECT_EQ(run_tool("srec_cat " + path("out.hex") + " -intel -o /dev/null -intel"), 0) << what;
        HEXImage back(131072, 0xFF);
        EXPECT_TRUE(back.ReadFile(path("out.hex"))) << what;
        EXPECT_EQ(back.GetUsedRangeStart(), r.start) << what;
        EXPECT_EQ(back.GetUsedRangeEnd(), r.end) << what;
        EXPECT_EQ(image_bytes(back, r.start, r.end),
                  bytes(firmware.begin() + r.start, firmware.begin() + r.end + 1))
            << what;
    }
    EXPECT_TRUE(messages.list.empty());
}

TEST_F(HexFiles, AFileThatCannotBeWrittenCompletelyNeverReplacesTheOldOne) {
    HEXImage image(2048, 0x42);
    ASSERT_TRUE(image.SetUsedRange(0, 2047));
    write_file(path("backup.hex"), "the last good backup");

    // The file size limit stops the write half-way, as a full disk would.
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // 1000 bytes is far below the text that 2048 bytes of data need (about 45 characters per line
    // of 16 bytes).
    small.rlim_cur = 1000;
    ::setrlimit(RLIMIT_FSIZE, &small);
    // The limit is restored right after this single call, so it cannot affect the writes that
    // follow.
    const bool written = image.WriteFile(path("backup.hex"));
    ::setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_FALSE(written);
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"Error writing HEX record to file!"});
    // The target is replaced only after a complete write, and the temporary file beside it is not
    // left with content.
    EXPECT_EQ(read_file(path("backup.hex")), "the last good backup");
    EXPECT_FALSE(quillet_test::read_file(path("backup.hex.tmp")).size());

    messages.clear();
    EXPECT_FALSE(image.WriteFile(path("no/such/folder/backup.hex")));
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"Error opening HEX file for output!"});

    // A range that is not inside the image writes nothing.
    messages.clear();
    // 5000 lies past this 2048-byte image, so the range is refused and the write must not go
    // ahead.
    image.SetUsedRange(100, 5000);
    EXPECT_FALSE(image.WriteFile(path("range.hex")));
    HEXImage nothing_read(16, 0xFF);
    // A failed read leaves no valid used range, so the write below is refused too and range.hex is
    // never created.
    nothing_read.ReadFile(path("missing.hex"));
    EXPECT_FALSE(nothing_read.WriteFile(path("range.hex")));
    EXPECT_EQ(read_file(path("range.hex")), "");
}

TEST(HexImageAccess, NeverLeavesTheBuffer) {
    collected_messages messages;
    const std::string outside = "Address outside legal range!";
    HEXImage image(16, 0x11);
    // Address 16 is one past the end of 16 bytes: the write is dropped and the read gives 0xFF,
    // not the fill 0x11.
    image.SetByte(16, 0x22);
    EXPECT_EQ(image.GetByte(16), 0xFF);
    EXPECT_EQ(image.DataAt(16), nullptr);
    // DataAt(8, 9) would need 8..16; DataAt(8, 8) covers 8..15, so index 7 is address 15. Only the
    // four out-of-range calls report.
    EXPECT_EQ(image.DataAt(8, 9), nullptr);
    ASSERT_NE(image.DataAt(8, 8), nullptr);
    EXPECT_EQ(image.DataAt(8, 8)[7], 0x11);
    EXPECT_EQ(messages.texts(), std::vector<std::string>(4, outside));

    messages.clear();
    // An end of 16 lies outside the image, and a start after the end is refused, yet the values
    // are still stored.
    EXPECT_FALSE(image.SetUsedRange(0, 16));
    EXPECT_FALSE(image.SetUsedRange(5, 4));
    EXPECT_EQ(image.GetUsedRangeStart(), 5u);  // stored as given
    // A one-byte range at the last address is valid.
    EXPECT_TRUE(image.SetUsedRange(15, 15));
    EXPECT_EQ(messages.texts(),
              std::vector<std::string>(
                  2, "Invalid range! Start must be 0 or larger, end must be inside allowed memory range."));

    messages.clear();
    HEXImage empty(0, 0xFF);
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"Cannot have zero-size HEX buffer!"});
    EXPECT_EQ(empty.GetSize(), 0u);
    EXPECT_EQ(empty.GetByte(0), 0xFF);
    EXPECT_FALSE(empty.HasValidRange());
}

TEST(HexRecords, ParseAndWriteOneLine) {
    collected_messages messages;
    HEXRecord record;
    // The bytes are a count of 03, address 0030, type 00, three data bytes and a checksum:
    // 03+00+30+00+02+33+7A = 0xE2, whose two's complement is 1E.
    EXPECT_TRUE(ParseRecord(":0300300002337A1E", record));
    EXPECT_EQ(record.byte_count, 3u);
    EXPECT_EQ(record.address, 0x30u);
    EXPECT_EQ(record.type, 0);
    EXPECT_EQ(record.data, (bytes{0x02, 0x33, 0x7A}));
    std::ostringstream out;
    EXPECT_TRUE(WriteRecord(out, record));
    // The writer uses lowercase hex and ends the line with CR LF.
    EXPECT_EQ(out.str(), ":0300300002337a1e\r\n");
    EXPECT_TRUE(messages.list.empty());

    // Lines far shorter than their fields never read beyond their end.
    for (const char* line : {"", ":", ":0", ":FF", ":FF00"}) {
        // Each line is shorter than even the count and address fields, and a fresh record is used
        // for each one.
        HEXRecord r;
        EXPECT_FALSE(ParseRecord(line, r)) << line;
    }
}

}  // namespace
