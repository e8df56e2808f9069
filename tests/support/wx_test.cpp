#include "support/wx_test.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/socket.h>

#include <X11/Xlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace quillet_test {
namespace {

class TestApp : public wxApp {
  public:
    bool OnInit() override { return true; }
};

wxGUIEventLoop* g_loop = nullptr;
int g_assert_count = 0;
int g_expect_depth = 0;

void on_toolkit_assert(const wxString& file, int line, const wxString& func, const wxString& cond,
                       const wxString& msg) {
    ++g_assert_count;
    std::fprintf(stderr, "toolkit assertion %s:%d %s: %s %s\n", (const char*)file.utf8_str(), line,
                 (const char*)func.utf8_str(), (const char*)cond.utf8_str(), (const char*)msg.utf8_str());
    if (g_expect_depth == 0) {
        ADD_FAILURE() << "unexpected toolkit assertion: " << cond.utf8_str() << " " << msg.utf8_str();
    }
}

void pump(int timeout_ms) {
    if (timeout_ms > 0) {
        g_loop->DispatchTimeout(timeout_ms);
    }
    while (g_loop->Pending()) {
        g_loop->Dispatch();
    }
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();  // also runs deferred deletions (Destroy of sockets and windows)
}

// A modal dialog that no test expects would wait for a user who never comes: it is cancelled and
// fails the test, so the run goes on instead of hanging until the test's time limit. Registered first,
// it is asked last, after every hook of a test.
class unexpected_modal_guard : public wxModalDialogHook {
  protected:
    int Enter(wxDialog* dialog) override {
        wxString text = dialog->GetTitle();
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
            text += ": " + box->GetMessage();
        }
        ADD_FAILURE() << "modal dialog that no test expects, cancelled: " << text.utf8_str();
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

// Under load the virtual X server can refuse a connection for a moment; the toolkit
// does not retry, so make sure the display answers before handing over to it.
bool display_answers() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (Display* display = XOpenDisplay(nullptr)) {
            XCloseDisplay(display);
            return true;
        }
        usleep(100 * 1000);
    }
    return false;
}

}  // namespace

bool start_toolkit(int& argc, char** argv) {
    if (!display_answers()) {
        return false;
    }
    // The accessibility bridge serves screen readers, which no test uses; it keeps buffers of its bus
    // connection that it never frees, and the leak check at exit would report them.
    setenv("NO_AT_BRIDGE", "1", 1);
    // The toolkit's own reason for a failed start goes to stderr too.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxApp::SetInstance(new TestApp);
    if (!wxEntryStart(argc, argv)) {
        return false;
    }
    if (!wxTheApp->CallOnInit()) {
        return false;
    }
    // A log message must never open a modal box in a test.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxSetAssertHandler(on_toolkit_assert);
    static unexpected_modal_guard modal_guard;
    modal_guard.Register();
    wxSocketBase::Initialize();
    g_loop = new wxGUIEventLoop;
    wxEventLoopBase::SetActive(g_loop);
    return true;
}

void stop_toolkit() {
    if (!wxTheApp) {
        return;
    }
    pump(0);
    wxTheApp->OnExit();
    wxEventLoopBase::SetActive(nullptr);
    delete g_loop;
    g_loop = nullptr;
    wxEntryCleanup();
}

bool wait_until(const std::function<bool()>& cond, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (cond()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return cond();
        }
        pump(5);
    }
}

void run_events_for(int ms) {
    wait_until([] { return false; }, ms);
}

void settle_events(int quiet_ms, int max_ms) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(max_ms);
    auto quiet_since = clock::now();
    while (clock::now() < deadline) {
        if (g_loop->Pending()) {
            pump(0);
            quiet_since = clock::now();
        } else if (clock::now() - quiet_since >= std::chrono::milliseconds(quiet_ms)) {
            return;
        } else {
            pump(1);
        }
    }
}

ExpectToolkitAsserts::ExpectToolkitAsserts() : start_(g_assert_count) {
    ++g_expect_depth;
}
ExpectToolkitAsserts::~ExpectToolkitAsserts() {
    --g_expect_depth;
}
int ExpectToolkitAsserts::count() const {
    return g_assert_count - start_;
}

}  // namespace quillet_test
