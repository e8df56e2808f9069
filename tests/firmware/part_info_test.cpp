// Part description: the file the build puts beside the program, and files that cannot be right.
#include <gtest/gtest.h>

#include "firmware/core/part_info.h"
#include "firmware_test_support.h"
#include "support/files.h"

namespace {

using quillet_test::collected_messages;

// The description the build generates for this part sits in the build folder. `collected_messages`
// gathers what the reader would show while it lives, so an empty list afterwards means reading
// stayed silent.
TEST(AVRPartInfo, TheFileBesideTheProgramDescribesTheControllersChip) {
    collected_messages messages;
    AVRPartInfo part("ATxmega128A1");
    // The ASSERT ends the test on failure and prints the part's own fault text as the reason.
    ASSERT_TRUE(part.ReadPartDescription(QUILLET_BINARY_DIR)) << part.FaultText();
    // The application section only: the bootloader's section above it must never be programmed.
    EXPECT_EQ(part.GetFlashSize(), 131072);
    EXPECT_EQ(part.GetEepromSize(), 2048);
    EXPECT_EQ(part.GetFlashPageSize(), 512);
    // The array is zeroed first, so a byte the call never writes reads as 0 instead of stack
    // garbage.
    int sig[3] = {};
    ASSERT_TRUE(part.GetExpectedSignature(&sig[0], &sig[1], &sig[2]));
    EXPECT_EQ(sig[0], 0x1E);
    EXPECT_EQ(sig[1], 0x97);
    EXPECT_EQ(sig[2], 0x4C);
    EXPECT_TRUE(messages.list.empty());
    EXPECT_EQ(part.FaultText(), "");
}

// Builds a minimal part description. The flash text and first signature byte go in as element
// content, while the EEPROM element and the PROGRAMMING block go in whole. A row can therefore
// drop either by passing "". The second and third signature bytes are always $97 and $4C.
std::string part_file(const std::string& flash, const std::string& eeprom, const std::string& programming,
                      const std::string& sig1) {
    return "<AVRPART><ADMIN><SIGNATURE><ADDR000>" + sig1 +
           "</ADDR000><ADDR001>$97</ADDR001><ADDR002>$4C</ADDR002></SIGNATURE></ADMIN>"
           "<MEMORY><PROG_FLASH>" +
           flash + "</PROG_FLASH>" + eeprom + "</MEMORY>" + programming + "</AVRPART>";
}

// The getters are checked even after a failed read: values parsed before the failing check stay.
// FlashPageSize comes back doubled, so 128 reads as 256. A doubled value outside int saturates:
// 2000000000 gives 2147483647 and -2000000000 gives INT_MIN. Leading blanks and trailing text
// around the digits are accepted. Without a PROGRAMMING element the page stays at its constructed
// -1, while a missing FlashPageSize gives 0. Some refusals show a message; others only set the
// fault text.
TEST(AVRPartInfo, AcceptsOnlyValuesThatCanBeRight) {
    const std::string ee = "<EEPROM>2048</EEPROM>";
    const std::string prog = "<PROGRAMMING><FlashPageSize>128</FlashPageSize></PROGRAMMING>";
    struct row {
        const char* what;
        std::string content;
        bool ok;
        int flash, eeprom, page, sig1;
        std::vector<std::string> messages;
    };
    // clang-format off
    const row rows[] = {
        {"good", part_file("131072", ee, prog, "$1E"), true, 131072, 2048, 256, 0x1E, {}},
        {"blanks before, text after the digits", part_file("  4096 bytes", "<EEPROM>\n512\n</EEPROM>", prog, "$1E"),
         true, 4096, 512, 256, 0x1E, {}},
        {"no PROGRAMMING element", part_file("131072", ee, "", "$1E"), false, 131072, 2048, -1, 0x1E, {}},
        {"no FlashPageSize", part_file("131072", ee, "<PROGRAMMING><X>1</X></PROGRAMMING>", "$1E"), false,
         131072, 2048, 0, 0x1E, {"Node 'FlashPageSize' not found!"}},
        {"page size 0", part_file("131072", ee, "<PROGRAMMING><FlashPageSize>0</FlashPageSize></PROGRAMMING>",
                                  "$1E"), false, 131072, 2048, 0, 0x1E, {}},
        {"flash size not a number", part_file("lots", ee, prog, "$1E"), false, 0, 2048, 256, 0x1E, {}},
        {"negative EEPROM size", part_file("131072", "<EEPROM>-5</EEPROM>", prog, "$1E"), false, 131072, -5, 256,
         0x1E, {}},
        {"no EEPROM element", part_file("131072", "", prog, "$1E"), false, 131072, 0, 256, 0x1E,
         {"Node 'EEPROM' not found!"}},
        {"signature byte of one character", part_file("131072", ee, prog, "$"), false, 131072, 2048, 256, 0,
         {"Cannot convert zero-length hex-string to number!"}},
        {"signature byte not hexadecimal", part_file("131072", ee, prog, "$1G"), false, 131072, 2048, 256, 0,
         {"Invalid hex digit found!"}},
        {"signature byte above 0xFF", part_file("131072", ee, prog, "$1E0"), false, 131072, 2048, 256, 0x1E0, {}},
        {"page size beyond an int in bytes", part_file("131072", ee,
         "<PROGRAMMING><FlashPageSize>2000000000</FlashPageSize></PROGRAMMING>", "$1E"), false, 131072, 2048,
         2147483647, 0x1E, {}},
        {"page size far below zero", part_file("131072", ee,
         "<PROGRAMMING><FlashPageSize>-2000000000</FlashPageSize></PROGRAMMING>", "$1E"), false, 131072, 2048,
         -2147483647 - 1, 0x1E, {}},
    };
    // clang-format on
    quillet_test::temp_folder dir("part");
    // One folder is reused and the file rewritten for each row. A fresh AVRPartInfo per row keeps
    // values from carrying over.
    for (const row& r : rows) {
        quillet_test::write_file(dir.path() + "/TESTPART.xml", r.content);
        collected_messages messages;
        AVRPartInfo part("TESTPART");
        EXPECT_EQ(part.ReadPartDescription(dir.path()), r.ok) << r.what;
        // The fault text is empty exactly when reading succeeds.
        EXPECT_EQ(part.FaultText().empty(), r.ok) << r.what;
        EXPECT_EQ(part.GetFlashSize(), r.flash) << r.what;
        EXPECT_EQ(part.GetEepromSize(), r.eeprom) << r.what;
        EXPECT_EQ(part.GetFlashPageSize(), r.page) << r.what;
        int sig[3] = {};
        // The return value is ignored here; only the first signature byte differs between rows.
        part.GetExpectedSignature(&sig[0], &sig[1], &sig[2]);
        EXPECT_EQ(sig[0], r.sig1) << r.what;
        EXPECT_EQ(messages.texts(), r.messages) << r.what;
    }
}

// Every other value in this file is in range, so the refusal can only come from the signature.
TEST(AVRPartInfo, ASignatureOfZerosIsRefused) {
    quillet_test::temp_folder dir("part");
    quillet_test::write_file(
        dir.path() + "/Z.xml",
        "<AVRPART><ADMIN><SIGNATURE><ADDR000>$00</ADDR000><ADDR001>$00</ADDR001><ADDR002>$00"
        "</ADDR002></SIGNATURE></ADMIN><MEMORY><PROG_FLASH>1024</PROG_FLASH><EEPROM>64</EEPROM>"
        "</MEMORY><PROGRAMMING><FlashPageSize>64</FlashPageSize></PROGRAMMING></AVRPART>");
    collected_messages messages;
    AVRPartInfo part("Z");
    EXPECT_FALSE(part.ReadPartDescription(dir.path()));
    EXPECT_NE(part.FaultText(), "");
}

// After a failed read the getters show the constructed values: flash 0, EEPROM 0, page -1 and a
// zero signature. GetExpectedSignature still succeeds on them. A null pointer among its three
// outputs makes it return false and show a message.
TEST(AVRPartInfo, AMissingFileLeavesTheFieldsAsConstructed) {
    collected_messages messages;
    AVRPartInfo part("NOPART");
    EXPECT_FALSE(part.ReadPartDescription("/nonexistent"));
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"Device XML file not found"});
    EXPECT_EQ(part.GetFlashSize(), 0);
    EXPECT_EQ(part.GetEepromSize(), 0);
    EXPECT_EQ(part.GetFlashPageSize(), -1);
    // Starting from 9s, a sum of 0 proves all three outputs were written.
    int sig[3] = {9, 9, 9};
    EXPECT_TRUE(part.GetExpectedSignature(&sig[0], &sig[1], &sig[2]));
    EXPECT_EQ(sig[0] + sig[1] + sig[2], 0);
    messages.clear();
    EXPECT_FALSE(part.GetExpectedSignature(&sig[0], nullptr, &sig[2]));
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"Cannot copy signature bytes to NULL-pointers!"});
}

}  // namespace
