/*
 * An unset or empty variable counts as off; for the requirement, so does the value "0".
 */
#include "support/mysql_env.h"

#include <cstdlib>
#include <cstring>

namespace quillet_test {

bool test_mysql_named() {
    const char* host = std::getenv("QUILLET_TEST_MYSQL_HOST");
    return host && *host;
}

bool test_mysql_required() {
    const char* required = std::getenv("QUILLET_TEST_REQUIRE_MYSQL");
    return required && *required && std::strcmp(required, "0") != 0;
}

}  // namespace quillet_test
