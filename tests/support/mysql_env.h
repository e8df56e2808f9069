// The test MariaDB that scripts/with-services starts and names in QUILLET_TEST_MYSQL_*. Checks that
// need it say so when it is missing (skipped), and fail where one is required: scripts/test, which
// CI runs, sets QUILLET_TEST_REQUIRE_MYSQL, so no check of the SQL rows is ever skipped there.
#pragma once

#include <gtest/gtest.h>

namespace quillet_test {

// QUILLET_TEST_MYSQL_HOST is set.
bool test_mysql_named();
// QUILLET_TEST_REQUIRE_MYSQL is set to something other than "0".
bool test_mysql_required();

}  // namespace quillet_test

// Ends the test when `available` is false: a failure where the database is required, else a skip
// that says why.
#define QUILLET_SKIP_WITHOUT_MYSQL(available)                                                              \
    if (!(available)) {                                                                                    \
        if (quillet_test::test_mysql_required()) {                                                         \
            FAIL() << "the test MariaDB is required (QUILLET_TEST_REQUIRE_MYSQL) but not reachable";       \
        }                                                                                                  \
        GTEST_SKIP() << "no test MariaDB (QUILLET_TEST_MYSQL_* not set; run under scripts/with-services)"; \
    }
