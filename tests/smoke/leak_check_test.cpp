// The test harness itself: the leak check at exit passes over the toolkit's own leaks only.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/timer.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/wx_test.h"

namespace {

// Drops the only pointer to what it allocates.
[[gnu::noinline]] void leak_in_a_timer_handler() {
    volatile char* lost = new char[48];
    lost[0] = 1;
}

class LeakingTimer : public wxTimer {
  public:
    bool fired = false;
    void Notify() override {
        leak_in_a_timer_handler();
        fired = true;
    }
};

}  // namespace

// Run on its own by the test below.
TEST(LeakCheck, DISABLED_LeakInATimerHandler) {
    LeakingTimer timer;
    timer.StartOnce(10);
    EXPECT_TRUE(quillet_test::wait_until([&] { return timer.fired; }, 5000));
}

// tests/lsan.supp names toolkit libraries, and an entry matches any frame of an allocation's recorded
// stack: it hides none of our leaks only while that stack ends before the toolkit's frames that call
// our code. A timer's handler runs deepest below them (through glib's dispatch and the toolkit's).
TEST(LeakCheck, ALeakOfOursInAnEventHandlerIsReported) {
#ifndef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "needs the sanitizer build";
#endif
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    std::string options = "detect_leaks=1";
    if (const char* inherited = std::getenv("ASAN_OPTIONS")) {
        options = std::string(inherited) + ":" + options;
    }
    const std::string command = "ASAN_OPTIONS='" + options + "' " + self +
                                " --gtest_also_run_disabled_tests"
                                " --gtest_filter=LeakCheck.DISABLED_LeakInATimerHandler 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        output += line;
    }
    const int status = ::pclose(pipe);
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_NE(output.find("ERROR: LeakSanitizer: detected memory leaks"), std::string::npos) << output;
    EXPECT_NE(output.find("leak_in_a_timer_handler"), std::string::npos) << output;
}
