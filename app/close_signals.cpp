#include "app/close_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <wx/evtloop.h>
#include <wx/evtloopsrc.h>
#include <wx/weakref.h>

#include <cerrno>

#include "mainwindow/tarnwell_frame.h"

namespace {

int g_pipe[2] = {-1, -1};

extern "C" void on_close_signal(int) {
    const int saved = errno;
    const char byte = 1;
    // Async-signal-safe: a full pipe already holds a request.
    (void)!::write(g_pipe[1], &byte, 1);
    errno = saved;
}

class close_request_handler : public wxEventLoopSourceHandler {
  public:
    explicit close_request_handler(tarnwellFrame* frame) : frame_(frame) {}

    void OnReadWaiting() override {
        char bytes[64];
        while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
        }
        if (frame_) {
            frame_->CloseWhenIdle();
        }
    }
    void OnWriteWaiting() override {}
    void OnExceptionWaiting() override {}

  private:
    wxWeakRef<tarnwellFrame> frame_;
};

close_request_handler* g_handler = nullptr;
wxEventLoopSource* g_source = nullptr;

}  // namespace

void watch_close_signals(tarnwellFrame* frame) {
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
