// The charge-controller parameter dialog: from "Device Parameter" to the filled dialog against the
// simulated controller on a pty, split into the link's own waits (its request chain with the 200 ms
// receive poll per answer) and the dialog's own time around it; and building and filling the pages.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/modalhook.h>
#include <wx/textctrl.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench_support.h"
#include "devices/tw_device.h"
#include "mainwindow/tarnwell_frame.h"
#include "parameters/tw_parameter_dialog.h"
#include "sim/modbus_slave_sim.h"
#include "sim/tw_sim.h"
#include "support/files.h"
#include "support/ports.h"
#include "support/wx_test.h"

namespace {

using clock_type = std::chrono::steady_clock;

double ms_between(clock_type::time_point a, clock_type::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// The served controller: the simulator's sample with cell type 0, so the fill has its limits.
TwRegisterImage served_image() {
    TwRegisterImage r = quillet_sim::tw_sample_image();
    r.reg[10] = 0x0A00;
    return r;
}

// Answers every modal dialog at once; for the parameter dialog it notes when its modal run began,
// which is right after its construction and load.
class answer_all : public wxModalDialogHook {
  public:
    answer_all() { Register(); }
    ~answer_all() override { Unregister(); }
    clock_type::time_point dialog_shown;

  protected:
    int Enter(wxDialog* dialog) override {
        if (dynamic_cast<ConfigTWParameter*>(dialog)) {
            dialog_shown = clock_type::now();
            return wxID_CANCEL;
        }
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

// The main window with controller "A" on a pty bus, after its start-up read.
struct tool {
    quillet_test::temp_folder folder{"bench"};
    std::shared_ptr<quillet_sim::modbus_slave> slave = quillet_sim::make_tw_slave(100, served_image());
    quillet_sim::rtu_pty_bus bus{{slave}};
    tarnwellFrame* frame = nullptr;
    TW_Device* controller = nullptr;

    tool() {
        ::setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
        frame_options options;
        options.first_device_port = quillet_test::free_port_block(4);
        const std::string data = folder.path() + "/quillet";
        std::filesystem::create_directories(data);
        std::ofstream(data + "/default.ini")
            << "[SERVER]\nPORT=" << quillet_test::free_port_block(1)
            << "\n[COMMUNICATION]\nINTERVALL=3600\n[DEVICES]\nDEVICE_COUNT=1\n"
            << "[DEVICE0]\nNAME=A\nTYPE=0\nINTERFACE=2\nCOM=" << bus.slave_path() << "\nBUS_ID=100\n";
        frame = new tarnwellFrame(nullptr, -1, options);
        frame->Show();
        quillet_test::wait_until([&] { return frame->startup_done; }, 20000);
        controller = dynamic_cast<TW_Device*>(g_device_list.front().get());
        frame->device_tree->SelectItem(controller->get_tree_item());
        quillet_test::run_events_for(100);
    }
    ~tool() {
        delete frame;
        quillet_test::run_events_for(50);
    }
};

// Stamps the moments the log shows a line ending in `text`.
class log_marks {
  public:
    explicit log_marks(wxTextCtrl* log) : log_(log) { log_->Bind(wxEVT_TEXT, &log_marks::on_text, this); }
    ~log_marks() { log_->Unbind(wxEVT_TEXT, &log_marks::on_text, this); }
    clock_type::time_point first_request, data_saved;
    bool seen_request = false, seen_saved = false;

  private:
    void on_text(wxCommandEvent& event) {
        event.Skip();
        const long end = log_->GetLastPosition();
        const wxString tail = log_->GetRange(end > 40 ? end - 40 : 0, end);
        if (!seen_request && tail.EndsWith("Request Parameter (1/3)\n")) {
            seen_request = true;
            first_request = clock_type::now();
        } else if (seen_request && !seen_saved && tail.EndsWith("Data saved\n")) {
            seen_saved = true;
            data_saved = clock_type::now();
        }
    }
    wxTextCtrl* log_;
};

// "Device Parameter" until the dialog's modal run starts with every page filled. The link's part is
// its request chain (three parameter reads and two live-data reads, each seen by one receive poll and
// ended by the next); the rest is the menu command's and the dialog's own: stopping polling, building
// the pages before the first request, and taking the stored record into the pages after the last.
void BM_DeviceParameterToFilledDialog(benchmark::State& state) {
    tool t;
    double link_ms = 0, before_ms = 0, after_ms = 0;
    for (auto _ : state) {
        t.frame->communication_log->Clear();
        log_marks marks(t.frame->communication_log);
        answer_all hook;
        const clock_type::time_point start = clock_type::now();
        wxCommandEvent menu(wxEVT_MENU, tarnwellFrame::ID_MENU_DEVICE_PARAMETER);
        t.frame->ProcessWindowEvent(menu);
        if (!marks.seen_saved) {
            state.SkipWithError("no record stored");
            break;
        }
        state.SetIterationTime(ms_between(start, hook.dialog_shown) / 1e3);
        before_ms += ms_between(start, marks.first_request);
        link_ms += ms_between(marks.first_request, marks.data_saved);
        after_ms += ms_between(marks.data_saved, hook.dialog_shown);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["link_ms"] = link_ms / n;
    state.counters["link_poll_ms"] = 5 * 2 * modbus::receive_poll_ms;
    state.counters["ours_before_read_ms"] = before_ms / n;
    state.counters["ours_after_read_ms"] = after_ms / n;
    state.counters["ours_ms"] = (before_ms + after_ms) / n;
}
BENCHMARK(BM_DeviceParameterToFilledDialog)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Building the dialog with all its pages and filling them from a record, with no time spent on the
// link: the controller's serial port does not exist, so its read fails at once (the message box that
// follows is answered at once by the hook).
void BM_BuildAndFillPages(benchmark::State& state) {
    quillet_test::temp_folder folder{"bench"};
    ::setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
    quillet_test::take_device_ports(2);
    wxFrame* parent = new wxFrame(nullptr, wxID_ANY, "bench");
    wxTextCtrl* log = new wxTextCtrl(parent, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE);
    parent->Show();
    auto dev = std::make_unique<TW_Device>(parent, "B", log, IF_COM, "/dev/quillet-bench-none", "", 100, "",
                                           "", 0, false);
    dev->history.push_back(served_image());
    answer_all hook;
    for (auto _ : state) {
        log->Clear();
        const clock_type::time_point start = clock_type::now();
        auto dialog = std::make_unique<ConfigTWParameter>(dev.get(), parent, -1);
        state.SetIterationTime(ms_between(start, clock_type::now()) / 1e3);
        state.counters["pages"] = static_cast<double>(dialog->notebook->GetPageCount());
        dialog.reset();
        quillet_test::run_events_for(5);
    }
    dev.reset();  // it logs into the parent's log control
    parent->Destroy();
    quillet_test::run_events_for(20);
}
BENCHMARK(BM_BuildAndFillPages)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return quillet_bench::run_with_toolkit(argc, argv);
}
