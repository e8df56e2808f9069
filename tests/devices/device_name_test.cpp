/*
 * Checks is_valid_device_name and file_safe_device_name. The first refuses empty names and names
 * with "..", slashes, backslashes or control characters. The second replaces such characters with
 * '_', character by character. Dots in a run of two or more are replaced, while single dots stay.
 */
#include <gtest/gtest.h>

#include "devices/device_name.h"

TEST(DeviceName, RefusesNamesThatWouldLeaveOrHideInTheDataFolder) {
    struct Case {
        const char* name;
        bool ok;
    } cases[] = {
        {"Station 1", true}, {"TW-Nord_2", true},  {"a.b", true},   {"", false},
        {"..", false},       {"../x", false},      {"a/b", false},  {"a\\b", false},
        {"x..y", false},     {"tab\there", false}, {"nl\n", false}, {"del\x7f", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_valid_device_name(wxString::FromUTF8(c.name)), c.ok) << c.name;
    }
    // Letters outside ASCII are accepted.
    EXPECT_TRUE(is_valid_device_name(wxString::FromUTF8("Zähler")));
}

TEST(DeviceName, FileSafeFormReplacesEveryUnsafeCharacter) {
    const struct {
        const char* name;
        const char* safe;
    } cases[] = {
        {"Station 1", "Station 1"},
        {"a.b", "a.b"},
        {"..", "__"},
        {"../x", "___x"},
        {"x...y", "x___y"},
        {"a/b", "a_b"},
        {"a\\b\\c", "a_b_c"},
        {"tab\there", "tab_here"},
        {"nl\n", "nl_"},
        {"del\x7f", "del_"},
        {"/", "_"},
        {".a.", ".a."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(file_safe_device_name(wxString::FromUTF8(c.name)), wxString::FromUTF8(c.safe)) << c.name;
    }
    // Letters outside ASCII are kept as they are, and only the slash becomes '_'.
    EXPECT_EQ(file_safe_device_name(wxString::FromUTF8("Zähler/Süd")), wxString::FromUTF8("Zähler_Süd"));
}
