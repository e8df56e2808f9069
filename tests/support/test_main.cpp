#include <gtest/gtest.h>

#include <cstdio>

#include "support/wx_test.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing needs no display (test discovery).
    if (testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    if (!quillet_test::start_toolkit(argc, argv)) {
        std::fprintf(stderr, "cannot start the GUI toolkit (is DISPLAY set?)\n");
        return 1;
    }
    const int rc = RUN_ALL_TESTS();
    quillet_test::stop_toolkit();
    return rc;
}
