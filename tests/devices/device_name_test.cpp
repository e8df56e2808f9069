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
    EXPECT_TRUE(is_valid_device_name(wxString::FromUTF8("Zähler")));
}
