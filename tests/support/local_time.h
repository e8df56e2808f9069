// Times the program writes from the PC clock (a record's reception time), checked against the
// clock of the test rather than against the program's own text of them.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace quillet_test {

// `text` is a local date and time "YYYY-MM-DD hh:mm:ss" between `from` and `to` (both included).
::testing::AssertionResult is_local_time_within(const std::string& text, std::time_t from, std::time_t to);

}  // namespace quillet_test
