// The test harness itself: timers and sockets are served while a test waits.
#include <gtest/gtest.h>
#include <wx/socket.h>
#include <wx/timer.h>

#include "support/ports.h"
#include "support/wx_test.h"

namespace {

// Counts its notifications, so a test sees whether the loop dispatched the timer.
class CountingTimer : public wxTimer {
public:
    int fired = 0;
    void Notify() override { ++fired; }
};

}  // namespace

TEST(EventLoop, WaitUntilServesTimers) {
    CountingTimer timer;
    timer.Start(20, wxTIMER_ONE_SHOT);
    // Passes only if wait_until runs the event loop while it waits, since nothing else fires the
    // timer.
    EXPECT_TRUE(quillet_test::wait_until([&] { return timer.fired == 1; }, 2000));
}

TEST(EventLoop, WaitUntilGivesUpAtItsBound) {
    const auto start = wxGetLocalTimeMillis();
    EXPECT_FALSE(quillet_test::wait_until([] { return false; }, 100));
    // The false result alone is not enough: the wait must also have lasted its full bound.
    EXPECT_GE((wxGetLocalTimeMillis() - start).GetValue(), 100);
}

TEST(EventLoop, WaitUntilServesSocketEvents) {
    const int port = quillet_test::free_port_block();
    ASSERT_GT(port, 0);
    wxIPV4address addr;
    addr.Hostname("127.0.0.1");
    addr.Service(port);
    wxSocketServer server(addr, wxSOCKET_REUSEADDR);
    ASSERT_TRUE(server.IsOk());
    bool connected = false;
    wxEvtHandler handler;
    handler.Bind(wxEVT_SOCKET, [&](wxSocketEvent&) { connected = true; });
    server.SetEventHandler(handler);
    server.SetNotify(wxSOCKET_CONNECTION_FLAG);
    server.Notify(true);

    wxSocketClient client(wxSOCKET_NOWAIT);
    client.Connect(addr, false);
    EXPECT_TRUE(quillet_test::wait_until([&] { return connected; }, 3000));
    // Stops events to handler, which is declared after server and so is destroyed before it.
    server.Notify(false);
}
