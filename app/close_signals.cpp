/*
 * Routes SIGTERM and SIGINT to a close of the main window through a self-pipe that the event loop
 * watches. Only the first signal's number and read time are kept. Unwatching reports how long the
 * close took, restores the default handlers and frees the pipe and the event source.
 */
#include "app/close_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <wx/evtloop.h>
#include <wx/evtloopsrc.h>
#include <wx/weakref.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "mainwindow/tarnwell_frame.h"

namespace {

// Read end [0] and write end [1]; both are -1 while no pipe is open.
int g_pipe[2] = {-1, -1};
// The signal that asked for the close first (0: none came) and when it was read.
int g_close_signal = 0;
std::chrono::steady_clock::time_point g_close_asked;

const char* signal_name(int number) {
    return number == SIGINT ? "SIGINT" : "SIGTERM";
}

extern "C" void on_close_signal(int number) {
    // write may change errno; restoring it keeps the handler invisible to the interrupted code.
    const int saved = errno;
    const char byte = static_cast<char>(number);
    // Async-signal-safe: a full pipe already holds a request.
    (void)!::write(g_pipe[1], &byte, 1);
    errno = saved;
}

class close_request_handler : public wxEventLoopSourceHandler {
  public:
    explicit close_request_handler(tarnwellFrame* frame) : frame_(frame) {}

    void OnReadWaiting() override {
        char bytes[64];
        // Drains every pending byte until the non-blocking read fails. Each wakeup then repeats
        // the close request with the first signal's name.
        while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
            if (g_close_signal == 0) {
                g_close_signal = bytes[0];
                g_close_asked = std::chrono::steady_clock::now();
            }
        }
        if (frame_ && g_close_signal != 0) {
            frame_->CloseWhenIdle(signal_name(g_close_signal));
        }
    }
    void OnWriteWaiting() override {}
    void OnExceptionWaiting() override {}

  private:
    // Becomes null when the frame is destroyed, so a late byte reaches no dead window.
    wxWeakRef<tarnwellFrame> frame_;
};

close_request_handler* g_handler = nullptr;
wxEventLoopSource* g_source = nullptr;

}  // namespace

void watch_close_signals(tarnwellFrame* frame) {
    // Returns at once on a second call or a failed pipe. Non-blocking ends keep the handler and
    // the drain loop from stalling.
    if (g_source || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    g_handler = new close_request_handler(frame);
    g_source = wxEventLoopBase::AddSourceForFD(g_pipe[0], g_handler, wxEVENT_SOURCE_INPUT);
    struct sigaction action = {};
    action.sa_handler = on_close_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

void unwatch_close_signals() {
    if (!g_source) {
        return;
    }
    if (g_close_signal != 0) {
        // The end of the close's account: the window and its devices are gone, only the exit is left.
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - g_close_asked);
        std::fprintf(stderr, "%s: windows closed %ld ms after the signal\n", signal_name(g_close_signal),
                     static_cast<long>(took.count()));
    }
    // The handlers go back to default before the pipe closes, so no late signal writes to a closed
    // descriptor.
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    delete g_source;
    g_source = nullptr;
    delete g_handler;
    g_handler = nullptr;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}
