// The station event log: one line per event of the selected charge controller, rebuilt whole on
// every refresh.
#include <wx/textctrl.h>

#include "display_fixture.h"
#include "mainwindow/event_log_texts.h"
#include "sim/celvo_sim.h"
#include "sim/tw_sim.h"

namespace display_test {
namespace {

TwEventEntry event(uint8_t year, uint8_t month, uint8_t day, uint16_t code) {
    TwEventEntry e;
    e.time = PackedDateTime{year, month, day, 10, 20, 30};
    e.code = code;
    return e;
}

TEST(EventLogText, OneLinePerEntryWithTheTextOfItsCode) {
    const struct {
        TwEventEntry entry;
        const char* line;
    } cases[] = {
        {event(14, 2, 3, 1), "2014-02-03 10:20:30 : DOOR OPEN\r\n"},
        {event(14, 2, 3, 48), "2014-02-03 10:20:30 : BMS COMMUNICATION TIMEOUT ERROR\r\n"},
        {event(26, 12, 31, 57), "2026-12-31 10:20:30 : TW COMMUNICATION BYTE COUNT ERROR\r\n"},
        // Codes without a text leave the line after the date.
        {event(14, 2, 3, 0), "2014-02-03 10:20:30 : \r\n"},
        {event(14, 2, 3, 58), "2014-02-03 10:20:30 : \r\n"},
        {event(14, 2, 3, 65535), "2014-02-03 10:20:30 : \r\n"},
        // Bytes the device clock should never hold still give a line of the same layout.
        {event(255, 255, 255, 2), "2255-255-255 10:20:30 : DOOR CLOSED\r\n"},
    };
    std::deque<TwEventEntry> all;
    wxString expected;
    for (const auto& c : cases) {
        EXPECT_EQ(event_log_text({c.entry}), c.line) << c.entry.code;
        all.push_back(c.entry);
        expected += c.line;
    }
    EXPECT_EQ(event_log_text(all), expected);
    EXPECT_EQ(event_log_text({}), "");
}

class StationLogTest : public DisplayTest {
  protected:
    void SetUp() override {
        DisplayTest::SetUp();
        write_ini({{"Roof"}, {"Cell", DEVICE_TYPE_CELVO}});
        start();
        roof = tw("Roof");
        ASSERT_TRUE(roof);
    }
    std::string log_text() const { return std::string(frame->station_log->GetValue().utf8_str()); }
    TW_Device* roof = nullptr;
};

TEST_F(StationLogTest, TheSelectedControllersEventsOldestFirstRebuiltNotAppended) {
    select(roof);
    EXPECT_EQ(log_text(), "");  // no events yet
    roof->events = {event(14, 2, 3, 1), event(14, 2, 4, 2)};
    store(roof, quillet_sim::tw_sample_image());  // its two slots hold two more events
    const std::string first = log_text();
    EXPECT_EQ(first.rfind("2014-02-03 10:20:30 : DOOR OPEN\r\n2014-02-04 10:20:30 : DOOR CLOSED\r\n", 0), 0u)
        << first;
    EXPECT_EQ(roof->get_event_count(), 4);
    EXPECT_NE(first.find("2014-02-14 08:30:05 : TEMP TOO HIGH\r\n"), std::string::npos) << first;
    frame->UpdateDisplay(true);
    frame->UpdateEventLog();
    EXPECT_EQ(log_text(), first);
}

TEST_F(StationLogTest, EmptiedWhenNoChargeControllerIsSelected) {
    roof->events = {event(14, 2, 3, 1)};
    select(roof);
    EXPECT_FALSE(log_text().empty());
    select(celvo("Cell"));
    EXPECT_FALSE(log_text().empty());  // the balancer's refresh leaves it alone
    frame->UpdateEventLog();
    EXPECT_EQ(log_text(), "");
    select(roof);
    EXPECT_FALSE(log_text().empty());
    select_root();
    frame->UpdateEventLog();
    EXPECT_EQ(log_text(), "");
}

}  // namespace
}  // namespace display_test
