/*
 * Formats and parses numbers in the "C" locale, whatever the process locale is. One locale object
 * is created on first use and shared. c_format switches only the calling thread to it for the
 * length of one call. It formats into a 128-byte stack buffer and formats a second time into the
 * string only when the text is longer. c_atof and c_atol pass the same locale to the _l parsers.
 * The two double conversions clamp out-of-range and NaN inputs before casting.
 */
#include "devices/c_number.h"

#include <locale.h>

#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

// Made once, on the first call, and kept for the whole run; every later call returns the same
// object.
locale_t c_locale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

// Switches the calling thread to the "C" locale for one conversion.
class scoped_c_locale {
  public:
    // uselocale returns the thread's previous locale, which the destructor puts back; other
    // threads keep their own locale throughout.
    scoped_c_locale() : old_(uselocale(c_locale())) {}
    ~scoped_c_locale() { uselocale(old_); }
    scoped_c_locale(const scoped_c_locale&) = delete;
    scoped_c_locale& operator=(const scoped_c_locale&) = delete;

  private:
    locale_t old_;
};

}  // namespace

std::string c_format(const char* format, ...) {
    char small[128];
    std::string out;
    scoped_c_locale c;
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up args, so the copy keeps a fresh list for a second pass.
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    // A negative count means the format failed, so the result is an empty string.
    if (n < 0) {
        va_end(again);
        return out;
    }
    // For example, a 200-character result gives n = 200, which does not fit in 128 bytes: the
    // string is sized to 201 for the terminator, formatted again, then cut back to 200.
    if (static_cast<size_t>(n) < sizeof small) {
        out.assign(small, static_cast<size_t>(n));
    } else {
        // "%f" of a large float can run to 40 digits and more
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(&out[0], out.size(), format, again);
        out.resize(static_cast<size_t>(n));
    }
    va_end(again);
    return out;
}

double c_atof(const std::string& text) {
    return strtod_l(text.c_str(), nullptr, c_locale());
}

long c_atol(const std::string& text) {
    return strtol_l(text.c_str(), nullptr, 10, c_locale());
}

float double_to_float(double value) {
    if (std::isnan(value)) {
        return NAN;
    }
    if (value > FLT_MAX) {
        return INFINITY;
    }
    if (value < -FLT_MAX) {
        return -INFINITY;
    }
    return static_cast<float>(value);
}

int64_t double_to_int_trunc(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // The limit 4e18 lies below the int64_t maximum (about 9.2e18), so every cast below stays
    // defined; for example, 1e19 gives 4000000000000000000.
    constexpr double limit = 4.0e18;
    if (value >= limit) {
        return static_cast<int64_t>(limit);
    }
    if (value <= -limit) {
        return -static_cast<int64_t>(limit);
    }
    return static_cast<int64_t>(value);
}
