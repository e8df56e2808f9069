/*
 * The tests check how a cell balancer device keeps its history. save_data appends one CSV line per
 * accepted answer to celvo_<name>.csv in the data folder and keeps the newest 1000 records in
 * memory, and a new device reloads the last 1000 lines of its file. The accessors read values from
 * the newest record. The fixture reserves device ports before each test and clears
 * g_current_device afterwards, because storing a record points it at the device. store() sets
 * answer_ok first, since save_data with answer_ok false stores nothing.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>

#include "device_fixture.h"
#include "devices/celvo.h"
#include "devices/device_globals.h"
#include "link/modbus.h"
#include "support/local_time.h"
#include "support/ports.h"

using namespace device_test;

namespace {

class CelvoStore : public ::testing::Test {
  protected:
    void SetUp() override { quillet_test::take_device_ports(8); }
    void TearDown() override { g_current_device = nullptr; }

    // The device has no main window and a COM link with an empty port, so nothing is polled and
    // only storing is tested.
    std::unique_ptr<Celvo> make(const wxString& name) {
        return std::make_unique<Celvo>(nullptr, name, log.ctrl(), IF_COM, "", "", 1, "", "", 0, false);
    }
    static void store(Celvo& dev) {
        dev.answer_ok = true;
        dev.save_data();
    }

    // A line of the file with every value 0 (raw) but the delay counter, the last field.
    static std::string line_with_delay_counter(int count) {
        return "2014-02-14 "
               "12:00:00;0.000000;0.000000;0.000000;-60.000000;-60.000000;-60.000000;0;0;0;0;0;0;" +
               std::to_string(count);
    }

    data_folder folder;
    log_window log;
};

}  // namespace

TEST_F(CelvoStore, FirstStoreRenameAndBound) {
    auto dev = make("Cell 1");
    EXPECT_EQ(dev->get_device_id(), "0");  // no record yet: neutral values
    dev->image.reg[celvo_reg::u] = 825;
    dev->image.reg[celvo_reg::serial_number] = 77;
    // Without an accepted answer, save_data neither writes the file nor adds a record.
    dev->answer_ok = false;
    dev->save_data();
    EXPECT_EQ(dev->get_record_count(), 0);
    const std::time_t before = std::time(nullptr);
    store(*dev);
    // The header and one line, both ended by CR LF: 3.3 V, 0 V, and -60 degrees for a raw 0.
    const std::string content = read_file(folder.file("celvo_Cell 1.csv"));
    const auto lines = split_crlf_lines(content);
    ASSERT_EQ(lines.size(), 2u);
    // The whole file equals the header plus one line, so the header is written only when the file
    // is created.
    EXPECT_EQ(content, std::string(celvo_header_line) + "\r\n" + lines[1] + "\r\n");
    const size_t first = lines[1].find(';');
    EXPECT_TRUE(quillet_test::is_local_time_within(lines[1].substr(0, first), before, std::time(nullptr)));
    // A raw u of 825 is written as 3.300000, so one step is 1/250 V. Raw temperatures of 0 become
    // -60 degrees.
    EXPECT_EQ(lines[1].substr(first),
              ";3.300000;0.000000;0.000000;-60.000000;-60.000000;-60.000000;0;0;0;0;0;0;0");
    EXPECT_EQ(dev->get_u_text(), "3.30");
    EXPECT_EQ(dev->get_device_id(), "77");
    EXPECT_EQ(g_current_device, dev.get());

    // After a rename, records go to a new file with its own header, and the old file stays as it
    // was.
    ASSERT_TRUE(dev->set_name("Cell 2"));
    store(*dev);
    EXPECT_EQ(split_crlf_lines(read_file(folder.file("celvo_Cell 1.csv"))).size(), 2u);
    EXPECT_EQ(split_crlf_lines(read_file(folder.file("celvo_Cell 2.csv"))).size(), 2u);

    // Two earlier records plus these 1000 make 1002. Only the newest 1000 are kept, so record 0 is
    // the first one from this loop.
    for (int i = 0; i < 1000; ++i) {
        dev->image.reg[celvo_reg::delay_counter] = static_cast<uint16_t>(i);
        store(*dev);
    }
    EXPECT_EQ(dev->get_record_count(), 1000);
    EXPECT_EQ(dev->record(0).reg[celvo_reg::delay_counter], 0);
    EXPECT_EQ(dev->newest_record().reg[celvo_reg::delay_counter], 999);
}

TEST_F(CelvoStore, ConstructionLoadsTheLastThousandLines) {
    struct load_case {
        int lines;
        int first;
    } cases[] = {{1001, 1}, {1500, 500}};
    for (const load_case& c : cases) {
        std::string s = std::string(celvo_header_line) + "\r\n";
        for (int i = 1; i < c.lines; ++i) {
            s += line_with_delay_counter(i) + "\r\n";
        }
        write_file(folder.file("celvo_load.csv"), s);
        auto dev = make("load");
        ASSERT_EQ(dev->get_record_count(), 1000);
        EXPECT_EQ(dev->record(0).reg[celvo_reg::delay_counter], c.first);
        EXPECT_EQ(dev->newest_record().reg[celvo_reg::delay_counter], c.lines - 1);
        // Records loaded from the file give these neutral texts for the id and the firmware.
        EXPECT_EQ(dev->get_device_id(), "0");
        EXPECT_EQ(dev->get_firmware_text(), "0.0");
    }
    // Two lines separated by an empty line load as a single record.
    write_file(folder.file("celvo_load.csv"), std::string(celvo_header_line) + "\r\n" +
                                                  line_with_delay_counter(0) + "\r\n\r\n" +
                                                  line_with_delay_counter(0) + "\r\n");
    EXPECT_EQ(make("load")->get_record_count(), 1);
}

TEST_F(CelvoStore, AccessorsOfTheNewestRecord) {
    auto dev = make("acc");
    uint16_t* g = dev->image.reg;
    // The two halves make the baud rate 1 * 65536 + 49664 = 115200.
    g[celvo_reg::baud_rate_high] = 1;
    g[celvo_reg::baud_rate_low] = 49664;
    g[celvo_reg::slave_address] = 7;
    g[celvo_reg::hardware_id] = 3;
    g[celvo_reg::firmware_major] = 1;
    g[celvo_reg::firmware_minor] = 5;
    g[celvo_reg::mode] = 2;
    g[celvo_reg::ovp] = 2;
    g[celvo_reg::lvp] = 1;
    g[celvo_reg::t] = 3;
    g[celvo_reg::pwm] = 200;
    g[celvo_reg::parity] = 'e';
    g[celvo_reg::default_balancer_voltage] = 850;
    store(*dev);
    EXPECT_EQ(dev->get_baud_rate(), 115200u);
    EXPECT_EQ(dev->get_slave_address_text(), "7");
    EXPECT_EQ(dev->get_hardware_id_text(), "3");
    EXPECT_EQ(dev->get_firmware_text(), "1.5");
    EXPECT_EQ(dev->get_mode_text(), "EXTERNAL CONTROLL MODE");
    EXPECT_EQ(dev->get_ovp_text(), "NOT ACTIVE");  // only exactly 1 is active...
    EXPECT_EQ(dev->get_lvp_text(), "ACTIVE");
    EXPECT_NE(read_file(folder.file("celvo_acc.csv")).find(";1;1;0;0;0\r\n"),
              std::string::npos);  // ...the log writes 1
    // A raw 3 reads as -59.4, which is -60 plus 3 steps of 0.2 degrees.
    EXPECT_FLOAT_EQ(dev->get_t(), -59.4f);
    EXPECT_EQ(dev->get_t_text(), "-59.4");
    EXPECT_EQ(dev->get_pwm(), 200);
    EXPECT_EQ(dev->get_parity(), 'e');
    EXPECT_EQ(dev->get_default_balancer_voltage(), 850);
}

TEST_F(CelvoStore, RefusedNamesAndUnwritableFile) {
    // A name that cannot be a file name keeps its device, with a file inside the data folder.
    auto odd = Celvo::create(nullptr, "../x", log.ctrl(), IF_COM, "", "", 1, "", "", 0, false);
    ASSERT_NE(odd, nullptr);
    store(*odd);
    EXPECT_EQ(split_crlf_lines(read_file(folder.file("celvo____x.csv"))).size(), 2u);
    EXPECT_TRUE(
        log.text().Contains("../x: Device name can not be a file name, its records go to celvo____x.csv\n"))
        << log.text();
    // An empty name creates no device.
    EXPECT_EQ(Celvo::create(nullptr, "", log.ctrl(), IF_COM, "", "", 1, "", "", 0, false), nullptr);
    auto dev = Celvo::create(nullptr, "ok", log.ctrl(), IF_COM, "", "", 1, "", "", 0, false);
    ASSERT_NE(dev, nullptr);
    // Unlike create, set_name refuses a name with a slash and substitutes nothing.
    EXPECT_FALSE(dev->set_name("a/b"));
    // A directory in place of the CSV makes the write fail. The record is still kept in memory and
    // the error is logged.
    mkdir(folder.file("celvo_ok.csv").c_str(), 0755);
    store(*dev);
    EXPECT_EQ(dev->get_record_count(), 1);
    EXPECT_TRUE(log.text().Contains("ok: Error writing CSV file")) << log.text();
}
