// Utility routines: hexadecimal conversion, file check, integer texts, PATH splitting.
#include <gtest/gtest.h>

#include <cstdlib>

#include "firmware/core/fw_util.h"
#include "firmware_test_support.h"
#include "support/files.h"

namespace {

using quillet_test::collected_messages;

const std::string k_empty = "Cannot convert zero-length hex-string to number!";
const std::string k_overflow = "Hex conversion overflow! Too many hex digits in string.";
const std::string k_bad_digit = "Invalid hex digit found!";

// Each row gets its own collector, which installs itself as the reporter for that loop pass only,
// so the texts compared are exactly the messages that one conversion showed.
TEST(HexStringToInt, ConvertsDigitsAndReportsEveryFault) {
    struct row {
        const char* text;
        uint32_t value;
        bool ok;
        // The messages in the order they were shown; "xyz" expects three, so conversion goes on
        // past the first bad character and reports each one.
        std::vector<std::string> messages;
    };
    // clang-format off
    const row rows[] = {
        {"1A", 26, true, {}},
        {"1a", 26, true, {}},
        {"001a", 26, true, {}},
        {"0", 0, true, {}},
        {"FFFFFFFF", 4294967295u, true, {}},
        {"123456789", 591751049, false, {k_overflow}},  // the last eight digits
        // A bad character never reads as a digit: the whole text is refused.
        {"1G", 0, false, {k_bad_digit}},
        {"G1", 0, false, {k_bad_digit}},
        {"1 2", 0, false, {k_bad_digit}},
        {"xyz", 0, false, {k_bad_digit, k_bad_digit, k_bad_digit}},
        {"", 0, false, {k_empty}},
    };
    // clang-format on
    for (const row& r : rows) {
        collected_messages messages;
        // The flag starts as the opposite of the expected result, so the check below passes only
        // if HexStringToInt actually writes it.
        bool ok = !r.ok;
        EXPECT_EQ(HexStringToInt(r.text, &ok), r.value) << r.text;
        EXPECT_EQ(ok, r.ok) << r.text;
        EXPECT_EQ(messages.texts(), r.messages) << r.text;
        // Every conversion fault uses the same caption.
        for (const auto& m : messages.list) {
            EXPECT_EQ(m.caption, "Message");
        }
    }
}

// FileExists shows no message on either outcome, so a missing file is a plain false answer.
TEST(FileExists, TellsReadableFilesWithoutAMessage) {
    collected_messages messages;
    quillet_test::temp_folder dir("fw-util");
    quillet_test::write_file(dir.path() + "/there.txt", "x");
    EXPECT_TRUE(FileExists(dir.path() + "/there.txt"));
    EXPECT_FALSE(FileExists(dir.path() + "/missing.txt"));
    EXPECT_TRUE(messages.list.empty());
}

// A negative value in base 16 comes out as its 32-bit two's complement ("ffffffff" for -1), while
// base 10 keeps the sign; an unusable base such as 1 gives an empty string.
TEST(IntToString, WritesLikeTheCRuntime) {
    EXPECT_EQ(IntToString(255, 16), "ff");
    EXPECT_EQ(IntToString(-5, 10), "-5");
    EXPECT_EQ(IntToString(-1, 16), "ffffffff");
    EXPECT_EQ(IntToString(5, 2), "101");
    EXPECT_EQ(IntToString(35, 36), "z");
    EXPECT_EQ(IntToString(0, 10), "0");
    // The lowest int is written as -2147483647 - 1 because the literal 2147483648 does not fit in
    // an int.
    EXPECT_EQ(IntToString(-2147483647 - 1, 10), "-2147483648");
    EXPECT_EQ(IntToString(10, 1), "");
}

TEST(SaveStringToFile, ReplacesTheFileOrReports) {
    collected_messages messages;
    quillet_test::temp_folder dir("fw-util");
    const std::string path = dir.path() + "/out.txt";
    // The old text is longer than the new one, so reading back exactly "new" shows the file is
    // truncated, not overwritten in place.
    quillet_test::write_file(path, "old and longer");
    EXPECT_TRUE(SaveStringToFile("new", path));
    EXPECT_EQ(quillet_test::read_file(path), "new");
    // Even for a plain string the failure message speaks of a HEX file.
    EXPECT_FALSE(SaveStringToFile("x", dir.path() + "/no/such/folder.txt"));
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"Error opening HEX file for output!"});
}

TEST(SplitPathVariable, AppendsEveryPartEmptyOnesIncluded) {
    // getenv may return null; the saved copy is put back at the end so later tests see the same
    // PATH.
    const char* saved = std::getenv("PATH");
    const std::string old = saved ? saved : "";
    // Parts are split on ';' and empty ones are kept: "a;;b;" appends a, "", b and "" after what
    // the vector already holds.
    setenv("PATH", "a;;b;", 1);
    std::vector<std::string> parts{"kept"};
    SplitPathVariable(parts);
    EXPECT_EQ(parts, (std::vector<std::string>{"kept", "a", "", "b", ""}));
    // An empty PATH appends nothing at all, not even one empty part, so the size stays 5.
    setenv("PATH", "", 1);
    SplitPathVariable(parts);
    EXPECT_EQ(parts.size(), 5u);
    setenv("PATH", old.c_str(), 1);
}

}  // namespace
