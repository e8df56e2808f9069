/*
 * Implements the fixture helpers: an answerer for the message box, a start-up from a freshly
 * written settings file, and a timer probe that samples the poll timer.
 */
#include "commands_fixture.h"

namespace commands_test {

ExpectModalDo<wxMessageDialog> expect_message(wxString& seen) {
    return ExpectModalDo<wxMessageDialog>([&seen](wxMessageDialog* box) {
        EXPECT_EQ("Message", box->GetCaption());
        seen = box->GetMessage();
        return wxID_OK;
    });
}

void CommandsTest::start(const std::vector<ini_device>& devices, int interval_s) {
    quillet_test::ini_file ini;
    ini.server_port = std::to_string(gsm_port);
    ini.interval = std::to_string(interval_s);
    ini.devices = devices;
    write_ini(ini);
    open_frame();
    ASSERT_TRUE(quillet_test::wait_until([&] { return frame->startup_done; }, 20000));
}

CommandsTest::poll_watch::poll_watch(tarnwellFrame* frame) : frame_(frame) {
    // Every 5 ms the probe checks whether a wait for idle devices is under way; once
    // ran_during_wait is set, it stays set.
    probe_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        if (g_waiting_for_idle) {
            waited = true;
            ran_during_wait = ran_during_wait || frame_->poll_timer.IsRunning();
        }
    });
    probe_.Start(5);
}

CommandsTest::poll_watch::~poll_watch() {
    probe_.Stop();
}

}  // namespace commands_test
