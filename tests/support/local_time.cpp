/*
 * Parses a "YYYY-MM-DD hh:mm:ss" text as local time and checks that it falls within a time_t
 * range.
 */
#include "support/local_time.h"

#include <cstdio>

namespace quillet_test {

::testing::AssertionResult is_local_time_within(const std::string& text, std::time_t from, std::time_t to) {
    std::tm local{};
    char rest = 0;
    // The length, the six numbers, the absence of a seventh character and the separators at their
    // fixed places must all hold.
    if (text.size() != 19 ||
        std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &local.tm_year, &local.tm_mon, &local.tm_mday,
                    &local.tm_hour, &local.tm_min, &local.tm_sec, &rest) != 6 ||
        text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':') {
        return ::testing::AssertionFailure() << '"' << text << "\" is no \"YYYY-MM-DD hh:mm:ss\"";
    }
    local.tm_year -= 1900;
    local.tm_mon -= 1;
    // -1 lets mktime decide whether daylight saving applied at that time.
    local.tm_isdst = -1;
    const std::time_t t = std::mktime(&local);
    if (t < from || t > to) {
        return ::testing::AssertionFailure()
               << '"' << text << "\" lies outside the " << (to - from) << " s of the store";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace quillet_test
