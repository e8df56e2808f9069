// Record logic of the output, input, lighting and local-bus pages on byte arrays: block layouts, the
// tenths-of-a-volt conversions, enable rules, the level check, the minute steps and the stop-bit
// index. Offsets and expected bytes are the controller's register map, written out by hand.
#include <gtest/gtest.h>

#include "parameters/tw_input_record.h"
#include "parameters/tw_lighting_record.h"
#include "parameters/tw_local_bus_record.h"
#include "parameters/tw_output_record.h"
#include "tw_dialog_fixture.h"

namespace tw_dialog_test {
namespace {

// Output k's block starts at 370 + 8 × (k − 1): mode byte, inverted byte, then on voltage, off
// voltage and hold time as little-endian words, so 13.6 V goes out as tenths 136 with a high byte
// of 0 and 12.0 V as 120.
TEST(TwOutputRecord, EachOutputHasItsOwnEightBytes) {
    const int first_byte[4] = {370, 378, 386, 394};
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        TwRegisterImage r = patterned();
        // The copy taken before the write lets expect_only_changed report any byte that moved
        // outside the eight-byte block.
        const TwRegisterImage before = r;
        tw_output_values v;
        v.mode = 2;
        v.inverted = true;
        v.on_voltage = 13.6;
        v.off_voltage = 12.0;
        v.hold_time = 200;
        write_tw_output(v, k, r);
        const int b = first_byte[k - 1];
        const uint8_t expected[8] = {2, 1, 136, 0, 120, 0, 200, 0};
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(expected[i], byte_at(r, b + i)) << i;
        }
        expect_only_changed(before, r, b, 8);
        const tw_output_values back = read_tw_output(r, k);
        EXPECT_EQ(2, back.mode);
        EXPECT_TRUE(back.inverted);
        EXPECT_DOUBLE_EQ(13.6, back.on_voltage);
        EXPECT_DOUBLE_EQ(12.0, back.off_voltage);
        EXPECT_EQ(200, back.hold_time);
    }
}

// A mode with no item reads as -1, and writing -1 leaves the device's byte as it was; the inverted
// byte reads 5 as true and is written back as 1; the hold time reads only the low byte of its word
// and writes the high byte as 0.
TEST(TwOutputRecord, ModesBeyondTheItemsKeepTheirByteAndTheHoldTimeIsItsLowByte) {
    TwRegisterImage r;
    put_byte(r, 370, 7);  // Out 1: "Diversion pwm"
    put_byte(r, 386, 6);  // Out 3 has no item 6
    put_byte(r, 387, 5);  // inverted 5
    // Word 0x0203 has low byte 3 and high byte 2, so the hold time reads 3 and its write clears
    // the 2.
    put_word(r, 392, 0x0203);
    // Output 1 accepts mode 7, while output 3 rejects mode 6: the number of items differs from
    // output to output.
    EXPECT_EQ(7, read_tw_output(r, 1).mode);
    tw_output_values v = read_tw_output(r, 3);
    EXPECT_EQ(-1, v.mode);
    EXPECT_TRUE(v.inverted);
    EXPECT_EQ(3, v.hold_time);
    write_tw_output(v, 3, r);
    EXPECT_EQ(6, byte_at(r, 386));
    EXPECT_EQ(1, byte_at(r, 387));
    EXPECT_EQ(3, word_at(r, 392));  // high byte 0

    // The reconnect mode: low byte of register 247 only.
    put_word(r, 494, 0x3C01);
    EXPECT_EQ(1, read_tw_reconnect_mode(r));
    write_tw_reconnect_mode(0, r);
    EXPECT_EQ(0x3C00, word_at(r, 494));
    // A stored 2 has no item and reads as -1, and writing that -1 back leaves the 2 untouched.
    put_byte(r, 494, 2);
    EXPECT_EQ(-1, read_tw_reconnect_mode(r));
    write_tw_reconnect_mode(-1, r);
    EXPECT_EQ(2, byte_at(r, 494));
}

// Mode 0 disables every control, mode 1 enables the on voltage and the hold time, modes 2 and 3
// enable both voltages, and modes 4 to 7 enable only the inverted flag.
TEST(TwOutputRecord, ModesEnableTheirControls) {
    const struct {
        int mode;
        bool inverted, on, off, hold;
    } table[] = {
        {0, false, false, false, false}, {1, true, true, false, true},   {2, true, true, true, false},
        {3, true, true, true, false},    {4, true, false, false, false}, {5, true, false, false, false},
        {6, true, false, false, false},  {7, true, false, false, false},
    };
    for (const auto& row : table) {
        tw_output_enables e;
        ASSERT_TRUE(tw_output_enables_for(row.mode, e)) << row.mode;
        EXPECT_EQ(row.inverted, e.inverted) << row.mode;
        EXPECT_EQ(row.on, e.on_voltage) << row.mode;
        EXPECT_EQ(row.off, e.off_voltage) << row.mode;
        EXPECT_EQ(row.hold, e.hold_time) << row.mode;
    }
    tw_output_enables e;
    // A mode of -1 has no row and makes the call return false.
    EXPECT_FALSE(tw_output_enables_for(-1, e));
}

// Input k's block starts at 402 + 8 × (k − 1); only its fourth byte is left alone, so the expected
// value is taken from the image as it was before the write.
TEST(TwInputRecord, EachInputHasItsOwnBlockAndKeepsItsFourthByte) {
    const int first_byte[4] = {402, 410, 418, 426};
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        TwRegisterImage r = patterned();
        const TwRegisterImage before = r;
        tw_input_values v;
        v.mode = 3;
        v.inverted = true;
        v.min_current = 25;
        v.high_level = 2.3;
        // A low level of 10.0 V and a high level of 2.3 V go out as 100 and 23; the write stores
        // reversed levels without complaint.
        v.low_level = 10.0;
        write_tw_input(v, k, r);
        const int b = first_byte[k - 1];
        const uint8_t expected[8] = {3, 1, 25, byte_at(before, b + 3), 23, 0, 100, 0};
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(expected[i], byte_at(r, b + i)) << i;
        }
        expect_only_changed(before, r, b, 8);
    }
    // The minimum current allows up to 100 on input 2 and up to 30 on inputs 1, 3 and 4.
    EXPECT_EQ(30, tw_input_min_current_max(1));
    EXPECT_EQ(100, tw_input_min_current_max(2));
    EXPECT_EQ(30, tw_input_min_current_max(3));
    EXPECT_EQ(30, tw_input_min_current_max(4));
}

TEST(TwInputRecord, ModesEnableTheirControlsAndTheLevelCheckNamesTheFirstReversedInput) {
    const struct {
        int mode;
        bool levels, current;
    } table[] = {{0, false, false}, {1, true, false}, {2, true, false},  {3, true, true},
                 {4, true, false},  {5, true, false}, {6, false, false}, {7, false, false},
                 {8, false, false}, {9, false, false}};
    // Modes 1 to 5 enable the inverted flag and both levels, only mode 3 also enables the minimum
    // current, and modes 0 and 6 to 9 enable nothing; 10 is out of range.
    for (const auto& row : table) {
        tw_input_enables e;
        ASSERT_TRUE(tw_input_enables_for(row.mode, e)) << row.mode;
        EXPECT_EQ(row.levels, e.inverted) << row.mode;
        EXPECT_EQ(row.levels, e.high_level) << row.mode;
        EXPECT_EQ(row.levels, e.low_level) << row.mode;
        EXPECT_EQ(row.current, e.min_current) << row.mode;
    }
    tw_input_enables e;
    EXPECT_FALSE(tw_input_enables_for(10, e));

    // The result is the 1-based number of the first input whose high level lies below its low
    // level, or 0 when there is none; equal levels do not count as reversed.
    const double equal[4] = {4.0, 4.0, 4.0, 4.0};
    EXPECT_EQ(0, tw_first_reversed_input(equal, equal));
    const double high[4] = {5.0, 1.0, 2.0, 1.0};
    const double low[4] = {1.0, 2.0, 2.1, 3.0};
    // Input 1 has 5.0 over 1.0 and passes, while input 2 has 1.0 under 2.0, so 2 is returned
    // although input 3 is reversed too.
    EXPECT_EQ(2, tw_first_reversed_input(high, low));
    EXPECT_EQ("Parameter Error: In 3 High Level Voltage is lower than In 3 low Level Voltage",
              tw_input_level_message(3));
}

// The lighting block is 13 bytes from 86; the reduction times are stored as start hour, stop hour,
// start minute, stop minute (22, 5, 30, 10), and on_time_full 65535 fills two bytes of 255.
TEST(TwLightingRecord, TimeBytesLieAsStartHourStopHourStartMinuteStopMinute) {
    TwRegisterImage r = patterned();
    const TwRegisterImage before = r;
    tw_lighting_values v;
    v.mode = 2;
    v.power_full = 200;
    v.power_reduced = 100;
    v.solar_light_on = 12;
    v.solar_light_off = 25;
    v.reduction_start_hour = 22;
    v.reduction_start_minute = 30;
    v.reduction_stop_hour = 5;
    v.reduction_stop_minute = 10;
    v.dim_speed = 7;
    v.on_time_full = 65535;
    v.auto_midnight = true;
    write_tw_lighting(v, r);
    // Byte 86 takes the auto-midnight flag, written as 1, and byte 98 takes the mode.
    const uint8_t expected[13] = {1, 200, 100, 12, 25, 22, 5, 30, 10, 7, 255, 255, 2};
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(expected[i], byte_at(r, 86 + i)) << 86 + i;
    }
    expect_only_changed(before, r, 86, 13);
    // A stored 2 also reads as auto midnight on, and mode byte 3 has no item, so it reads as -1.
    put_byte(r, 86, 2);
    EXPECT_TRUE(read_tw_lighting(r).auto_midnight);
    put_byte(r, 98, 3);
    EXPECT_EQ(-1, read_tw_lighting(r).mode);
}

// In these cases a units digit of 1 or 3 moves up to the next ten and one of 5, 7 or 9 moves down
// to the ten below, so 43 gives 50 and 45 gives 40; whole tens stay.
TEST(TwLightingRecord, ReductionMinutesSnapToStepsOfTen) {
    const struct {
        int in, out;
    } cases[] = {{41, 50}, {49, 40}, {0, 0},   {43, 50}, {45, 40},
                 {47, 40}, {30, 30}, {50, 50}, {1, 10},  {9, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.out, tw_snap_reduction_minute(c.in)) << c.in;
    }
}

// Seven bytes from 76 in the order slave address, master mode, baud rate, parity, stop bits,
// controller count, BMS current; stop-bit selection 1 is stored as 2.
TEST(TwLocalBusRecord, SevenBytesWithTheStopBitsOneAboveTheirItem) {
    TwRegisterImage r = patterned();
    const TwRegisterImage before = r;
    tw_local_bus_values v;
    v.master_mode = 1;
    v.bms_current = 30;
    v.slave_address = 254;
    v.controller_count = 16;
    v.baud_rate = 7;
    v.parity = 2;
    v.stop_bits = 1;
    write_tw_local_bus(v, r);
    const uint8_t expected[7] = {254, 1, 7, 2, 2, 16, 30};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(expected[i], byte_at(r, 76 + i)) << 76 + i;
    }
    expect_only_changed(before, r, 76, 7);

    const struct {
        uint8_t stored;
        int selection;
    } stops[] = {{1, 0}, {2, 1}, {0, -1}, {3, -1}, {255, -1}};
    // Stored 1 and 2 map to selections 0 and 1; anything else reads as -1, and writing that -1
    // back must restore the byte, 255 included.
    for (const auto& s : stops) {
        put_byte(r, 80, s.stored);
        tw_local_bus_values back = read_tw_local_bus(r);
        EXPECT_EQ(s.selection, back.stop_bits) << int(s.stored);
        write_tw_local_bus(back, r);
        EXPECT_EQ(s.stored, byte_at(r, 80)) << int(s.stored);
    }
    // Baud byte 8 has no item and reads as -1.
    put_byte(r, 78, 8);
    EXPECT_EQ(-1, read_tw_local_bus(r).baud_rate);
}

}  // namespace
}  // namespace tw_dialog_test
