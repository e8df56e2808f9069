#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/wx_test.h"

namespace {

// A test process that cannot start the toolkit (seen rarely under heavy parallel load) starts
// itself again a few times before it gives up, so a moment's trouble with the virtual display
// does not fail an unrelated test.
constexpr const char* kAttemptVariable = "QUILLET_TEST_TOOLKIT_ATTEMPT";
constexpr int kAttempts = 5;

void start_again(std::vector<std::string>& original_args) {
    const char* value = std::getenv(kAttemptVariable);
    const int attempt = value ? std::atoi(value) : 1;
    std::fprintf(stderr, "cannot start the GUI toolkit (is DISPLAY set?), attempt %d of %d\n", attempt,
                 kAttempts);
    if (attempt >= kAttempts) {
        return;
    }
    setenv(kAttemptVariable, std::to_string(attempt + 1).c_str(), 1);
    usleep(300 * 1000);
    std::vector<char*> args;
    for (std::string& a : original_args) {
        args.push_back(a.data());
    }
    args.push_back(nullptr);
    execv("/proc/self/exe", args.data());
}

}  // namespace

// The leak check at exit stays on for the programs that start the toolkit too, passing over only the
// toolkit's own leaks that tests/lsan.supp names. The firmware core's tests have a main of their own
// without it.
extern "C" const char* __lsan_default_options() {
    return "suppressions=" QUILLET_SOURCE_DIR "/tests/lsan.supp";
}

int main(int argc, char** argv) {
    std::vector<std::string> original_args(argv, argv + argc);
    testing::InitGoogleTest(&argc, argv);
    // Listing needs no display (test discovery).
    if (testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    if (!quillet_test::start_toolkit(argc, argv)) {
        start_again(original_args);
        return 1;
    }
    const int rc = RUN_ALL_TESTS();
    quillet_test::stop_toolkit();
    return rc;
}
