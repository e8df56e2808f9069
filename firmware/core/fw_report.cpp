/*
 * Routes the core's messages through one process-wide reporter pointer, which is not owned.
 * Without a reporter, messages go to standard error and wait notices are dropped.
 */
#include "firmware/core/fw_report.h"

#include <cstdio>

namespace {

fw_reporter* g_reporter = nullptr;

}  // namespace

fw_reporter* set_fw_reporter(fw_reporter* reporter) {
    fw_reporter* previous = g_reporter;
    g_reporter = reporter;
    return previous;
}

void fw_message(const std::string& text, const std::string& caption, fw_icon icon) {
    if (g_reporter) {
        g_reporter->show_message(text, caption, icon);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

void fw_still_waiting() {
    if (g_reporter) {
        g_reporter->still_waiting();
    }
}
