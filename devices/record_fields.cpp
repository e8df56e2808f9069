/*
 * Implements the register access of field_value and field_slot, the text and read-back functions
 * the field tables name, and the CSV header, line and read-back. The CSV functions walk a table's
 * rows and, within each row, its count values at reg, reg + stride, and so on. All three CSV walks
 * visit the same rows in the same order and skip rows without csv_name, so header names, line
 * fields and read-back fields line up one to one.
 */
#include "devices/record_fields.h"

#include "devices/c_number.h"
#include "devices/register_words.h"

using namespace field_form;

double field_value::number() const {
    // A real reads its float from two registers; every other encoding goes through integer(), so a
    // time or byte run reads as 0.
    return encoding_ == real ? static_cast<double>(register_words::real(regs_, reg_))
                             : static_cast<double>(integer());
}

int64_t field_value::integer() const {
    switch (encoding_) {
        case word:
            return regs_[reg_];
        case signed_word:
            // The cast reinterprets the register, so 0xFFFF reads as -1.
            return static_cast<int16_t>(regs_[reg_]);
        case low_byte:
            return register_words::low_byte(regs_, reg_);
        case high_byte:
            return register_words::high_byte(regs_, reg_);
        default:
            return 0;
    }
}

PackedDateTime field_value::time() const {
    return register_words::packed_time(regs_, reg_);
}

uint8_t field_value::byte(int i) const {
    // Two bytes per register, low byte first: i = 3 reads the high byte of reg_ + 1.
    const int r = reg_ + i / 2;
    return (i % 2 == 0) ? register_words::low_byte(regs_, r) : register_words::high_byte(regs_, r);
}

float field_value::real_at(int reg) const {
    return register_words::real(regs_, reg);
}

void field_slot::store_integer(int64_t value) {
    switch (encoding_) {
        case low_byte:
            register_words::set_low_byte(regs_, reg_, static_cast<uint8_t>(value));
            break;
        case high_byte:
            register_words::set_high_byte(regs_, reg_, static_cast<uint8_t>(value));
            break;
        default:
            // word and signed_word both keep the low 16 bits: -1 is stored as 0xFFFF, which a
            // signed_word reads back as -1.
            regs_[reg_] = static_cast<uint16_t>(value);
            break;
    }
}

void field_slot::store_real(float value) {
    register_words::set_real(regs_, reg_, value);
}

PackedDateTime field_slot::time() const {
    return register_words::packed_time(regs_, reg_);
}

void field_slot::store_time(const PackedDateTime& t) {
    register_words::set_packed_time(regs_, reg_, t);
}

namespace field_form {

std::string fixed2(const field_value& v) {
    return c_format("%.2lf", v.number());
}
std::string fixed1(const field_value& v) {
    return c_format("%.1lf", v.number());
}
std::string six_decimals(const field_value& v) {
    return c_format("%f", v.number());
}
std::string decimal(const field_value& v) {
    // The value goes through unsigned, so a word of 65535 prints as 65535.
    return c_format("%u", static_cast<unsigned>(v.integer()));
}
std::string signed_decimal(const field_value& v) {
    return c_format("%d", static_cast<int>(v.integer()));
}
std::string flag(const field_value& v) {
    return v.integer() != 0 ? "1" : "0";
}
std::string date_text(const field_value& v) {
    return packed_date_text(v.time());
}
std::string time_text(const field_value& v) {
    return packed_time_text(v.time());
}
std::string timestamp_text(const field_value& v) {
    return packed_timestamp_text(v.time());
}

void read_real(field_slot& s, const std::string& text) {
    s.store_real(double_to_float(c_atof(text)));
}
void read_integer(field_slot& s, const std::string& text) {
    s.store_integer(c_atol(text));
}
void read_truncated(field_slot& s, const std::string& text) {
    s.store_integer(double_to_int_trunc(c_atof(text)));
}
void read_date(field_slot& s, const std::string& text) {
    // Starting from the stored time keeps the hour, minute and second when a date is read, and
    // keeps the whole value when the text does not parse.
    PackedDateTime t = s.time();
    parse_packed_date(text, t);
    s.store_time(t);
}
void read_time(field_slot& s, const std::string& text) {
    PackedDateTime t = s.time();
    parse_packed_time(text, t);
    s.store_time(t);
}
void read_date_time(field_slot& s, const std::string& text) {
    PackedDateTime t = s.time();
    parse_packed_date_time(text, t);
    s.store_time(t);
}
void not_read(field_slot&, const std::string&) {}

}  // namespace field_form

std::string numbered_name(const char* name, const record_field& f, int index) {
    // Numbering starts at 1: index 0 of a row with count 3 gives "name1"; a single value keeps the
    // bare name.
    return f.count > 1 ? name + std::to_string(index + 1) : std::string(name);
}

std::string field_text(const record_field& f, const uint16_t* regs, int index) {
    return f.text(field_value(regs, field_register(f, index), f.encoding));
}

std::string csv_header(field_table table, bool separator_after_last) {
    std::string header;
    for (const record_field& f : table) {
        // Rows without csv_name give no names; the loop condition skips them.
        for (int k = 0; f.csv_name && k < f.count; ++k) {
            if (!header.empty()) {
                header += ';';
            }
            header += numbered_name(f.csv_name, f, k);
        }
    }
    if (separator_after_last) {
        header += ';';
    }
    return header;
}

std::string csv_record_fields(field_table table, const uint16_t* regs) {
    std::string line;
    line.reserve(700);
    bool first = true;
    for (const record_field& f : table) {
        // csv_text, when the row names one, replaces the value's text in the line only.
        const text_function text = f.csv_text ? f.csv_text : f.text;
        for (int k = 0; f.csv_name && k < f.count; ++k) {
            if (!first) {
                line += ';';
            }
            first = false;
            line += text(field_value(regs, field_register(f, k), f.encoding));
        }
    }
    return line;
}

void csv_read_record_fields(field_table table, csv_field_splitter& fields, uint16_t* regs) {
    for (const record_field& f : table) {
        for (int k = 0; f.csv_name && k < f.count; ++k) {
            field_slot slot(regs, field_register(f, k), f.encoding);
            // One field is taken per value, in the order csv_record_fields wrote them, so a row's
            // count must match what the line holds.
            f.csv_read(slot, fields.next());
        }
    }
}
