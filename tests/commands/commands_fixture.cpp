#include "commands_fixture.h"

#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/ports.h"

namespace commands_test {

ExpectModalDo<wxMessageDialog> expect_message(wxString& seen) {
    return ExpectModalDo<wxMessageDialog>([&seen](wxMessageDialog* box) {
        EXPECT_EQ("Message", box->GetCaption());
        seen = box->GetMessage();
        return wxID_OK;
    });
}

void CommandsTest::SetUp() {
    char templ[] = "/tmp/quillet-commands.XXXXXX";
    const char* made = ::mkdtemp(templ);
    ASSERT_NE(made, nullptr);
    data_root = made;
    ::setenv("XDG_DATA_HOME", data_root.c_str(), 1);
    gsm_port = quillet_test::free_port_block(1);
    base_port = quillet_test::free_port_block(10);
    ASSERT_GT(gsm_port, 0);
    ASSERT_GT(base_port, 0);
    ::setenv("QUILLET_TEST_FIRST_DEVICE_PORT", std::to_string(base_port).c_str(), 1);
}

void CommandsTest::TearDown() {
    stop();
    std::error_code ignored;
    std::filesystem::remove_all(data_root, ignored);
}

void CommandsTest::start(const std::vector<ini_device>& devices, int interval_s) {
    std::filesystem::create_directories(data_root + "/quillet");
    std::ofstream out(ini_path(), std::ios::trunc);
    out << "[SERVER]\nPORT=" << gsm_port << "\n[COMMUNICATION]\nINTERVALL=" << interval_s
        << "\n[DEVICES]\nDEVICE_COUNT=" << devices.size() << "\n";
    for (size_t n = 0; n < devices.size(); ++n) {
        const ini_device& d = devices[n];
        out << "[DEVICE" << n << "]\nNAME=" << d.name << "\nTYPE=" << d.type
            << "\nINTERFACE=" << d.interface_kind << "\nCOM=" << d.com_port << "\nBUS_ID=" << d.bus_id
            << "\nTCP_ID=" << d.tcp_id
            << "\nDEST_IP_ADRESS=\nGATEWAY=\nDEST_PORT=0\nSEND_DATA_TO_ORVEX_SERVER=0\n";
    }
    out.close();
    frame = new tarnwellFrame(nullptr, -1);
    // The first port is read once per process; a later test in the same process starts afresh.
    g_next_remote_port = base_port;
    frame->Show();
    ASSERT_TRUE(quillet_test::wait_until([&] { return frame->startup_done; }, 20000));
}

void CommandsTest::stop() {
    if (!frame) {
        return;
    }
    delete frame;
    frame = nullptr;
    quillet_test::run_events_for(20);
}

std::string CommandsTest::log() const {
    return std::string(frame->communication_log->GetValue().utf8_str());
}

size_t CommandsTest::log_count(const std::string& text) const {
    const std::string all = log();
    size_t n = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) {
        ++n;
    }
    return n;
}

void CommandsTest::menu(long id) {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(frame);
    frame->ProcessWindowEvent(event);
}

device* CommandsTest::find_device(const std::string& name) const {
    for (const auto& dev : g_device_list) {
        if (dev->get_name() == wxString::FromUTF8(name.c_str())) {
            return dev.get();
        }
    }
    return nullptr;
}

void CommandsTest::select(device* dev) {
    frame->device_tree->SelectItem(dev->get_tree_item());
}

CommandsTest::poll_watch::poll_watch(tarnwellFrame* frame) : frame_(frame) {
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
