#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/dir.h>

#include <cstdio>
#include <ctime>

#include "device_fixture.h"
#include "devices/device_globals.h"
#include "devices/tw_csv.h"
#include "devices/tw_device.h"
#include "link/modbus.h"
#include "support/local_time.h"
#include "support/ports.h"

using namespace device_test;

namespace {

bool ends_with(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

class TwStore : public ::testing::Test {
  protected:
    void SetUp() override { quillet_test::take_device_ports(8); }
    void TearDown() override { g_current_device = nullptr; }

    std::unique_ptr<TW_Device> make(const wxString& name) {
        return std::make_unique<TW_Device>(nullptr, name, log.ctrl(), IF_COM, "/dev/null-port", "", 1, "",
                                           "127.0.0.1", 8899, false);
    }

    // A store as the end of a live chain leaves it: the last answer was valid.
    static void store(TW_Device& dev) {
        dev.answer_ok = true;
        dev.save_data();
    }

    static TwEventEntry event(int day, int code) {
        TwEventEntry e;
        e.time.year = 14;
        e.time.month = 2;
        e.time.day = static_cast<uint8_t>(day);
        e.time.hour = 8;
        e.time.minute = 30;
        e.time.second = 5;
        e.code = static_cast<uint16_t>(code);
        return e;
    }

    // A line of the file with every value 0 but PWM, the 20th field.
    static std::string line_with_pwm(int pwm) {
        // Date, time, station id, charger mode, U_bat ... AH_counter, then PWM, MPP_PWM ... Input4,
        // Internal_temp, the ten flags, five byte values and the sixteen cells.
        return "2014-02-14;08:30:05;0000000000000000000000;0;0.00;0.0;0.0;0.0;0.0;0;0.00;0.00;0.00;0.00;0.00;"
               "0.00;"
               "0.0;0;0.0;" +
               std::to_string(pwm) +
               ";0;0.000000;0.000000;0.000000;0.0;0.0;0.0;0.0;0.0;0.0;0;0.0;0.0;0.0;0.0;"
               "0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;"
               "0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0";
    }

    data_folder folder;
    log_window log;
};

}  // namespace

TEST_F(TwStore, FirstStoreWritesHeaderAndOneLine) {
    auto dev = make("Station 1");
    dev->image.set_real(tw_reg::u_bat, 12.5f);
    dev->answer_ok = false;
    dev->save_data();  // an invalid chain stores nothing
    EXPECT_EQ(dev->get_record_count(), 0);

    const std::time_t before = std::time(nullptr);
    store(*dev);
    ASSERT_EQ(dev->get_record_count(), 1);
    EXPECT_EQ(dev->next_step, nullptr);
    EXPECT_EQ(g_current_device, dev.get());
    const std::string content = read_file(folder.file("tw_Station 1.csv"));
    // Every value 0 but the battery voltage.
    expect_one_tw_record(
        content, before,
        "0000000000000000000000;0;12.50;0.0;0.0;0.0;0.0;0;0.00;0.00;0.00;0.00;0.00;0.00;0.0;0;0.0;0;0;"
        "0.000000;0.000000;0.000000;0.0;0.0;0.0;0.0;0.0;0.0;0;0.0;0.0;0.0;0.0;0;0;0;0;0;0;0;0;0;0;0;0;0;"
        "0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0");
    EXPECT_EQ(dev->get_u_bat_text(), "12.50");
    EXPECT_TRUE(log.text().Contains("Station 1: Data saved\n"));
    // The record carries the PC's time of the store.
    const PackedDateTime now = packed_local_now();
    EXPECT_EQ(dev->newest_record().reception_time().year, now.year);
}

TEST_F(TwStore, NewEventsRideOnOneLineOnceAndNotAgainAfterRestart) {
    {
        auto dev = make("ev");
        dev->image.set_event_slot(2, event(1, 12));
        dev->image.set_event_slot(7, event(2, 7));
        dev->image.set_event_slot(8, event(1, 12));  // the same entry twice is taken once
        store(*dev);
        ASSERT_EQ(dev->get_event_count(), 2);
        EXPECT_EQ(dev->get_event(0), event(1, 12));  // slot 9 down to slot 0
        EXPECT_EQ(dev->get_event(1), event(2, 7));
        EXPECT_EQ(dev->last_logged_event, 1);
        store(*dev);  // still in their slots: not taken again
        EXPECT_EQ(dev->get_event_count(), 2);
    }
    auto lines = split_crlf_lines(read_file(folder.file("tw_ev.csv")));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(ends_with(lines[1], "0;14-02-01 08:30:05,12;14-02-02 08:30:05,7")) << lines[1];
    EXPECT_EQ(lines[2].back(), '0');  // ends with the last cell

    auto again = make("ev");
    ASSERT_EQ(again->get_record_count(), 2);
    ASSERT_EQ(again->get_event_count(), 2);
    EXPECT_EQ(again->last_logged_event, 1);
    again->image.set_event_slot(0, event(2, 7));
    again->image.set_event_slot(1, event(3, 44));
    store(*again);
    lines = split_crlf_lines(read_file(folder.file("tw_ev.csv")));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(ends_with(lines[3], "0;14-02-03 08:30:05,44")) << lines[3];
    EXPECT_EQ(again->last_logged_event, 2);
}

TEST_F(TwStore, HistoryAndEventsStayBounded) {
    auto dev = make("bounded");
    for (int i = 0; i < 1005; ++i) {
        dev->image.reg[tw_reg::pwm] = static_cast<uint16_t>(i);
        dev->image.set_event_slot(i % 10, event(1 + i % 28, 1 + i));
        store(*dev);
    }
    EXPECT_EQ(dev->get_record_count(), 1000);
    EXPECT_EQ(dev->record(0).word(tw_reg::pwm), 5);
    EXPECT_EQ(dev->newest_record().word(tw_reg::pwm), 1004);
    EXPECT_EQ(dev->get_event_count(), 100);
    EXPECT_EQ(dev->last_logged_event, 99);
    EXPECT_EQ(dev->get_event(99).code, 1005);
    // Out-of-range indexes read neutral values instead of memory behind the containers.
    EXPECT_EQ(dev->get_event(100).code, 0);
    EXPECT_EQ(dev->record(-1).word(tw_reg::pwm), 0);
    EXPECT_EQ(dev->get_cell_voltage(200), 0.0);
}

TEST_F(TwStore, ConstructionLoadsTheLastThousandLines) {
    auto write_lines = [&](const std::string& file, int lines) {
        std::string s = std::string(tw_header_line) + "\r\n";
        for (int i = 1; i < lines; ++i) {
            s += line_with_pwm(i) + "\r\n";
        }
        write_file(folder.file(file), s);
    };
    struct load_case {
        int lines;
        int first;
    } cases[] = {{1001, 1}, {1500, 500}, {2, 1}};
    for (const load_case& c : cases) {
        write_lines("tw_load.csv", c.lines);
        auto dev = make("load");
        ASSERT_EQ(dev->get_record_count(), std::min(c.lines - 1, 1000)) << c.lines;
        EXPECT_EQ(dev->record(0).word(tw_reg::pwm), c.first) << c.lines;
        EXPECT_EQ(dev->newest_record().word(tw_reg::pwm), c.lines - 1) << c.lines;
        EXPECT_EQ(dev->newest_record().reg[tw_reg::station_id], 0);
    }
    // A line shorter than 10 characters ends the reading.
    write_file(folder.file("tw_load.csv"), std::string(tw_header_line) + "\r\n" + line_with_pwm(0) +
                                               "\r\nshort\r\n" + line_with_pwm(0) + "\r\n");
    log.clear();
    auto dev = make("load");
    EXPECT_EQ(dev->get_record_count(), 1);
    EXPECT_TRUE(log.text().empty()) << log.text();  // construction logs nothing
}

TEST_F(TwStore, RenameStartsANewFileAndKeepsTheOld) {
    auto dev = make("old");
    store(*dev);
    const std::string old_content = read_file(folder.file("tw_old.csv"));
    ASSERT_TRUE(dev->set_name("new"));
    store(*dev);
    EXPECT_EQ(read_file(folder.file("tw_old.csv")), old_content);
    const auto lines = split_crlf_lines(read_file(folder.file("tw_new.csv")));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], tw_header_line);
    EXPECT_EQ(dev->get_record_count(), 2);
    EXPECT_EQ(dev->get_name(), "new");
}

// A name that add and edit refuse (met in a settings file) keeps its device; its records go to a file
// inside the data folder under the name with every unsafe character replaced, and the log says so
// once. Renaming to such a name is still refused; an empty name makes no device.
TEST_F(TwStore, NamesThatCannotBeFileNamesKeepTheirDeviceAndASafeFile) {
    const struct {
        const char* name;
        const char* file;
    } cases[] = {
        {"..", "tw___.csv"},    {"../escape", "tw____escape.csv"}, {"a/b", "tw_a_b.csv"},
        {"a\\b", "tw_a_b.csv"}, {"tab\there", "tw_tab_here.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        const wxString name = wxString::FromUTF8(c.name);
        auto dev = TW_Device::create(nullptr, name, log.ctrl(), IF_COM, "", "", 1, "", "", 0, false);
        ASSERT_NE(dev, nullptr);
        EXPECT_EQ(dev->get_name(), name);
        store(*dev);
        store(*dev);
        const auto lines = split_crlf_lines(read_file(folder.file(c.file)));
        EXPECT_EQ(lines.size(), 3u);
        EXPECT_EQ(quillet_test::count_of(
                      std::string(log.text().utf8_str()),
                      std::string("Device name can not be a file name, its records go to ") + c.file + "\n"),
                  1u)
            << log.text();
        std::remove(folder.file(c.file).c_str());
    }
    EXPECT_EQ(TW_Device::create(nullptr, "", log.ctrl(), IF_COM, "", "", 1, "", "", 0, false), nullptr);
    auto dev = TW_Device::create(nullptr, "good", log.ctrl(), IF_COM, "", "", 1, "", "", 0, false);
    ASSERT_NE(dev, nullptr);
    EXPECT_FALSE(dev->set_name("../../evil"));
    EXPECT_EQ(dev->get_name(), "good");
    // Nothing was written outside the data folder.
    wxArrayString found;
    wxDir::GetAllFiles(wxString::FromUTF8(folder.path()) + "..", &found);
    for (const wxString& path : found) {
        EXPECT_TRUE(path.StartsWith(wxString::FromUTF8(folder.path()))) << path;
    }
}

TEST_F(TwStore, UnwritableFileKeepsItsContentAndTheRecord) {
    // A folder where the file should be cannot be opened for writing, by root neither.
    mkdir(folder.file("tw_blocked.csv").c_str(), 0755);
    auto dev = make("blocked");
    store(*dev);
    EXPECT_EQ(dev->get_record_count(), 1);
    EXPECT_TRUE(log.text().Contains("blocked: Error writing CSV file")) << log.text();
    EXPECT_TRUE(log.text().Contains("Data saved"));
}
