/*
 * Checks the text forms that records take in the CSV files and how they read back. A
 * TwRegisterImage becomes one ";"-separated line followed by event fields, and a
 * CelvoRegisterImage becomes a shorter line of its own. The matching parse functions fill a zeroed
 * image and an event deque from such text and read what they can from malformed input. The
 * CsvStore tests cover append_csv_line, which writes the header only into an empty file and first
 * closes a cut-off last line, and read_csv_tail, which returns the last lines without the header
 * and limits how much it loads. The last test checks where GetDataFolder places the folder under
 * HOME and XDG_DATA_HOME.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/filename.h>

#include <cmath>

#include "device_fixture.h"
#include "devices/celvo_csv.h"
#include "devices/csv_store.h"
#include "devices/device_globals.h"
#include "devices/tw_csv.h"

using device_test::data_folder;
using device_test::read_file;
using device_test::write_file;

namespace {

// Builds an event from plain numbers. Each value is narrowed with static_cast, so the literals
// passed in must fit uint8_t (time fields) or uint16_t (code). The year is the two-digit form, so
// 14 prints as "14-" in tw_csv_event_field.
TwEventEntry event(int y, int mo, int d, int h, int mi, int s, int code) {
    TwEventEntry e;
    e.time.year = static_cast<uint8_t>(y);
    e.time.month = static_cast<uint8_t>(mo);
    e.time.day = static_cast<uint8_t>(d);
    e.time.hour = static_cast<uint8_t>(h);
    e.time.minute = static_cast<uint8_t>(mi);
    e.time.second = static_cast<uint8_t>(s);
    e.code = static_cast<uint16_t>(code);
    return e;
}

}  // namespace

// Each register set here shows up in a known field. bat_temp holds -123 cast to uint16_t and
// prints "-123", so that word is read as signed. i_limit_bat 65535 prints unsigned. u_equalize
// 14.45f prints with one decimal as "14.4". output_state 0x0800 prints 8, its high byte.
TEST(TwCsvLine, ExactFieldsOfOneRecord) {
    TwRegisterImage r;
    PackedDateTime t;
    t.year = 14;
    t.month = 2;
    t.day = 14;
    t.hour = 8;
    t.minute = 30;
    t.second = 5;
    r.set_reception_time(t);
    r.reg[tw_reg::station_id] = 0x3373;
    r.reg[tw_reg::charger_mode] = 0x0003;
    r.set_real(tw_reg::u_bat, 12.5f);
    r.reg[tw_reg::bat_temp] = static_cast<uint16_t>(-123);
    r.set_real(tw_reg::u_equalize, 14.45f);
    r.reg[tw_reg::i_limit_bat] = 65535;
    r.reg[tw_reg::output_state] = 0x0800;
    r.reg[tw_reg::internal_temp] = static_cast<uint16_t>(-7);
    r.reg[tw_reg::hvp_internal_temp_err] = 0x0200;      // Internal_temp_err set, HVP clear
    r.reg[tw_reg::communication_temp_sensor] = 0x0107;  // Communication_err 7, sensor error set
    r.reg[tw_reg::cell_first] = 3312;
    // Cells lie 7 registers apart, so cell_first + 7 * 15 is the sixteenth cell and gives the
    // line's last field, 65535.
    r.reg[tw_reg::cell_first + 7 * 15] = 65535;
    const std::string line = tw_csv_record_line(r);
    EXPECT_EQ(line,
              "2014-02-14;08:30:05;7333000000000000000000;3;12.50;0.0;0.0;0.0;0.0;-123;0.00;0.00;0.00;0.00;"
              "0.00;0.00;14.4;65535;0.0;0;0;0.000000;0.000000;0.000000;0.0;0.0;0.0;0.0;0.0;0.0;8;0.0;0.0;"
              "0.0;0.0;-7;1;0;0;0;0;0;0;0;1;0;7;0;0;0;0;3312;0;0;0;0;0;0;0;0;0;0;0;0;0;0;65535");
    // An event field is "yy-mm-dd hh:mm:ss,code", with a comma between the time and the code.
    EXPECT_EQ(tw_csv_event_field(event(14, 2, 14, 8, 30, 5, 12)), "14-02-14 08:30:05,12");
    // 67 header fields, each followed by ";"
    EXPECT_EQ(std::count(tw_csv_header().begin(), tw_csv_header().end(), ';'), 67);
}

// Fields that have no readable form come back as zero from the {}-initialised image rather than as
// the written value. These are station_id and a charger_mode with no text.
TEST(TwCsvLine, RoundTripKeepsFieldsAndEvents) {
    TwRegisterImage r;
    r.reg[tw_reg::station_id] = 0x1234;  // not read back
    r.reg[tw_reg::bat_temp] = static_cast<uint16_t>(-123);
    r.set_real(tw_reg::u_bat, 13.25f);
    r.set_real(tw_reg::gps_latitude, 48.123456f);
    r.reg[tw_reg::charger_mode] = 7;  // no text: read back as 0
    r.reg[tw_reg::output_state] = 0x0500;
    r.reg[tw_reg::sl_current_led_pwm] = 0xC800;
    r.reg[tw_reg::cell_first + 7 * 3] = 3401;
    // Events follow the record's fields, separated by ";", the same separator as in the file.
    std::string line = tw_csv_record_line(r) + ";" + tw_csv_event_field(event(14, 12, 31, 23, 59, 58, 7)) +
                       ";" + tw_csv_event_field(event(15, 1, 1, 0, 0, 1, 57));
    TwRegisterImage back{};
    std::deque<TwEventEntry> events;
    tw_csv_parse_line(line, back, events);
    EXPECT_EQ(back.reg[tw_reg::station_id], 0);
    EXPECT_EQ(back.signed_word(tw_reg::bat_temp), -123);
    EXPECT_FLOAT_EQ(back.real(tw_reg::u_bat), 13.25f);
    // Coordinates are printed with six decimals, so only a 1e-5 tolerance holds after the round
    // trip.
    EXPECT_NEAR(back.real(tw_reg::gps_latitude), 48.123456f, 1e-5);
    EXPECT_EQ(back.low_byte(tw_reg::charger_mode), 0);
    EXPECT_EQ(back.high_byte(tw_reg::output_state), 5);
    // 0xC800 has high byte 0xC8, which is 200; only that byte is kept.
    EXPECT_EQ(back.high_byte(tw_reg::sl_current_led_pwm), 200);
    EXPECT_EQ(back.cell_mv(3), 3401);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], event(14, 12, 31, 23, 59, 58, 7));
    EXPECT_EQ(events[1], event(15, 1, 1, 0, 0, 1, 57));
}

TEST(TwCsvLine, MalformedLinesReadWhatTheyCan) {
    const char* lines[] = {
        "2014-02-14;08:30",                   // cut short
        "garbage without separators at all",  // no date, no fields
        "2014-13-45;99:99:99;x;9;abc;1e999;-1e999;nan;inf;99999999999999999999;;;;",
        "2014-02-14;08:30:05;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;"
        ";",
        "2014-02-14;08:30:05;id;1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22;23;24;25;26;27;28;"
        "29;30;"
        "31;32;33;34;35;36;37;38;39;40;41;42;43;44;45;46;47;48;49;50;51;52;53;54;55;56;57;58;59;60;61;62;63;"
        "64;"
        "no-date,3;14-02-14 08:30:05;;after the empty field",
    };
    // Each line is parsed into a fresh image and deque. Only the absence of a crash is checked
    // here.
    for (const char* line : lines) {  // none of them may crash or read out of bounds
        TwRegisterImage back{};
        std::deque<TwEventEntry> events;
        tw_csv_parse_line(line, back, events);
    }
    // An unparsable date keeps zeros; valid fields after it are still read.
    TwRegisterImage back{};
    std::deque<TwEventEntry> events;
    // Month 13 fails the date, so the date stays zero. The time and the fields after it are still
    // placed by position.
    tw_csv_parse_line("2014-13-45;08:30:05;x;2;12.5", back, events);
    EXPECT_EQ(back.reception_time().month, 0);
    EXPECT_EQ(back.reception_time().hour, 8);
    EXPECT_EQ(back.low_byte(tw_reg::charger_mode), 2);
    EXPECT_FLOAT_EQ(back.real(tw_reg::u_bat), 12.5f);
    // Out-of-range numbers give defined values.
    TwRegisterImage big{};
    // 1e999 overflows float, so u_bat holds infinity rather than a clamped or zero value.
    tw_csv_parse_line("2014-02-14;08:30:05;x;1;1e999;0;0;0;0;1e30", big, events);
    EXPECT_TRUE(std::isinf(big.real(tw_reg::u_bat)));
    // Events: a field without a comma has code 0; an empty field ends the events.
    std::deque<TwEventEntry> ev;
    TwRegisterImage e{};
    // lines[4] has Date, Time, id and 64 numbered fields, 67 in all, matching the header. Event
    // parsing starts after them. "no-date,3" gives code 3 with a zero time. The next field has no
    // comma, so it gives code 0 with hour 8. The empty field stops parsing, so the last text is
    // not read.
    tw_csv_parse_line(lines[4], e, ev);
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].code, 3);
    EXPECT_EQ(ev[0].time.year, 0);
    EXPECT_EQ(ev[1].code, 0);
    EXPECT_EQ(ev[1].time.hour, 8);
}

// The numbers trace a fixed scale. u 825 at 0.004 V per count gives 3.300000. t 425 gives (425 -
// 300) / 5 = 25.000000, and 420 and 430 give 24 and 26. Mode through Tshutdown print 0 and
// DelayCnt prints last.
TEST(CelvoCsvLine, ExampleLineAndReadBack) {
    CelvoRegisterImage r;
    r.reg[celvo_reg::u] = 825;
    r.reg[celvo_reg::u_min] = 820;
    r.reg[celvo_reg::u_max] = 830;
    r.reg[celvo_reg::t] = 425;
    r.reg[celvo_reg::t_min] = 420;
    r.reg[celvo_reg::t_max] = 430;
    r.reg[celvo_reg::pwm] = 12;
    r.reg[celvo_reg::delay_counter] = 3;
    PackedDateTime t;
    t.year = 14;
    t.month = 2;
    t.day = 14;
    t.hour = 12;
    r.set_reception_time(t);
    const std::string line = celvo_csv_line(r);
    EXPECT_EQ(line,
              "2014-02-14 12:00:00;3.300000;3.280000;3.320000;25.000000;24.000000;26.000000;12;0;0;0;0;0;3");
    EXPECT_EQ(celvo_csv_header(),
              "Date_Time;U;Umin;Umax;T;Tmin;Tmax;PWM;Mode;OVP;LVP;Ushutdown;Tshutdown;DelayCnt");

    // OVP 2 is written as "1", so the read-back gives 1 and not 2.
    r.reg[celvo_reg::ovp] = 2;  // the log writes 1 for any state other than 0
    r.reg[celvo_reg::u_shutdown] = 1;
    CelvoRegisterImage back{};
    back.reg[celvo_reg::serial_number] = 0;
    celvo_csv_parse_line(celvo_csv_line(r), back);
    // Reading divides by 0.004 and truncates. 3.3 / 0.004 comes out a little under 825 in floating
    // point, so it reads 824. Likewise 3.28 reads 819. Temperatures map back exactly.
    EXPECT_EQ(back.reg[celvo_reg::u], 824);  // 3.300000 / 0.004 lies just below 825
    EXPECT_EQ(back.reg[celvo_reg::u_min], 819);
    EXPECT_EQ(back.reg[celvo_reg::t], 425);
    EXPECT_EQ(back.reg[celvo_reg::t_min], 420);
    EXPECT_EQ(back.reg[celvo_reg::ovp], 1);
    EXPECT_EQ(back.reg[celvo_reg::u_shutdown], 1);
    EXPECT_EQ(back.reg[celvo_reg::t_shutdown], 0);
    EXPECT_EQ(back.reg[celvo_reg::delay_counter], 3);
    EXPECT_EQ(back.reception_time(), r.reception_time());

    // Missing fields: a voltage reads 0, a temperature 300 (0 degrees).
    CelvoRegisterImage short_back{};
    // Missing fields leave the raw value that means zero. For a voltage that is 0; for a
    // temperature it is 300, the offset of 0 degrees.
    celvo_csv_parse_line("2014-02-14 12:00:00;3.3", short_back);
    EXPECT_EQ(short_back.reg[celvo_reg::u_max], 0);
    EXPECT_EQ(short_back.reg[celvo_reg::t], 300);
    CelvoRegisterImage junk{};
    // An unparsable date leaves reception_time at its default, whatever the fields after it hold.
    celvo_csv_parse_line("not a date;1e300;-1e300;nan;x;;;;;;;;;;;;;;;;", junk);
    EXPECT_EQ(junk.reception_time(), PackedDateTime{});
}

TEST(CsvStore, AppendWritesHeaderOnceAndRepairsMissingLineEnd) {
    data_folder folder;
    const std::string path = folder.file("tw_a.csv");
    // The header is written once, and every line, the header included, ends with CR LF.
    ASSERT_TRUE(append_csv_line(path, "H;", "one"));
    ASSERT_TRUE(append_csv_line(path, "H;", "two"));
    EXPECT_EQ(read_file(path), "H;\r\none\r\ntwo\r\n");

    // A last line without CR LF is closed first, so the new record does not join the cut-off text.
    write_file(path, "H;\r\ncut off line");  // e.g. a crash while the line was written
    ASSERT_TRUE(append_csv_line(path, "H;", "three"));
    EXPECT_EQ(read_file(path), "H;\r\ncut off line\r\nthree\r\n");

    // An empty file counts as new and gets the header again.
    write_file(path, "");
    ASSERT_TRUE(append_csv_line(path, "H;", "four"));
    EXPECT_EQ(read_file(path), "H;\r\nfour\r\n");
}

TEST(CsvStore, UnwritableFileIsKeptAndReported) {
    data_folder folder;
    const std::string path = folder.file("tw_locked.csv");
    write_file(path, "H;\r\nold line\r\n");
    // Mode 0444 makes the append fail for a non-root user. The mode is restored right after the
    // call so that the folder can be removed whatever the outcome.
    chmod(path.c_str(), 0444);
    std::string error;
    const bool written = append_csv_line(path, "H;", "new", &error);
    chmod(path.c_str(), 0644);
    if (geteuid() == 0) {
        // root writes read-only files anyway; a folder in place of the file shows the failure instead
        EXPECT_TRUE(written);
    } else {
        EXPECT_FALSE(written);
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(read_file(path), "H;\r\nold line\r\n");
    }
    // A folder at the file's path makes the append fail even for root.
    const std::string dir = folder.file("tw_dir.csv");
    mkdir(dir.c_str(), 0755);
    EXPECT_FALSE(append_csv_line(dir, "H;", "new", &error));
    EXPECT_FALSE(error.empty());
}

TEST(CsvStore, TailReadsAtMostTheLastLinesAndNeverTheHeader) {
    data_folder folder;
    const std::string path = folder.file("tail.csv");
    auto make = [&](int lines, const char* end) {
        std::string s = "HEADER";
        for (int i = 1; i < lines; ++i) {
            s += "\r\nline " + std::to_string(i);
        }
        s += end;
        write_file(path, s);
    };
    struct tail_case {
        int lines;  // header included
        const char* end;
        size_t expected;
        const char* first;
    } cases[] = {
        {1, "\r\n", 0, nullptr},
        {2, "\r\n", 1, "line 1"},
        {1001, "\r\n", 1000, "line 1"},
        {1002, "\r\n", 1000, "line 2"},
        {1500, "\r\n", 1000, "line 500"},
        {1500, "", 1000, "line 500"},
        {3, "", 2, "line 1"},
        {40000, "\r\n", 1000, "line 39000"},
    };
    for (const tail_case& c : cases) {
        make(c.lines, c.end);
        const auto lines = read_csv_tail(path, 1000);
        ASSERT_EQ(lines.size(), c.expected) << c.lines;
        if (c.first) {
            EXPECT_EQ(lines.front(), c.first) << c.lines;
            // The last returned line is always the last data line, "line lines - 1".
            EXPECT_EQ(lines.back(), "line " + std::to_string(c.lines - 1)) << c.lines;
        }
    }
    write_file(path, "");
    EXPECT_TRUE(read_csv_tail(path).empty());
    // A missing file and a folder both read as no lines, like an empty file.
    EXPECT_TRUE(read_csv_tail(folder.file("missing.csv")).empty());
    EXPECT_TRUE(read_csv_tail(folder.path()).empty());  // a folder
    // LF-only lines (edited by hand) read the same.
    write_file(path, "H\nfirst line\nsecond line\n");
    EXPECT_EQ(read_csv_tail(path), (std::vector<std::string>{"first line", "second line"}));
}

// A file without line ends, or with lines far longer than any record, is not read whole: only the last
// 64 KiB per line asked for. A line that begins before them is not loaded; the lines after it are.
TEST(CsvStore, TailReadOfHugeLinesReadsNoMoreThan64KiBPerLine) {
    data_folder folder;
    const std::string path = folder.file("tw_huge.csv");
    const std::string long_line(60 * 1024, 'x');  // longer than any record, shorter than the limit
    const std::string huge_line(200 * 1024, 'y');
    struct huge_case {
        const char* what;
        std::string text;
        size_t max_lines;
        std::vector<std::string> expected;
    } cases[] = {
        {"no line end at all", std::string(3 * 1024 * 1024, 'z'), 2, {}},
        {"one huge line, then a record", "H\r\n" + huge_line + "\r\nrecord\r\n", 2, {"record"}},
        {"two long lines within the limit",
         "H\r\n" + long_line + "\r\n" + long_line + "\r\n",
         2,
         {long_line, long_line}},
        {"a huge line amid records",
         "H\r\none\r\n" + huge_line + "\r\ntwo\r\nthree\r\n",
         3,
         {"two", "three"}},
    };
    // The window is max_lines times 64 KiB. With 2 lines asked, 3 MiB with no line end gives
    // nothing. A 200 KiB line starts before the 128 KiB window, so it is dropped while the lines
    // after it are kept. With 3 lines asked, the 192 KiB window still cuts the huge line, so "one"
    // before it is not read either.
    for (const huge_case& c : cases) {
        write_file(path, c.text);
        EXPECT_EQ(read_csv_tail(path, c.max_lines), c.expected) << c.what;
    }
}

TEST(DataFolder, XdgDataHomeElseHomeAndCreatedWhenMissing) {
    char templ[] = "/tmp/quillet-home.XXXXXX";
    // A fresh temporary HOME keeps the fallback path under the test's control. The old HOME is
    // restored at the end.
    ASSERT_NE(mkdtemp(templ), nullptr);
    const std::string home = templ;
    const char* old_home = getenv("HOME");
    const std::string saved_home = old_home ? old_home : "";
    setenv("HOME", home.c_str(), 1);
    struct folder_case {
        const char* xdg;  // nullptr: unset
        std::string expected;
    } cases[] = {
        {nullptr, home + "/.local/share/quillet/"},
        {"relative/path", home + "/.local/share/quillet/"},  // XDG: relative paths are ignored
        {"", home + "/.local/share/quillet/"},
    };
    // An unset, a relative or an empty XDG_DATA_HOME each fall back to HOME/.local/share/quillet/.
    for (const folder_case& c : cases) {
        if (c.xdg) {
            setenv("XDG_DATA_HOME", c.xdg, 1);
        } else {
            unsetenv("XDG_DATA_HOME");
        }
        EXPECT_EQ(std::string(GetDataFolder().fn_str()), c.expected);
    }
    const std::string xdg = home + "/xdg";
    setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    EXPECT_EQ(std::string(GetDataFolder().fn_str()), xdg + "/quillet/");
    // GetDataFolder also creates the folder when it is missing, not only names it.
    EXPECT_TRUE(wxFileName::DirExists(xdg + "/quillet"));
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", saved_home.c_str(), 1);
    // Removes the whole temporary HOME, including the folders GetDataFolder made.
    wxFileName::Rmdir(home, wxPATH_RMDIR_RECURSIVE);
}
