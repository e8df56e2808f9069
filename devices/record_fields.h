// The rows of a device record's field table: per value, where it sits in the register image, its
// text, and how each output carries it (the CSV line and its read-back, the SQL row and its column).
// Each device kind has one such table (tw_fields.h, celvo_fields.h); the CSV header, line and
// read-back and the SQL row and CREATE statement are all made from it, and the value pages read their
// texts through it. Where an output gives a value another form than its text, the row names that
// output's own text or read function, so every such difference stands in the table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "devices/csv_fields.h"
#include "devices/packed_date_time.h"

// The vocabulary the tables are written in.
namespace field_form {

// How a value sits in the registers (the word form of both register images).
enum encoding : uint8_t {
    real,         // IEEE float over two registers, low word first
    word,         // unsigned 16-bit
    signed_word,  // two's complement 16-bit
    low_byte,     // unsigned 8-bit, byte 2N of the image
    high_byte,    // unsigned 8-bit, byte 2N+1
    packed_time,  // PackedDateTime over three registers
    bytes,        // a run of bytes from the register's low byte on (its text function knows how many)
};

}  // namespace field_form

// One value of a record, as a text function sees it.
class field_value {
  public:
    field_value(const uint16_t* regs, int reg, field_form::encoding encoding)
        : regs_(regs), reg_(reg), encoding_(encoding) {}
    int reg() const { return reg_; }
    double number() const;    // a real as its float; an integer encoding as integer()
    int64_t integer() const;  // a word, byte or signed word as it reads (0 for the other encodings)
    PackedDateTime time() const;
    uint8_t byte(int i) const;     // byte i from the register's low byte on
    float real_at(int reg) const;  // another real of the same record

  private:
    const uint16_t* regs_;
    int reg_;
    field_form::encoding encoding_;
};

// One value of a record being read back from its CSV line.
class field_slot {
  public:
    field_slot(uint16_t* regs, int reg, field_form::encoding encoding)
        : regs_(regs), reg_(reg), encoding_(encoding) {}
    void store_integer(int64_t value);  // its low 16 (word) or 8 (byte) bits
    void store_real(float value);
    PackedDateTime time() const;
    void store_time(const PackedDateTime& t);

  private:
    uint16_t* regs_;
    int reg_;
    field_form::encoding encoding_;
};

using text_function = std::string (*)(const field_value&);
using read_function = void (*)(field_slot&, const std::string&);

namespace field_form {

// Texts
std::string fixed2(const field_value& v);          // "%.2lf"
std::string fixed1(const field_value& v);          // "%.1lf"
std::string six_decimals(const field_value& v);    // "%f"
std::string decimal(const field_value& v);         // the unsigned value
std::string signed_decimal(const field_value& v);  // the signed value
std::string flag(const field_value& v);            // "1" when not 0, else "0"
std::string date_text(const field_value& v);       // "%04d-%02d-%02d"
std::string time_text(const field_value& v);       // "%02d:%02d:%02d"
std::string timestamp_text(const field_value& v);  // both, with a blank between

// Read-backs (C's atof and atoi, in the "C" locale)
void read_real(field_slot& s, const std::string& text);
void read_integer(field_slot& s, const std::string& text);    // its low 16 or 8 bits
void read_truncated(field_slot& s, const std::string& text);  // a real number, truncated toward zero
void read_date(field_slot& s, const std::string& text);       // "%Y-%m-%d"; a bad text changes nothing
void read_time(field_slot& s, const std::string& text);       // "%H:%M:%S"
void read_date_time(field_slot& s, const std::string& text);  // "%Y-%m-%d %H:%M:%S"
void not_read(field_slot& s, const std::string& text);        // the field is skipped
// Only the texts "0" to the digit `last` set a code byte; any other text leaves it.
template <char last>
void read_code(field_slot& s, const std::string& text) {
    if (text.size() == 1 && text[0] >= '0' && text[0] <= last) {
        s.store_integer(text[0] - '0');
    }
}

// A date, a time or a run of bytes has no read-back of its own: its row names one.
constexpr bool read_by_encoding(encoding e) {
    return e != packed_time && e != bytes;
}
constexpr read_function default_read(encoding e) {
    return e == real ? &read_real : &read_integer;
}

// Column definitions of the CREATE statements that several columns share.
constexpr const char* float_column = "float NOT NULL default '0'";
constexpr const char* boolean_column = "BOOLEAN NOT NULL default '0'";
constexpr const char* date_column = "date NOT NULL";
constexpr const char* time_column = "time NOT NULL";
constexpr const char* id_column = "varchar(22) NOT NULL default 'NONE'";

}  // namespace field_form

struct record_field {
    int key;  // the kind's value enumerator; the rows stand in its order
    int reg;
    field_form::encoding encoding;
    text_function text;  // the value's text: the value pages, and CSV and SQL unless they say otherwise
    int count = 1;       // values in the row, at reg, reg + stride, ...; their names are numbered from 1
    int stride = 0;

    const char* csv_name = nullptr;  // nullptr: not in the CSV line
    text_function csv_text = nullptr;
    read_function csv_read = nullptr;
    bool in_csv = false;
    bool csv_read_named = false;  // the row names csv_read (else the encoding's)

    const char* sql_column = nullptr;  // nullptr: not in the SQL row
    const char* sql_type = nullptr;    // the column's definition in the CREATE statement
    text_function sql_text = nullptr;
    bool sql_quoted = false;                   // the value stands in single quotes
    const char* sql_list_separator = nullptr;  // before the column in the INSERT; nullptr: the table's

    // In the CSV line, read back as read_back names it, else as the encoding reads.
    constexpr record_field csv(const char* name) const {
        record_field f = *this;
        f.csv_name = name;
        f.in_csv = true;
        if (!csv_read_named) {
            f.csv_read = field_form::default_read(encoding);
        }
        return f;
    }
    // In the CSV line, read back with `read`.
    constexpr record_field csv(const char* name, read_function read) const {
        return read_back(read).csv(name);
    }
    constexpr record_field read_back(read_function read) const {
        record_field f = *this;
        f.csv_read = read;
        f.csv_read_named = true;
        return f;
    }
    constexpr record_field sql(const char* column, const char* type) const {
        record_field f = *this;
        f.sql_column = column;
        f.sql_type = type;
        return f;
    }
    // The CSV line (csv_as), the SQL row (sql_as) or both (logged_as) write another text than `text`.
    constexpr record_field csv_as(text_function t) const {
        record_field f = *this;
        f.csv_text = t;
        return f;
    }
    constexpr record_field sql_as(text_function t) const {
        record_field f = *this;
        f.sql_text = t;
        return f;
    }
    constexpr record_field logged_as(text_function t) const { return csv_as(t).sql_as(t); }
    constexpr record_field quoted() const {
        record_field f = *this;
        f.sql_quoted = true;
        return f;
    }
    constexpr record_field repeated(int n, int step) const {
        record_field f = *this;
        f.count = n;
        f.stride = step;
        return f;
    }
    constexpr record_field after_in_sql_list(const char* separator) const {
        record_field f = *this;
        f.sql_list_separator = separator;
        return f;
    }
};

namespace field_form {
// A row: the value `key` (an enumerator of the kind) at `reg`, held as `encoding`, with the text `text`.
template <class Key>
constexpr record_field field(Key key, int reg, encoding e, text_function text) {
    return record_field{static_cast<int>(key), reg, e, text};
}
}  // namespace field_form

// A field table: its rows in key order, each row that the CSV line reads back with its read-back.
// (Only numbers and flags are compared: the sanitizer build does not take a pointer's comparison with
// null as a constant.)
template <size_t N>
constexpr bool sound_field_table(const record_field (&rows)[N]) {
    for (size_t i = 0; i < N; ++i) {
        const record_field& f = rows[i];
        if (f.key != static_cast<int>(i) || f.count < 1 ||
            (f.in_csv && !f.csv_read_named && !field_form::read_by_encoding(f.encoding))) {
            return false;
        }
    }
    return true;
}

// The rows of one table.
struct field_table {
    const record_field* rows;
    size_t size;
    template <size_t N>
    constexpr field_table(const record_field (&r)[N]) : rows(r), size(N) {}
    const record_field* begin() const { return rows; }
    const record_field* end() const { return rows + size; }
    const record_field& operator[](int key) const { return rows[key]; }
};

// Register of the `index`-th value of a row.
inline int field_register(const record_field& f, int index) {
    return f.reg + index * f.stride;
}
// Name of the `index`-th value of a row: the name, numbered from 1 in a row of several.
std::string numbered_name(const char* name, const record_field& f, int index);

// The value pages' text of a value.
std::string field_text(const record_field& f, const uint16_t* regs, int index = 0);

// The CSV header: the names separated by ";", with one after the last name too when
// `separator_after_last`.
std::string csv_header(field_table table, bool separator_after_last);
// The fields of a record, separated by ";" (none after the last).
std::string csv_record_fields(field_table table, const uint16_t* regs);
// Reads the record fields from `fields` into `regs` (registers no row names stay as they are); a field
// missing at the end of the line reads as an empty text.
void csv_read_record_fields(field_table table, csv_field_splitter& fields, uint16_t* regs);
