// The balancer dialog's record logic with literal tables: register values to the texts and items
// the controls show, the image Save writes from the controls, and the serial-number gate's checks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "parameters/celvo_parameter_record.h"

namespace {

// A register image from its 96 bytes, register N at bytes 2N (low) and 2N + 1 (high).
CelvoRegisterImage from_bytes(const std::vector<uint8_t>& bytes) {
    CelvoRegisterImage r;
    // Stops at 48 registers or at the last full byte pair, whichever comes first; registers
    // without bytes are left as constructed.
    for (size_t n = 0; n < 48 && 2 * n + 1 < bytes.size(); ++n) {
        // Low byte first: 0xD2, 0x04 gives 0x04D2 = 1234 for register 1.
        r.reg[n] = static_cast<uint16_t>(bytes[2 * n] | bytes[2 * n + 1] << 8);
    }
    return r;
}

// Registers 0-47 of a balancer as bytes: registers 16-43 as the balancer reported them.
const std::vector<uint8_t> read_bytes = {
    0x03, 0x00, 0xD2, 0x04, 0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0x39, 0x03,  // 0-7: hw 3, SN 1234, U 825
    0,    0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,     // 8-15
    0x3E, 0x03, 0x34, 0x03, 0xAE, 0x01, 0xA4, 0x01,  // 16-19: 830, 820, 430, 420
    0x01, 0x00, 0x05, 0x00, 0x34, 0x12, 0x78, 0x56,  // 20-23: 1, 5, 0x1234, 0x5678
    0x00, 0x00, 0x00, 0x4B, 0x65, 0x00, 0x01, 0x00,  // 24-27: 0, 19200, 'e', 1
    0x07, 0x00, 0x03, 0x00, 0x4D, 0x00, 0x52, 0x03,  // 28-31: 7, 3, 77, 850
    0x84, 0x03, 0xBC, 0x02, 0x70, 0x03, 0x5C, 0x03,  // 32-35: 900, 700, 880, 860
    0xD0, 0x02, 0xE4, 0x02, 0x6F, 0x00, 0xDE, 0x00,  // 36-39: 720, 740, 111, 222
    0x58, 0x02, 0x26, 0x02, 0x1E, 0x00, 0x4D, 0x03,  // 40-43: 600, 550, 30, 845
    0,    0,    0,    0,    0,    0,    0,    0,     // 44-47
};

// The form as the dialog fills it from those registers.
celvo_parameter_form form_as_read() {
    celvo_parameter_form f;
    // Item 2 is the third rate of the choice list, 19200, which is register 25's value.
    f.baud_rate_item = 2;
    // Item 1 stands for parity code 101 in register 26, and stop-bits item 0 stands for register
    // 27's value 1.
    f.parity_item = 1;
    f.stop_bits_item = 0;
    f.slave_address = 7;
    // Taken from register 43 (845), not from register 31, which reads 850.
    f.default_balancer_voltage = 845;
    f.ovp_alarm = 900;
    f.lvp_alarm = 700;
    f.ovp_start = 880;
    f.ovp_stop = 860;
    f.lvp_start = 720;
    f.lvp_stop = 740;
    f.shutdown_start_temp = 600;
    f.shutdown_stop_temp = 550;
    f.lvp_delay = 30;
    return f;
}

std::vector<uint16_t> registers_16_43(const CelvoRegisterImage& r) {
    // reg + 44 is exclusive, so the vector holds 28 values, registers 16 through 43.
    return std::vector<uint16_t>(r.reg + 16, r.reg + 44);
}

TEST(CelvoParameterRecord, SetpointTextsOfRegisterValues) {
    const struct {
        unsigned raw;
        const char* voltage;
        const char* temperature;
        const char* delay;
    } rows[] = {
        {0, "0.000 Volt", "-60.0 C", "0"},
        {1, "0.004 Volt", "-59.8 C", "1"},
        {125, "0.500 Volt", "-35.0 C", "125"},
        {299, "1.196 Volt", "-0.2 C", "299"},
        {300, "1.200 Volt", " 0.0 C", "300"},
        {301, "1.204 Volt", " 0.2 C", "301"},
        {550, "2.200 Volt", "50.0 C", "550"},
        {845, "3.380 Volt", "109.0 C", "845"},
        {1023, "4.092 Volt", "144.6 C", "1023"},
        {2000, "8.000 Volt", "340.0 C", "2000"},
        {65535, "262.140 Volt", "13047.0 C", "65535"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(row.voltage, celvo_setpoint_voltage_text(row.raw));
        EXPECT_EQ(row.temperature, celvo_setpoint_temperature_text(row.raw));
        EXPECT_EQ(row.delay, celvo_lvp_delay_text(row.raw));
    }
}

// Only the eight listed rates map. 11264 and 49664 are the low words of 76800 and 115200, and
// 65536 + 9600 fails too, so the whole 32-bit value is compared.
TEST(CelvoParameterRecord, ChoiceItemsOfRegisterValues) {
    const struct {
        uint32_t rate;
        int item;
    } rates[] = {{9600, 0},   {14400, 1},         {19200, 2},  {28800, 3}, {38400, 4},  {57600, 5},
                 {76800, 6},  {115200, 7},        {0, -1},     {4800, -1}, {19201, -1}, {11264, -1},
                 {49664, -1}, {65536 + 9600, -1}, {230400, -1}};
    for (const auto& r : rates) {
        EXPECT_EQ(r.item, celvo_baud_rate_item(r.rate)) << r.rate;
    }
    const struct {
        uint16_t code;
        int item;
    } parities[] = {{110, 0}, {101, 1}, {111, 2}, {0, -1}, {78, -1}, {69, -1}, {79, -1}, {0x6500, -1}};
    for (const auto& p : parities) {
        EXPECT_EQ(p.item, celvo_parity_item(p.code)) << p.code;
    }
    const struct {
        uint16_t value;
        int item;
    } stops[] = {{1, 0}, {2, 1}, {0, -1}, {3, -1}, {0x0101, -1}};
    for (const auto& s : stops) {
        EXPECT_EQ(s.item, celvo_stop_bits_item(s.value)) << s.value;
    }
}

TEST(CelvoParameterRecord, UnchangedFormWritesTheRegistersAsReadWithCommandOneAndTheDefaultVoltage) {
    const CelvoRegisterImage read = from_bytes(read_bytes);
    // The third argument is the serial number, and it lands in register 1.
    const CelvoRegisterImage out = celvo_parameter_write_image(read, form_as_read(), 1234);
    // Differences from the read image: register 30 becomes 1 instead of 77, and register 31
    // becomes 845 from register 43 instead of 850. Registers 20-23, 29, 38 and 39, which no form
    // field covers, go out as read.
    const std::vector<uint16_t> expected = {830, 820, 430, 420, 1,   5,   0x1234, 0x5678, 0,   19200,
                                            101, 1,   7,   3,   1,   845, 900,    700,    880, 860,
                                            720, 740, 111, 222, 600, 550, 30,     845};
    EXPECT_EQ(expected, registers_16_43(out));
    EXPECT_EQ(1234, out.reg[1]);
    // Registers outside 16-43 are carried as read: hardware id 3 and register 7's value 825.
    EXPECT_EQ(3, out.reg[0]);
    EXPECT_EQ(825, out.reg[7]);
}

// Each case edits one field of the read form. Baud rates span registers 24 (high word) and 25 (low
// word): 76800 = 65536 + 11264 and 115200 = 65536 + 49664. Item −1 keeps the registers as read,
// and the default voltage goes to both 31 and 43.
TEST(CelvoParameterRecord, EachControlLandsInItsRegisters) {
    const CelvoRegisterImage read = from_bytes(read_bytes);
    const struct {
        const char* what;
        void (*edit)(celvo_parameter_form&);
        std::vector<std::pair<int, uint16_t>> changed;  // register, value (besides 30 = 1, 31 = 845)
    } cases[] = {
        {"reset box",
         [](celvo_parameter_form& f) { f.reset_min_max = true; },
         {{16, 0}, {17, 1023}, {18, 0}, {19, 1023}}},
        {"9600", [](celvo_parameter_form& f) { f.baud_rate_item = 0; }, {{24, 0}, {25, 9600}}},
        {"14400", [](celvo_parameter_form& f) { f.baud_rate_item = 1; }, {{24, 0}, {25, 14400}}},
        {"28800", [](celvo_parameter_form& f) { f.baud_rate_item = 3; }, {{24, 0}, {25, 28800}}},
        {"38400", [](celvo_parameter_form& f) { f.baud_rate_item = 4; }, {{24, 0}, {25, 38400}}},
        {"57600", [](celvo_parameter_form& f) { f.baud_rate_item = 5; }, {{24, 0}, {25, 57600}}},
        {"76800", [](celvo_parameter_form& f) { f.baud_rate_item = 6; }, {{24, 1}, {25, 11264}}},
        {"115200", [](celvo_parameter_form& f) { f.baud_rate_item = 7; }, {{24, 1}, {25, 49664}}},
        {"no baud rate", [](celvo_parameter_form& f) { f.baud_rate_item = -1; }, {}},
        {"NONE", [](celvo_parameter_form& f) { f.parity_item = 0; }, {{26, 110}}},
        {"ODD", [](celvo_parameter_form& f) { f.parity_item = 2; }, {{26, 111}}},
        {"no parity", [](celvo_parameter_form& f) { f.parity_item = -1; }, {}},
        {"2 stop bits", [](celvo_parameter_form& f) { f.stop_bits_item = 1; }, {{27, 2}}},
        {"no stop bits", [](celvo_parameter_form& f) { f.stop_bits_item = -1; }, {}},
        {"address", [](celvo_parameter_form& f) { f.slave_address = 254; }, {{28, 254}}},
        {"default voltage",
         [](celvo_parameter_form& f) { f.default_balancer_voltage = 1000; },
         {{31, 1000}, {43, 1000}}},
        {"ovp alarm", [](celvo_parameter_form& f) { f.ovp_alarm = 1; }, {{32, 1}}},
        {"lvp alarm", [](celvo_parameter_form& f) { f.lvp_alarm = 2; }, {{33, 2}}},
        {"ovp start", [](celvo_parameter_form& f) { f.ovp_start = 3; }, {{34, 3}}},
        {"ovp stop", [](celvo_parameter_form& f) { f.ovp_stop = 4; }, {{35, 4}}},
        {"lvp start", [](celvo_parameter_form& f) { f.lvp_start = 5; }, {{36, 5}}},
        {"lvp stop", [](celvo_parameter_form& f) { f.lvp_stop = 6; }, {{37, 6}}},
        {"shutdown start", [](celvo_parameter_form& f) { f.shutdown_start_temp = 7; }, {{40, 7}}},
        {"shutdown stop", [](celvo_parameter_form& f) { f.shutdown_stop_temp = 8; }, {{41, 8}}},
        {"lvp delay", [](celvo_parameter_form& f) { f.lvp_delay = 65535; }, {{42, 65535}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        celvo_parameter_form form = form_as_read();
        c.edit(form);
        CelvoRegisterImage expected = read;
        // Every write carries command 1 in register 30 and the form's default voltage in 31, so
        // the expectation starts from those two changes.
        expected.reg[30] = 1;
        expected.reg[31] = 845;
        for (const auto& change : c.changed) {
            expected.reg[change.first] = change.second;
        }
        const CelvoRegisterImage out = celvo_parameter_write_image(read, form, 1234);
        EXPECT_EQ(registers_16_43(expected), registers_16_43(out));
    }
}

// Leading whitespace and one sign are taken, and digits are read up to the first non-digit. No
// digits, or a value outside −2147483648 to 2147483647, returns false.
TEST(CelvoParameterRecord, SerialNumberTextsReadLikeStrtolWithinThe32BitRange) {
    const struct {
        const char* text;
        bool number;
        long value;
    } rows[] = {
        {"1234", true, 1234},
        {"  1234", true, 1234},
        {"\t\n 77", true, 77},
        {"001234", true, 1234},
        {"1234abc", true, 1234},
        {"12 34", true, 12},
        {"+5", true, 5},
        {"-1", true, -1},
        {"-0", true, 0},
        {"70000", true, 70000},
        {"2147483647", true, 2147483647L},
        {"-2147483648", true, -2147483648L},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999999", false, 0},
        {"", false, 0},
        {"   ", false, 0},
        {"abc", false, 0},
        {"-", false, 0},
        {"+ 5", false, 0},
        {"x12", false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        // The sentinel 4242 shows that a refused text leaves `value` untouched.
        long value = 4242;
        EXPECT_EQ(row.number, celvo_serial_number_from_text(row.text, value));
        EXPECT_EQ(row.number ? row.value : 4242, value);
    }
    // The register keeps the low 16 bits of the number: 70000 − 65536 = 4464, −1 gives 65535,
    // 2147483647 gives 65535, and −65536 and −2147483648 give 0.
    const struct {
        long number;
        uint16_t reg;
    } registers[] = {{0, 0},      {1234, 1234}, {65535, 65535},       {65536, 0},       {70000, 4464},
                     {-1, 65535}, {-65536, 0},  {2147483647L, 65535}, {-2147483648L, 0}};
    for (const auto& r : registers) {
        EXPECT_EQ(r.reg, celvo_serial_number_register(r.number)) << r.number;
    }
}

TEST(CelvoParameterRecord, AccessCodeMustMatchWholeAndCaseSensitive) {
    const struct {
        const char* entered;
        const char* code;
        bool match;
    } rows[] = {
        {"6381", "6381", true},  {"638", "6381", false},      {"63810", "6381", false},
        {"6382", "6381", false}, {"", "6381", false},         {" 6381", "6381", false},
        {"abc", "ABC", false},   {"Zq7-x!", "Zq7-x!", true},  {"", "", false},
        {"6381", "", false},     {"63816381", "6381", false},
    };
    // The match is whole and case-sensitive, with no trimming; an empty code matches nothing, not
    // even an empty entry.
    for (const auto& row : rows) {
        EXPECT_EQ(row.match, celvo_access_code_matches(row.entered, row.code))
            << "'" << row.entered << "' against '" << row.code << "'";
    }
}

TEST(CelvoParameterRecord, CommitCodeIsAFiveDigitRegisterValueOtherThanTheStoreCode) {
    // The commit code must fit a register as a five-digit value and differ from 1, the command an
    // ordinary save writes to register 30.
    EXPECT_GE(CELVO_SN_COMMIT_CODE, 10000);
    EXPECT_LE(CELVO_SN_COMMIT_CODE, 65535);
    EXPECT_NE(1, CELVO_SN_COMMIT_CODE);
}

}  // namespace
