/*
 * Builds the timed transfers on the port's non-blocking Read and Write. Each loop fixes its
 * deadline once and tries at least once. It keeps the bytes moved before any error, and pauses
 * only after a try that moved nothing.
 */
#include "platform/ctb/iobase.h"

#include <chrono>
#include <thread>

namespace ctb {
namespace {

using clock_type = std::chrono::steady_clock;

// Between two tries of a timed transfer; short against the 1 ms granularity of the callers' limits.
constexpr auto retry_pause = std::chrono::microseconds(500);

}  // namespace

int IOBase::Readv(char* buf, size_t len, unsigned int timeout_ms) {
    const auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    size_t got = 0;
    for (;;) {
        const int n = Read(buf + got, len - got);
        // An error ends the loop, and the caller sees only the count so far.
        if (n < 0) {
            break;
        }
        got += static_cast<size_t>(n);
        // With a 0 ms limit the deadline has already passed, so this returns after the first try.
        if (got >= len || clock_type::now() >= deadline) {
            break;
        }
        if (n == 0) {
            std::this_thread::sleep_for(retry_pause);
        }
    }
    return static_cast<int>(got);
}

int IOBase::Writev(const char* buf, size_t len, unsigned int timeout_ms) {
    const auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    size_t done = 0;
    for (;;) {
        const int n = Write(buf + done, len - done);
        if (n < 0) {
            break;
        }
        done += static_cast<size_t>(n);
        if (done >= len || clock_type::now() >= deadline) {
            break;
        }
        if (n == 0) {
            std::this_thread::sleep_for(retry_pause);
        }
    }
    return static_cast<int>(done);
}

}  // namespace ctb
