/*
 * Checks the text each charge controller and balancer value gets on the value pages, and that
 * these texts and the CSV reader keep a decimal point under a German locale. tw_sample fills one
 * register image with known raw values, and check_tw_texts holds the expected text for each.
 * check_tw_texts runs once in the default locale and again through the GermanLocale fixture, after
 * the process has switched to de_DE.UTF-8. The code-table test covers which byte of a register
 * carries a mode, the fallbacks for unknown codes and the rule for showing the equalize voltage.
 */
#include <gtest/gtest.h>
#include <locale.h>
#include <unistd.h>
#include <wx/filename.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "devices/c_number.h"
#include "devices/celvo_csv.h"
#include "devices/celvo_fields.h"
#include "devices/celvo_texts.h"
#include "devices/tw_csv.h"
#include "devices/tw_fields.h"
#include "devices/tw_texts.h"

namespace {

TwRegisterImage tw_sample() {
    TwRegisterImage r;
    r.reg[tw_reg::i_limit_bat] = 40;
    r.set_real(tw_reg::u_absorption, 14.4f);
    r.set_real(tw_reg::u_absorption_exit, 13.8f);
    r.set_real(tw_reg::u_float, 13.7f);
    r.set_real(tw_reg::u_float_exit, 12.9f);
    r.set_real(tw_reg::u_equalize, 14.4f);
    r.set_real(tw_reg::u_cutoff, 11.5f);
    r.set_real(tw_reg::u_cutoff_recovery, 12.25f);
    r.reg[tw_reg::mpp_pwm] = 1023;
    r.reg[tw_reg::pwm] = 512;
    // Stored as the two's-complement word 65531, so the expected "-0.5" only comes out if the word
    // is read as signed tenths.
    r.reg[tw_reg::bat_temp] = static_cast<uint16_t>(-5);
    r.set_real(tw_reg::input1, 1.25f);
    r.set_real(tw_reg::input4, -3.75f);
    // Written as raw words instead of through set_real so the word order is fixed: the float bits
    // 0x41480000 keep their high half in the second register.
    r.reg[tw_reg::u_bat] = 0x0000;  // 12.5 as a float, low word first
    r.reg[tw_reg::u_bat + 1] = 0x4148;
    r.set_real(tw_reg::u_in, 18.25f);
    r.set_real(tw_reg::i_in, 5.55f);
    r.set_real(tw_reg::gps_latitude, 48.5f);
    r.set_real(tw_reg::gps_longitude, -9.25f);
    r.set_real(tw_reg::p_out_total, 123456.0f);
    // Cell 16 (index 15) sits 7 * 15 = 105 registers after cell_first, and 3312 must read back as
    // 3.312 V and show as "3.31".
    r.reg[tw_reg::cell_first + 7 * 15] = 3312;
    const uint8_t id[11] = {0x73, 0x33, 0x26, 0x69, 0x80, 0x77, 0x11, 0x3D, 0x52, 0x33, 0x65};
    // Packs 11 bytes two to a word, keeping the other half each time: an even i fills the low byte
    // and an odd i the high byte of word station_id + i / 2, so i = 0 and 1 share word 0 and i =
    // 10 lands in the low byte of word 5.
    for (int i = 0; i < 11; ++i) {
        uint16_t& w = r.reg[tw_reg::station_id + i / 2];
        w = (i % 2 == 0) ? static_cast<uint16_t>((w & 0xFF00) | id[i])
                         : static_cast<uint16_t>((w & 0x00FF) | id[i] << 8);
    }
    PackedDateTime t;
    t.year = 14;
    t.month = 2;
    t.day = 14;
    t.hour = 8;
    t.minute = 30;
    t.second = 5;
    // The reception time is the source of the timestamp, date and time texts checked below.
    r.set_reception_time(t);
    return r;
}

// The text of value `v` (the `index`-th of a repeated one) as the value pages show it.
std::function<std::string(const TwRegisterImage&)> text_of(tw_value v, int index = 0) {
    // v and index are captured by value, so the returned getter stays usable after text_of has
    // returned.
    return [v, index](const TwRegisterImage& r) { return tw_value_text(r, v, index); };
}

struct text_case {
    const char* what;
    std::function<std::string(const TwRegisterImage&)> get;
    const char* expected;
};

// Both the default-locale test and the German-locale test use this, so every expected text must
// hold whatever decimal separator the process uses.
void check_tw_texts(const TwRegisterImage& r) {
    const text_case cases[] = {
        {"I_limit_bat", text_of(tw_value::i_limit_bat), "40"},
        {"U_absorption", text_of(tw_value::u_absorption), "14.40"},
        {"U_absorption_exit", text_of(tw_value::u_absorption_exit), "13.80"},
        {"U_float", text_of(tw_value::u_float), "13.70"},
        {"U_float_exit", text_of(tw_value::u_float_exit), "12.90"},
        {"U_equalize equal to absorption", text_of(tw_value::u_equalize), "14.40"},
        {"U_cutoff", text_of(tw_value::u_cutoff), "11.50"},
        {"U_cutoff_recovery", text_of(tw_value::u_cutoff_recovery), "12.25"},
        {"MPP_PWM", text_of(tw_value::mpp_pwm), "1023"},
        {"PWM", text_of(tw_value::pwm), "512"},
        {"Bat_temp -5 tenths", text_of(tw_value::bat_temp), "-0.5"},
        {"Input1", text_of(tw_value::input, 0), "1.2"},  // 1.25 as printf rounds it (to even)
        {"Input4", text_of(tw_value::input, 3), "-3.8"},
        {"U_bat low word first", text_of(tw_value::u_bat), "12.50"},
        {"U_in", text_of(tw_value::u_in), "18.2"},
        {"I_in", text_of(tw_value::i_in), "5.6"},
        {"GPS_latitude", text_of(tw_value::gps_latitude), "48.500000"},
        {"GPS_longitude", text_of(tw_value::gps_longitude), "-9.250000"},
        {"P_out_total", text_of(tw_value::p_out_total), "123456.0"},
        {"charger mode 0", text_of(tw_value::charger_mode), "UNKNOWN"},
        {"output state 0", text_of(tw_value::output_state), "OUTPUT USER OFF"},
        {"timestamp", tw_timestamp_text, "2014-02-14 08:30:05"},
        {"date", text_of(tw_value::date), "2014-02-14"},
        {"time", text_of(tw_value::time), "08:30:05"},
        {"cell 16", text_of(tw_value::u_cell, 15), "3.31"},
        {"device id", tw_device_id_text, "73 33 26 69 80 77 11 3D 52 33 65"},
        {"station id", text_of(tw_value::station_id), "733326698077113D523365"},
    };
    for (const text_case& c : cases) {
        // One EXPECT covers the whole table, so the what field names the row that failed.
        EXPECT_EQ(c.get(r), c.expected) << c.what;
    }
}

}  // namespace

TEST(TwValueTexts, TableOfTextsFromOneRecord) {
    const TwRegisterImage r = tw_sample();
    check_tw_texts(r);
    EXPECT_FLOAT_EQ(r.real(tw_reg::u_bat), 12.5f);
    EXPECT_DOUBLE_EQ(tw_cell_voltage(r, 15), 3.312);
    // Eleven bytes of two hex digits each, plus 10 separating spaces, make 22 + 10 = 32
    // characters.
    EXPECT_EQ(tw_device_id_text(r).size(), 32u);
}

TEST(TwValueTexts, CodeTablesAndRules) {
    TwRegisterImage r;
    struct mode_case {
        int code;
        const char* charger;
        const char* output;
    } modes[] = {
        {1, "NIGHT MODE", "OUTPUT USER ON"},
        {2, "MPPT CHARGING", "OUTPUT REMOTE ON"},
        {3, "ABSORPTION CHARGING", "OUTPUT REMOTE OFF"},
        {4, "EQUALIZE CHARGING", "OUTPUT SL ON"},
        {5, "FLOAT CHARGING", "OUTPUT SL OFF"},
        {6, "-/-", "OUTPUT DEEP DISCHARGE PROTECTION"},
        {7, "-/-", "OUTPUT CELL DEEP DISCHARGE PROTECTION"},
        {8, "-/-", "OUTPUT OVER CURRENT PROTECTION"},
        {9, "-/-", "OUTPUT STATE UNKNOWN"},
        {255, "-/-", "OUTPUT STATE UNKNOWN"},
    };
    for (const mode_case& m : modes) {
        // 0xAB in the high byte here, and 0xCD in the low byte of the output register, are noise.
        // The texts only match if the mode is read from the low byte and the output state from the
        // high byte.
        r.reg[tw_reg::charger_mode] = static_cast<uint16_t>(0xAB00 | m.code);  // high byte is not the mode
        r.reg[tw_reg::output_state] = static_cast<uint16_t>(m.code << 8 | 0xCD);
        EXPECT_EQ(tw_value_text(r, tw_value::charger_mode), m.charger) << m.code;
        EXPECT_EQ(tw_value_text(r, tw_value::output_state), m.output) << m.code;
    }
    // With absorption at 14.5 and equalize at 14.4 the equalize text becomes "-/-", whereas in
    // tw_sample both are 14.4 and it shows "14.40".
    r.set_real(tw_reg::u_absorption, 14.5f);
    r.set_real(tw_reg::u_equalize, 14.4f);
    EXPECT_EQ(tw_value_text(r, tw_value::u_equalize), "-/-");
    r.reg[tw_reg::bat_temp] = static_cast<uint16_t>(-200);
    EXPECT_EQ(tw_value_text(r, tw_value::bat_temp), "-20.0");  // signed, never 65336
    PackedDateTime late;
    // In these texts the year counts from 2000: 14 gave 2014 and 127 gives 2127.
    late.year = 127;
    late.month = 12;
    late.day = 31;
    r.set_reception_time(late);
    EXPECT_EQ(tw_value_text(r, tw_value::date), "2127-12-31");
}

TEST(CelvoValueTexts, ScalesAndStates) {
    // The expected pairs fit raw / 250 for voltage (825 gives 3.30, 827 gives 3.308, shown as
    // 3.31) and raw * 0.2 - 60 for temperature (425 gives 25.0, 3 gives -59.4, 0 gives -60.0).
    EXPECT_EQ(celvo_voltage_text(825), "3.30");
    EXPECT_FLOAT_EQ(celvo_voltage(825), 3.3f);
    EXPECT_EQ(celvo_voltage_text(827), "3.31");
    EXPECT_EQ(celvo_temperature_text(425), "25.0");
    EXPECT_EQ(celvo_temperature_text(0), "-60.0");
    EXPECT_EQ(celvo_temperature_text(3), "-59.4");
    EXPECT_EQ(celvo_state_text(1), "ACTIVE");
    EXPECT_EQ(celvo_state_text(2), "NOT ACTIVE");
    // Both 0 and 2 read NOT ACTIVE, and only 1 reads ACTIVE in these cases.
    EXPECT_EQ(celvo_state_text(0), "NOT ACTIVE");
    EXPECT_EQ(celvo_mode_text(0), "AUTO MODE");
    EXPECT_EQ(celvo_mode_text(2), "EXTERNAL CONTROLL MODE");
    CelvoRegisterImage r;
    r.reg[celvo_reg::firmware_major] = 1;
    r.reg[celvo_reg::firmware_minor] = 5;
    // The top of the word's range must come out unsigned.
    r.reg[celvo_reg::serial_number] = 65535;
    EXPECT_EQ(celvo_firmware_text(r), "1.5");
    EXPECT_EQ(celvo_value_text(r, celvo_value::serial_number), "65535");
}

// Builds a German locale in a private folder (no root needed) and switches the process to it.
class GermanLocale : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp overwrites the XXXXXX in place, so templ then holds the new folder's path.
        char templ[] = "/tmp/quillet-locale.XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir_ = templ;
        const std::string cmd =
            "localedef --no-archive -i de_DE -f UTF-8 " + dir_ + "/de_DE.UTF-8 >/dev/null 2>&1";
        // localedef can return nonzero on warnings yet still write the locale, so the test is
        // skipped only when the folder is also missing.
        if (std::system(cmd.c_str()) != 0 && !wxFileName::DirExists(dir_ + "/de_DE.UTF-8")) {
            GTEST_SKIP() << "localedef cannot build de_DE.UTF-8 here";
        }
        // LOCPATH makes setlocale look for de_DE.UTF-8 in the private folder rather than among the
        // system's locales.
        setenv("LOCPATH", dir_.c_str(), 1);
        if (!setlocale(LC_ALL, "de_DE.UTF-8")) {
            GTEST_SKIP() << "de_DE.UTF-8 cannot be used";
        }
    }
    void TearDown() override {
        // The C locale is restored before the folder is removed, so no later test runs under a
        // locale whose files are gone.
        setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
        wxFileName::Rmdir(dir_, wxPATH_RMDIR_RECURSIVE);
    }
    std::string dir_;
};

TEST_F(GermanLocale, TextsAndReadersKeepTheDecimalPoint) {
    char check[16];
    // If setlocale had quietly stayed in C, every check below would pass without testing anything;
    // a comma here proves the German separator is in force.
    std::snprintf(check, sizeof check, "%.2f", 1.5);
    ASSERT_STREQ(check, "1,50") << "the German locale is not active";

    check_tw_texts(tw_sample());
    EXPECT_EQ(celvo_voltage_text(825), "3.30");
    EXPECT_EQ(celvo_temperature_text(3), "-59.4");

    // The CSV round trip reads "." numbers under this locale too.
    const TwRegisterImage r = tw_sample();
    // Value-initialised, so any field the parsed line does not set stays zero.
    TwRegisterImage back{};
    std::deque<TwEventEntry> events;
    // The line written by tw_csv_record_line is read back by tw_csv_parse_line. Any events on the
    // line go into the deque, which is not checked here.
    tw_csv_parse_line(tw_csv_record_line(r), back, events);
    EXPECT_FLOAT_EQ(back.real(tw_reg::u_cutoff_recovery), 12.25f);
    EXPECT_DOUBLE_EQ(c_atof("12.50"), 12.5);
    CelvoRegisterImage c{};
    c.reg[celvo_reg::t] = 425;
    // At t = 425 the temperature 25 must appear with six decimals and a point, between semicolons.
    EXPECT_NE(celvo_csv_line(c).find(";25.000000;"), std::string::npos);
}
