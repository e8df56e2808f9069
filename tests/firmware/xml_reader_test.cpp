// The part-description XML reader on a table of small documents.
#include <gtest/gtest.h>

#include "firmware/core/xml_reader.h"
#include "firmware_test_support.h"
#include "support/files.h"

namespace {

using quillet_test::collected_messages;

// A path names elements from the top-level one down, separated by single backslashes. A null value
// means GetValue is not called for that path.
struct lookup {
    const char* path;
    bool exists;
    const char* value;  // GetValue for paths that name a leaf
};

// One table row: the document text, the lookups to try on it, and the messages reading it must
// show, in order.
struct document {
    const char* what;
    const char* text;
    std::vector<lookup> lookups;
    std::vector<std::string> messages;  // shown while reading
};

// The rows pin these rules. Names are case-sensitive. An empty path, a doubled, leading or
// trailing backslash all fail. An empty element like <C/> exists with value "". Each line end
// inside a value becomes one blank, so "\n  text\n" reads as "   text ". A comment inside text is
// cut out and the pieces joined, so "1<!-- x -->2" gives "12". After an unclosed element, a later
// top-level element may or may not be read, depending on where the unclosed element sits.
TEST(XMLReader, ReadsTheDocumentsOfTheTable) {
    const std::string unclosed_comment =
        "Unclosed comment tag encountered! Comment start-tag '<!--' found, but no closing '-->'.";
    // clang-format off
    const document documents[] = {
        {"nested elements", "<A><B>12</B><C/></A>",
         {{"A", true, nullptr}, {"A\\B", true, "12"}, {"A\\C", true, ""}, {"A\\B\\X", false, nullptr},
          {"a\\b", false, nullptr}, {"", false, nullptr}, {"A\\\\B", false, nullptr}, {"\\A", false, nullptr},
          {"A\\", false, nullptr}},
         {}},
        {"prolog, attributes, blank before />", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<A x='1'>\n<B y=\"2\" z='3'>v</B>\n<C />\n< D>w</D >\n</A>",
         {{"A\\B", true, "v"}, {"A\\C", true, ""}, {"A\\D", true, "w"}}, {}},
        {"comments anywhere, also inside text", "<!-- head --><A><B>1<!-- x -->2</B><!--\n<C>3</C>\n--></A>",
         {{"A\\B", true, "12"}, {"A\\C", false, nullptr}}, {}},
        {"a value keeps its blanks and the joined line ends", "<A>\n<B>\n  text\n</B>\n</A>",
         {{"A\\B", true, "   text "}}, {}},
        {"a tag split over lines", "<A\n  x='1'\n><B>5</B></A>", {{"A\\B", true, "5"}}, {}},
        {"two children of one name: the first counts", "<A><B>1</B><B>2</B></A>", {{"A\\B", true, "1"}}, {}},
        {"a closing tag at the top level ends the parse", "<A><B>1</B></A></X><Z>2</Z>",
         {{"A\\B", true, "1"}, {"Z", false, nullptr}}, {}},
        {"an unclosed element inside another: reading goes on after the outer element",
         "<A><B>1</B><C><D>2</D></A><E>3</E>",
         {{"A\\B", true, "1"}, {"A\\C", false, nullptr}, {"E", true, "3"}},
         {"Closing tag not found! Opening tag '<C>' found, but not closing '</C>'."}},
        {"an unclosed element at the top level ends the parse", "<A><B>1</B></A><C><D>2</D><E>3</E>",
         {{"A\\B", true, "1"}, {"C", false, nullptr}, {"E", false, nullptr}},
         {"Closing tag not found! Opening tag '<C>' found, but not closing '</C>'."}},
        {"an unnamed tag", "<A><B>1</B><>x</></A>", {{"A\\B", true, "1"}},
         {"Unnamed tag encountered! No text between '<' and '>'."}},
        {"an unclosed tag", "<A><B>1</B></A><C",
         {{"A\\B", true, "1"}},
         {"Unclosed tag encountered! Tag start token '<' found, but not closing '>'.",
          "Unclosed tag encountered! Tag start token '<' found, but no closing '>'."}},
        // What stays of the comment reads as an element named "!--" without its closing tag.
        {"an unclosed comment", "<A><B>1</B></A><!-- <C>2</C>", {{"A\\B", true, "1"}, {"C", false, nullptr}},
         {unclosed_comment, "Closing tag not found! Opening tag '<!-->' found, but not closing '</!-->'."}},
    };
    // clang-format on
    for (const document& d : documents) {
        // Messages are checked in two phases: those from FromText first, then the list is cleared
        // so lookups are judged on their own.
        collected_messages messages;
        auto reader = XMLReader::FromText(d.text);
        EXPECT_EQ(messages.texts(), d.messages) << d.what;
        messages.clear();
        // Values are given only for paths expected to exist, so each GetValue here must succeed
        // silently.
        for (const lookup& l : d.lookups) {
            EXPECT_EQ(reader->Exists(l.path), l.exists) << d.what << ": " << l.path;
            if (l.value) {
                EXPECT_EQ(reader->GetValue(l.path), l.value) << d.what << ": " << l.path;
            }
        }
        EXPECT_TRUE(messages.list.empty()) << d.what << ": Exists and good lookups show nothing";
    }
}

// Each failed GetValue shows one message and returns "". The three failures are a missing name, a
// path ending at an element with children ("A\\C" is "not an element"), and a path continuing
// below a leaf. A path to the leaf under C still works.
TEST(XMLReader, FailedLookupsShowTheirMessageAndGiveNothing) {
    collected_messages messages;
    auto reader = XMLReader::FromText("<A><B>12</B><C><D>4</D></C></A>");
    EXPECT_EQ(reader->GetValue("A\\X"), "");
    EXPECT_EQ(reader->GetValue("A\\C"), "");
    EXPECT_EQ(reader->GetValue("A\\B\\D"), "");
    EXPECT_EQ(reader->GetValue("A\\C\\D"), "4");
    EXPECT_EQ(messages.texts(),
              (std::vector<std::string>{"Node 'X' not found!", "Node 'C' is not an element!",
                                        "Illegal path: (A\\B\\D)!"}));
}

// The failure to open is shown at construction. Exists stays silent and answers false, while
// GetValue reports its first path part as not found.
TEST(XMLReader, AFileThatCannotBeOpenedHoldsNoTree) {
    collected_messages messages;
    XMLReader reader("/nonexistent/part.xml");
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_FALSE(reader.Exists("AVRPART"));
    EXPECT_EQ(reader.GetValue("AVRPART\\MEMORY"), "");
    EXPECT_EQ(messages.texts(),
              (std::vector<std::string>{"Error opening part description file", "Node 'AVRPART' not found!"}));
}

// The document is 10000 levels deep with one leaf at the bottom. The lookup only descends three
// levels, so the test checks that reading the full depth finishes and shows nothing.
TEST(XMLReader, DeepNestingNeitherCrashesNorOverflows) {
    collected_messages messages;
    std::string text;
    for (int i = 0; i < 10000; ++i) {
        text += "<a>";
    }
    text += "<b>1</b>";
    for (int i = 0; i < 10000; ++i) {
        text += "</a>";
    }
    auto reader = XMLReader::FromText(text);
    EXPECT_TRUE(reader->Exists("a\\a\\a"));
    EXPECT_TRUE(messages.list.empty());
}

}  // namespace
