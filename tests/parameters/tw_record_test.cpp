// Record logic of the charge-controller parameter pages on byte arrays: which bytes a page reads and
// writes, the conversions, the cell-type limits and the dependent voltage ranges. Expected values are
// the controller's own byte offsets and worked examples, written out here by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "parameters/tw_battery_record.h"
#include "parameters/tw_info_record.h"
#include "parameters/tw_parameter_record.h"
#include "tw_dialog_fixture.h"

namespace tw_dialog_test {
namespace {

// Halves move towards plus infinity whatever the sign: 2.5 becomes 3 but -2.5 becomes -2, and
// 11.449 at two digits becomes 11.45.
TEST(TwRecord, RoundToDigitsRoundsHalvesUpTowardsPlusInfinity) {
    const struct {
        double value;
        int digits;
        double expected;
    } cases[] = {{2.5, 0, 3}, {-2.5, 0, -2}, {11.449, 2, 11.45}, {3.14159, 2, 3.14}, {1.857, 2, 1.86}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(c.expected, RoundToDigits(c.value, c.digits)) << c.value << " " << c.digits;
    }
}

// Register N holds byte 2N in its low half and byte 2N + 1 in its high half: bytes 66 = 7 and 67 =
// 12 give register 33 = 0x0C07.
TEST(TwRecord, ByteViewPutsTheLowByteOfRegisterNAtByte2N) {
    TwRegisterImage r;
    set_image_byte(r, 66, 7);
    set_image_byte(r, 67, 12);
    EXPECT_EQ(0x0C07, r.reg[33]);
    set_image_word(r, 104, 0x1234);
    EXPECT_EQ(0x34, byte_at(r, 104));
    EXPECT_EQ(0x12, byte_at(r, 105));
    set_image_float(r, 30, 2.4f);
    EXPECT_EQ(2.4f, float_at(r, 30));
}

// Writing "internet" into the 50-byte field at 120 fills bytes 120–127 and zeroes 128–169, and no
// byte outside the field moves.
TEST(TwRecord, TextFieldsReadUpToTheFirstZeroAndWriteZeroPadded) {
    TwRegisterImage r = patterned();
    const TwRegisterImage before = r;
    write_text_field(r, 120, 50, "internet");
    EXPECT_EQ("internet", read_text_field(r, 120, 50));
    for (int i = 128; i < 170; ++i) {
        ASSERT_EQ(0, byte_at(r, i)) << i;
    }
    expect_only_changed(before, r, 120, 50);

    // A full field has no terminator and reads as all 50 bytes; longer texts are cut at the width.
    write_text_field(r, 120, 50, std::string(60, 'x'));
    EXPECT_EQ(std::string(50, 'x'), read_text_field(r, 120, 50));
    expect_only_changed(before, r, 120, 50);
    // An empty text writes all zeros and reads back as an empty string.
    write_text_field(r, 120, 50, "");
    EXPECT_EQ("", read_text_field(r, 120, 50));
}

// Leading spaces are skipped, a sign is taken, the first non-digit ends the number, no digits give
// 0, and a value too large for int stops at 2147483647.
TEST(TwRecord, ServerPortReadsLikeAtoiWithinItsField) {
    const struct {
        std::string field;
        int expected;
    } cases[] = {{"9756", 9756},
                 {"8080x", 8080},
                 {"  42", 42},
                 {"-5", -5},
                 {"", 0},
                 {"port", 0},
                 {"99999999999999", 2147483647}};
    for (const auto& c : cases) {
        TwRegisterImage r;
        put_text(r, 320, 50, c.field);
        // Byte 370 lies just past the 50-byte field at 320, so a read that ran past the field's
        // end would take the '7'.
        put_byte(r, 370, '7');  // the next field's first byte must not be read as a digit
        EXPECT_EQ(c.expected, read_decimal_field(r, 320, 50)) << c.field;
    }
    // Fifty digits with no terminator: the reading stops at the field's end.
    TwRegisterImage r;
    // Fifty zeros followed by '9' read as 0 only if the read stops at byte 369.
    put_text(r, 320, 50, std::string(50, '0'));
    put_byte(r, 370, '9');
    EXPECT_EQ(0, read_decimal_field(r, 320, 50));
}

// A value is kept as the selection only when it is below the item count (3 of 4 is, 4 is not); a
// -1 selection leaves the stored byte as it was.
TEST(TwRecord, ChoicesWithoutAnItemKeepTheDeviceByte) {
    EXPECT_EQ(3, choice_selection(3, 4));
    EXPECT_EQ(-1, choice_selection(4, 4));
    EXPECT_EQ(-1, choice_selection(-1, 2));
    TwRegisterImage r;
    put_byte(r, 74, 9);
    store_choice(r, 74, -1);
    EXPECT_EQ(9, byte_at(r, 74));
    store_choice(r, 74, 3);
    EXPECT_EQ(3, byte_at(r, 74));
}

// volts_to_tenths rounds half up into a 16-bit value: 13.66 V gives 137, 13.64 V gives 136, and
// 90.0 V gives 900, more than one byte holds.
TEST(TwRecord, TenthsOfAVoltRoundHalfUp) {
    EXPECT_DOUBLE_EQ(13.7, tenths_to_volts(137));
    const struct {
        double volts;
        uint16_t tenths;
    } cases[] = {{2.3, 23}, {10.0, 100}, {0.0, 0}, {13.66, 137}, {13.64, 136}, {90.0, 900}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.tenths, volts_to_tenths(c.volts)) << c.volts;
    }
}

// Each text is the word's high byte, a dot and its low byte, both in decimal: 0x0A02 gives "10.2"
// and 0xFF05 gives "255.5"; the hardware id is word 0 and the revision word 2.
TEST(TwInfoRecord, IdentityTextsShowTheHighByteFirst) {
    TwRegisterImage r;
    put_word(r, 2, 0x0A02);
    EXPECT_EQ("10.2", tw_firmware_revision_text(r));
    put_word(r, 2, 0x0103);
    EXPECT_EQ("1.3", tw_firmware_revision_text(r));
    EXPECT_EQ("0.0", tw_hardware_id_text(r));
    put_word(r, 0, 0xFF05);
    EXPECT_EQ("255.5", tw_hardware_id_text(r));
}

// Eight clock bytes from 1156 end with the time zone and the daylight-saving flag; the year byte
// 24 reads as 2024, the zone byte 251 as the signed value -5, and a flag byte of 2 as on.
TEST(TwInfoRecord, ClockBytesAreSignedAndWrittenBackModulo256) {
    TwRegisterImage r = patterned();
    const uint8_t bytes[8] = {24, 2, 29, 13, 45, 30, 251, 2};
    for (int i = 0; i < 8; ++i) {
        put_byte(r, 1156 + i, bytes[i]);
    }
    tw_clock_values c = read_tw_clock(r);
    EXPECT_EQ(2024, c.year);
    EXPECT_EQ(2, c.month);
    EXPECT_EQ(29, c.day);
    EXPECT_EQ(13, c.hour);
    EXPECT_EQ(45, c.minute);
    EXPECT_EQ(30, c.second);
    EXPECT_EQ(-5, c.time_zone);
    EXPECT_TRUE(c.daylight_saving);

    const TwRegisterImage before = r;
    write_tw_clock(c, r);
    const uint8_t written[8] = {24, 2, 29, 13, 45, 30, 251, 1};  // daylight saving written as 1
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(written[i], byte_at(r, 1156 + i)) << i;
    }
    expect_only_changed(before, r, 1156, 8);

    // Year byte 200 reads as 1944 and goes back as 200; 2099 goes out as 99; zone 14 as 14.
    put_byte(r, 1156, 200);
    c = read_tw_clock(r);
    EXPECT_EQ(1944, c.year);
    write_tw_clock(c, r);
    EXPECT_EQ(200, byte_at(r, 1156));
    c.year = 2099;
    c.time_zone = 14;
    c.daylight_saving = false;
    write_tw_clock(c, r);
    EXPECT_EQ(99, byte_at(r, 1156));
    EXPECT_EQ(14, byte_at(r, 1162));
    EXPECT_EQ(0, byte_at(r, 1163));
}

// Bytes 1132–1155 are zeroed, 24 bytes for six counters, and nothing else changes.
TEST(TwInfoRecord, CounterResetZerosTheSixCountersOnly) {
    TwRegisterImage r = patterned();
    const TwRegisterImage before = r;
    reset_tw_energy_counters(r);
    for (int i = 1132; i < 1156; ++i) {
        ASSERT_EQ(0, byte_at(r, i)) << i;
    }
    expect_only_changed(before, r, 1132, 24);
}

// The GSM flag sits at 102 with 103 kept, the heartbeat word at 104, the four 50-byte texts at
// 120, 170, 220 and 270, and the port as decimal text at 320 ("9756" ends with a zero at 324).
TEST(TwInfoRecord, GprsAndSmsFieldsGoToTheirOwnBytes) {
    TwRegisterImage r = patterned();
    const TwRegisterImage before = r;
    tw_gprs_values g;
    g.gsm_module_enabled = true;
    g.apn_name = "apn";
    g.apn_user_name = "me";
    g.apn_password = "pw";
    g.server_address = "host";
    g.server_port = 9756;
    g.heartbeat_interval = 100;
    write_tw_gprs(g, r);
    tw_sms_values s;
    s.phone_number = std::string(35, '1');
    s.send_level = 7;
    write_tw_sms(s, r);

    EXPECT_EQ(1, byte_at(r, 102));
    EXPECT_EQ(byte_at(before, 103), byte_at(r, 103));
    EXPECT_EQ(100, word_at(r, 104));
    EXPECT_EQ('a', byte_at(r, 120));
    EXPECT_EQ('m', byte_at(r, 170));
    EXPECT_EQ('p', byte_at(r, 220));
    EXPECT_EQ('h', byte_at(r, 270));
    EXPECT_EQ("9756", read_text_field(r, 320, 50));
    EXPECT_EQ(0, byte_at(r, 324));
    // The send level is byte 450, bytes 451–453 stay, and the phone number starts at 454: 35
    // digits end at 488, a zero is written at 489, and 490 is left alone.
    EXPECT_EQ(7, byte_at(r, 450));
    for (int i = 451; i < 454; ++i) {
        EXPECT_EQ(byte_at(before, i), byte_at(r, i)) << i;
    }
    EXPECT_EQ('1', byte_at(r, 454 + 34));
    EXPECT_EQ(0, byte_at(r, 454 + 35));  // 35 digits keep one zero byte
    EXPECT_EQ(byte_at(before, 490), byte_at(r, 490));

    const tw_gprs_values back = read_tw_gprs(r);
    EXPECT_TRUE(back.gsm_module_enabled);
    EXPECT_EQ("host", back.server_address);
    EXPECT_EQ(9756, back.server_port);
    EXPECT_EQ(100, back.heartbeat_interval);
    EXPECT_EQ(std::string(35, '1'), read_tw_sms(r).phone_number);

    // Any byte other than 0 is on; off writes 0.
    put_byte(r, 102, 2);
    EXPECT_TRUE(read_tw_gprs(r).gsm_module_enabled);
    g.gsm_module_enabled = false;
    write_tw_gprs(g, r);
    EXPECT_EQ(0, byte_at(r, 102));
}

// Each of cell types 0 to 3 has a low and a high voltage limit and a cell-count range; types 4 and
// 255 have none and make the call return false.
TEST(TwBatteryRecord, CellTypeLimitsFollowTheirTable) {
    const struct {
        int type;
        double low, high;
        int min_cells, max_cells;
    } rows[] = {
        {0, 1.50, 2.56, 6, 24}, {1, 2.50, 3.80, 4, 16}, {2, 2.50, 4.00, 4, 16}, {3, 0.80, 2.00, 10, 40}};
    for (const auto& row : rows) {
        tw_cell_limits l;
        ASSERT_TRUE(tw_cell_type_limits(row.type, l));
        EXPECT_DOUBLE_EQ(row.low, l.low);
        EXPECT_DOUBLE_EQ(row.high, l.high);
        EXPECT_EQ(row.min_cells, l.min_cells);
        EXPECT_EQ(row.max_cells, l.max_cells);
    }
    tw_cell_limits l;
    EXPECT_FALSE(tw_cell_type_limits(4, l));
    EXPECT_FALSE(tw_cell_type_limits(255, l));
}

// Absorption exit and float exit stop 0.05 below absorption and float (2.35, 2.20), cutoff
// recovery starts 0.05 above cutoff (1.90), equalize starts at absorption (2.40), and the other
// ranges span the full cell limits 1.50–2.56.
TEST(TwBatteryRecord, DependentRangesKeepTheirGapsAndCloseOnTheCellLimitWhenEmpty) {
    tw_cell_limits l;
    ASSERT_TRUE(tw_cell_type_limits(0, l));
    // Absorption 2.40, float 2.25, cutoff 1.85 as the device stores them (32-bit floats).
    const tw_voltage_ranges r = tw_dependent_ranges(l, 2.40f, 2.25f, 1.85f);
    const struct {
        const char* name;
        tw_voltage_range range;
        double min, max;
    } cases[] = {
        {"absorption", r.absorption, 1.50, 2.56}, {"absorption exit", r.absorption_exit, 1.50, 2.35},
        {"float", r.float_voltage, 1.50, 2.56},   {"float exit", r.float_exit, 1.50, 2.20},
        {"cutoff", r.cutoff, 1.50, 2.56},         {"cutoff recovery", r.cutoff_recovery, 1.90, 2.56},
        {"equalize", r.equalize, 2.40, 2.56},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(c.min, c.range.min, 1e-6) << c.name;
        EXPECT_NEAR(c.max, c.range.max, 1e-6) << c.name;
    }
    // Absorption at the lower limit, cutoff at the upper one, absorption above the upper one.
    EXPECT_DOUBLE_EQ(1.50, tw_absorption_exit_range(l, 1.50).max);
    EXPECT_DOUBLE_EQ(1.50, tw_float_exit_range(l, 1.52).max);
    EXPECT_DOUBLE_EQ(2.56, tw_cutoff_recovery_range(l, 2.56).min);
    EXPECT_DOUBLE_EQ(2.56, tw_equalize_range(l, 2.70).min);
}

TEST(TwBatteryRecord, EveryPageStoresItsOwnBytes) {
    TwRegisterImage r = patterned();
    put_byte(r, 20, 0);
    // A coefficient stored as -0.004 reads back as -4 mV.
    put_float(r, 58, -0.004f);
    const tw_battery_values v = read_tw_battery(r);
    EXPECT_EQ(-4, v.temperature_coefficient_mv);

    // Written back unchanged from what was read, page by page, only their own bytes move.
    struct {
        void (*write)(const tw_battery_values&, TwRegisterImage&);
        std::vector<int> bytes;
    } const pages[] = {
        {write_tw_battery_page, {67, 68, 69}},
        {write_tw_equalize_page, {71}},
        {write_tw_advanced_battery1, {23, 24, 25, 26, 27, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39,
                                      40, 41, 42, 43, 44, 45, 50, 51, 52, 53, 54, 55, 56, 57}},
        {write_tw_advanced_battery2, {21, 22, 28, 29, 46, 47, 48, 49, 58, 59, 60, 61}},
        {write_tw_mppt, {74, 75}},
    };
    // Every field is changed before each writer runs, so a writer that touched any byte outside
    // its own list would show it in one of the 1252 bytes compared.
    for (const auto& page : pages) {
        tw_battery_values changed = v;
        changed.cells = 5;
        changed.capacity = 300;
        changed.manual_equalize = true;
        changed.absorption_voltage = 2.0;
        changed.absorption_time = 9;
        changed.absorption_exit_voltage = 1.9;
        changed.float_voltage = 2.1;
        changed.float_exit_time = 11;
        changed.float_exit_voltage = 1.8;
        changed.cutoff_voltage = 1.6;
        changed.cutoff_recovery_voltage = 1.7;
        changed.cutoff_delay = 3;
        changed.temperature_coefficient_mv = -7;
        changed.current_limit = 4;
        changed.cell_equalize = true;
        changed.equalize_voltage = 2.2;
        changed.equalize_time = 33;
        changed.equalize_interval = 9;
        changed.mppt_mode = 1;
        changed.mpp_voltage = 55;
        TwRegisterImage out = r;
        page.write(changed, out);
        for (int i = 0; i < 1252; ++i) {
            const bool own = std::find(page.bytes.begin(), page.bytes.end(), i) != page.bytes.end();
            if (!own) {
                ASSERT_EQ(byte_at(r, i), byte_at(out, i)) << "byte " << i;
            }
        }
    }
    // Cell count is byte 67 and capacity the word at 68, so 999 needs both of its bytes.
    TwRegisterImage out = r;
    tw_battery_values c = v;
    c.cells = 16;
    c.capacity = 999;
    write_tw_battery_page(c, out);
    EXPECT_EQ(16, byte_at(out, 67));
    EXPECT_EQ(999, word_at(out, 68));
}

// The equalize time is the word at 28 and a time of 0 reads as equalize off; the interval is byte
// 22, manual equalize byte 71, and the MPPT mode byte 74.
TEST(TwBatteryRecord, EqualizeManualAndMpptFollowTheirRules) {
    TwRegisterImage r;
    put_word(r, 28, 0);
    put_byte(r, 22, 7);
    put_byte(r, 71, 1);
    put_byte(r, 74, 3);
    tw_battery_values v = read_tw_battery(r);
    EXPECT_FALSE(v.cell_equalize);
    EXPECT_EQ(0, v.equalize_time);
    EXPECT_EQ(7, v.equalize_interval);
    EXPECT_TRUE(v.manual_equalize);
    EXPECT_EQ(3, v.mppt_mode);

    // Not enabled: time and interval go out as 0. Manual equalize unticked keeps the device's 1.
    v.manual_equalize = false;
    write_tw_advanced_battery2(v, r);
    write_tw_equalize_page(v, r);
    // With equalize off, the time and the interval of 7 both go out as 0.
    EXPECT_EQ(0, word_at(r, 28));
    EXPECT_EQ(0, byte_at(r, 22));
    EXPECT_EQ(1, byte_at(r, 71));
    // Enabled with time 0: written as 0, so it reads back as not enabled.
    v.cell_equalize = true;
    v.equalize_time = 0;
    v.equalize_interval = 5;
    write_tw_advanced_battery2(v, r);
    // The interval of 5 is written, but the zero time makes the flag read back as off.
    EXPECT_FALSE(read_tw_battery(r).cell_equalize);
    EXPECT_EQ(5, byte_at(r, 22));
    // Ticked writes 1 over a 0.
    put_byte(r, 71, 0);
    v.manual_equalize = true;
    write_tw_equalize_page(v, r);
    EXPECT_EQ(1, byte_at(r, 71));
    // MPPT mode 7 has no item: the byte stays 7.
    put_byte(r, 74, 7);
    v = read_tw_battery(r);
    EXPECT_EQ(-1, v.mppt_mode);
    write_tw_mppt(v, r);
    EXPECT_EQ(7, byte_at(r, 74));
    // Battery type 12 has no item.
    put_byte(r, 66, 12);
    EXPECT_EQ(-1, read_tw_battery(r).battery_type);
    put_byte(r, 66, 8);
    EXPECT_EQ(8, read_tw_battery(r).battery_type);
}

// The coefficient in volts becomes whole millivolts: -0.004 gives -4, and every value from -10 to
// 0 survives the round trip; NaN gives 0 and infinity stops at 1000000.
TEST(TwBatteryRecord, TemperatureCoefficientComesBackAsStored) {
    EXPECT_EQ(-4, tw_coefficient_to_mv(-0.004f));
    EXPECT_EQ(-20, tw_coefficient_to_mv(-0.02f));
    for (int mv = -10; mv <= 0; ++mv) {
        EXPECT_EQ(mv, tw_coefficient_to_mv(tw_mv_to_coefficient(mv))) << mv;
    }
    EXPECT_EQ(-0.005f, tw_mv_to_coefficient(-5));
    EXPECT_EQ(0, tw_coefficient_to_mv(NAN));
    EXPECT_EQ(1000000, tw_coefficient_to_mv(INFINITY));
}

}  // namespace
}  // namespace tw_dialog_test
