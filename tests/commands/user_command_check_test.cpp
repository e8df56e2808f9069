// The user command's text: what is sent and what is refused before anything goes out.
#include <gtest/gtest.h>

#include "link/link_types.h"
#include "mainwindow/menu_commands.h"

namespace {

// Every case is checked against a limit of 253 bytes. Accepted text must report its byte count and
// an empty error, while refused text must quote the offending token and say nothing was sent. The
// table expects splitting on spaces, tabs, CR and LF, and expects one or two hex digits per token,
// with an optional 0x or 0X. So "0x64 0X03 a" counts 3 bytes, while "1ff", "0x123" and a bare "0x"
// are refused.
TEST(UserCommandCheck, AcceptsHexBytesAndRefusesEverythingElse) {
    const struct {
        const char* text;
        bool ok;
        size_t bytes;
        const char* named;  // the part of the text the message must quote
    } cases[] = {
        {"01 0B 00 00 00 06 FF 03 00 00 00 01", true, 12, ""},
        {"  1\t2\r\n3   ff\n", true, 4, ""},
        {"0x64 0X03 a", true, 3, ""},
        {"   ", true, 0, ""},
        {"01 1ff", false, 0, "1ff"},
        {"01 -3", false, 0, "-3"},
        {"+1", false, 0, "+1"},
        {"0x", false, 0, "0x"},
        {"0x123", false, 0, "0x123"},
        {"01 zz", false, 0, "zz"},
        {"01,03", false, 0, "01,03"},
        {"01 0g", false, 0, "0g"},
        {"64 03 00 00 00 02 \xc3\xa4", false, 0, "\xc3\xa4"},
        {"01\xc2\xa0"
         "03",
         false, 0, "01"},  // a no-break space separates nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // FromUTF8 keeps the multibyte cases as the characters the message has to quote.
        const user_command_check check = check_user_command(wxString::FromUTF8(c.text), 253);
        EXPECT_EQ(c.ok, check.ok);
        if (c.ok) {
            EXPECT_EQ(c.bytes, check.byte_count);
            EXPECT_TRUE(check.error.empty());
        } else {
            EXPECT_NE(wxNOT_FOUND, check.error.Find(wxString::FromUTF8(c.named))) << check.error;
            EXPECT_NE(wxNOT_FOUND, check.error.Find("Nothing was sent"));
        }
    }
}

TEST(UserCommandCheck, LongTokensAreQuotedShortened) {
    // The 5000 sevens form one token. Keeping the message under 300 characters means the quoted
    // token must be shortened, not echoed whole.
    const user_command_check check = check_user_command(wxString('7', 5000), 253);
    EXPECT_FALSE(check.ok);
    EXPECT_LT(check.error.length(), 300u);
}

TEST(UserCommandCheck, AFrameHoldsNoMoreThanItsLinkCarries) {
    EXPECT_EQ(253u, max_user_command_bytes(IF_COM));
    EXPECT_EQ(253u, max_user_command_bytes(IF_TCP_CLIENT));
    EXPECT_EQ(256u, max_user_command_bytes(IF_TCP_SERVER));

    // bytes(n) yields n tokens of "AB ", so bytes(253) is exactly 253 bytes.
    auto bytes = [](size_t n) {
        wxString text;
        for (size_t i = 0; i < n; ++i) {
            text << "AB ";
        }
        return text;
    };
    // Text at the limit is accepted and one byte more is refused. The message must name both
    // numbers, e.g. 254 and 253.
    for (size_t limit : {253u, 256u}) {
        EXPECT_TRUE(check_user_command(bytes(limit), limit).ok);
        const user_command_check over = check_user_command(bytes(limit + 1), limit);
        EXPECT_FALSE(over.ok);
        EXPECT_NE(wxNOT_FOUND,
                  over.error.Find(wxString::Format("%lu", static_cast<unsigned long>(limit + 1))));
        EXPECT_NE(wxNOT_FOUND, over.error.Find(wxString::Format("%lu", static_cast<unsigned long>(limit))));
    }
    // Far beyond any buffer: refused the same way, nothing cut off silently.
    EXPECT_FALSE(check_user_command(bytes(100000), 256).ok);
}

}  // namespace
