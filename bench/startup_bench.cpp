// The running tool with 100 devices: start-up until the poll timer runs, event-loop latency while
// devices are polled and GSM modules are connected, and idle CPU.
#include <benchmark/benchmark.h>
#include <wx/evtloop.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "bench_support.h"
#include "mainwindow/tarnwell_frame.h"
#include "sim/celvo_sim.h"
#include "sim/modbus_slave_sim.h"
#include "sim/tw_sim.h"
#include "support/files.h"
#include "support/ports.h"
#include "support/wx_test.h"

namespace {

using clock_type = std::chrono::steady_clock;

using quillet_bench::process_cpu_ms;

// A data folder with a "default.ini", and the main window built on it (start-up not yet run).
class tool {
  public:
    explicit tool(const std::string& devices_ini, const std::string& interval = "10") {
        ::setenv("XDG_DATA_HOME", root_.path().c_str(), 1);
        std::filesystem::create_directories(root_.path() + "/quillet");
        gsm_port = quillet_test::free_port_block(1);
        std::ofstream(root_.path() + "/quillet/default.ini")
            << "[SERVER]\nPORT=" << gsm_port << "\n[COMMUNICATION]\nINTERVALL=" << interval << "\n"
            << devices_ini;
        frame_options options;
        options.first_device_port = quillet_test::free_port_block(110);
        frame = new tarnwellFrame(nullptr, -1, options);
        frame->startup_timer.Stop();
        frame->Show();
        quillet_test::run_events_for(100);
    }
    ~tool() {
        delete frame;
        quillet_test::run_events_for(50);
    }
    void run_startup() {
        wxTimerEvent event(frame->startup_timer);
        frame->OnStartupTimer(event);
    }
    // The devices, the listening server and polling, without the first parameter pass (whose answer
    // waits are not what is measured): the poll asks each offline device for its parameters anyway.
    void start_without_pass() {
        frame->settings_file = wxFileName(wxString(root_.path() + "/quillet/"), "default.ini");
        frame->LoadSettingsFile(frame->settings_file.GetFullPath());
        frame->StartGsmServer();
        g_poll_cursor = g_device_list.begin();
        frame->RestartPollTimer();
    }

    tarnwellFrame* frame = nullptr;
    int gsm_port = 0;

  private:
    quillet_test::temp_folder root_{"bench"};
};

std::string device_group(int n, const std::string& name, int type, int kind, const std::string& com, int bus,
                         const std::string& extra = "") {
    std::ostringstream out;
    out << "[DEVICE" << n << "]\nNAME=" << name << "\nTYPE=" << type << "\nINTERFACE=" << kind
        << "\nCOM=" << com << "\nBUS_ID=" << bus << "\n"
        << extra;
    return out.str();
}

std::string gsm_id_group(int seed) {
    return "TCP_ID=" + quillet_sim::gsm_id_text(quillet_sim::gsm_id(static_cast<uint8_t>(seed))) + "\n";
}

// Start-up with 100 devices until the poll timer runs. Devices on GSM links are asked when their
// module connects and converters that refuse the connection answer at once, so no answer wait of
// the devices is part of these figures.
void BM_StartupToRunningPollTimer(benchmark::State& state) {
    const bool converters = state.range(0) == 1;
    std::ostringstream ini;
    ini << "[DEVICES]\nDEVICE_COUNT=100\n";
    for (int n = 0; n < 100; ++n) {
        if (converters) {
            ini << device_group(n, "Converter " + std::to_string(n), 0, 0, "TCP CLIENT", 100,
                                "DEST_IP_ADRESS=127.0.0.1\nDEST_PORT=1\n");
        } else {
            ini << device_group(n, "Field " + std::to_string(n), n % 4 == 3 ? 1 : 0, 1, "TCP SERVER", 255,
                                gsm_id_group(n));
        }
    }
    for (auto _ : state) {
        auto t = std::make_unique<tool>(ini.str());
        const auto start = clock_type::now();
        t->run_startup();
        const double ms = std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
        state.SetIterationTime(ms / 1e3);
        if (!t->frame->poll_timer.IsRunning() || g_device_list.size() != 100) {
            state.SkipWithError("start-up did not reach a running poll timer with 100 devices");
        }
        state.counters["startup_ms"] = ms;
        t.reset();
    }
}
BENCHMARK(BM_StartupToRunningPollTimer)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// Lateness of a 10 ms timer in the tool's own event loop for 20 s while 100 devices are polled at
// the shortest interval a settings file can give (1 s) and 20 GSM modules are connected, one of them
// sending a heartbeat every 100 ms.
void BM_EventLoopLatencyUnderLoad(benchmark::State& state) {
    // 20 controllers on GSM modules, 80 on an RS485 converter (16 addresses, five devices each),
    // mixed so that every poll round reaches both kinds.
    quillet_sim::slave_list bus_slaves;
    for (int unit = 100; unit < 116; ++unit) {
        bus_slaves.push_back(quillet_sim::make_tw_slave(static_cast<uint8_t>(unit)));
    }
    quillet_sim::rtu_tcp_converter converter(bus_slaves);
    std::ostringstream ini;
    ini << "[DEVICES]\nDEVICE_COUNT=100\n";
    for (int n = 0; n < 100; ++n) {
        if (n % 5 == 0) {
            ini << device_group(n, "Field " + std::to_string(n / 5), 0, 1, "TCP SERVER", 255,
                                gsm_id_group(n / 5));
        } else {
            ini << device_group(
                n, "Bus " + std::to_string(n), 0, 0, "TCP CLIENT", 100 + n % 16,
                "DEST_IP_ADRESS=127.0.0.1\nDEST_PORT=" + std::to_string(converter.port()) + "\n");
        }
    }
    for (auto _ : state) {
        tool t(ini.str(), "1");
        t.start_without_pass();
        std::vector<std::unique_ptr<quillet_sim::gsm_module>> modules;
        for (int n = 0; n < 20; ++n) {
            modules.push_back(std::make_unique<quillet_sim::gsm_module>(
                quillet_sim::slave_list{quillet_sim::make_tw_slave(255)}, t.gsm_port,
                quillet_sim::gsm_id(static_cast<uint8_t>(n))));
            // The listening socket's backlog is short: let the window accept before the next one.
            quillet_test::run_events_for(20);
        }
        // Modules connecting arrive during the measurement as well: that is part of the load.

        std::vector<double> lateness;
        auto last = clock_type::now();
        int heartbeat = 0;
        wxTimer probe;
        probe.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            const auto now = clock_type::now();
            lateness.push_back(std::chrono::duration<double, std::milli>(now - last).count() - 10.0);
            last = now;
            if (++heartbeat % 10 == 0) {
                modules[static_cast<size_t>(heartbeat / 10) % modules.size()]->send_raw({'.'});
            }
        });
        wxGUIEventLoop loop;
        wxTimer end;
        end.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { loop.Exit(); });
        end.StartOnce(20000);
        last = clock_type::now();
        probe.Start(10);
        loop.Run();
        probe.Stop();
        std::sort(lateness.begin(), lateness.end());
        state.counters["late_max_ms"] = lateness.empty() ? -1 : lateness.back();
        state.counters["late_p99_ms"] = lateness.empty() ? -1 : lateness[lateness.size() * 99 / 100];
        state.counters["converter_requests"] = static_cast<double>(converter.request_count());
        size_t gsm_requests = 0;
        for (const auto& m : modules) {
            gsm_requests += m->request_count();
        }
        state.counters["gsm_requests"] = static_cast<double>(gsm_requests);
        t.frame->communication_log->Clear();
    }
}
BENCHMARK(BM_EventLoopLatencyUnderLoad)->Iterations(1)->Unit(benchmark::kMillisecond);

// CPU time of 10 s of the tool's own event loop with nothing to do: without devices (the toolkit's own
// share), with 100 on GSM links without a module (never polled), and with 90 of those and 10 on a
// serial port polled at the default interval (10 s: one poll in the window).
void BM_IdleCpuWith100Devices(benchmark::State& state) {
    quillet_sim::rtu_pty_bus bus({quillet_sim::make_tw_slave(100)});
    std::ostringstream ini;
    const int count = static_cast<int>(state.range(0));
    ini << "[DEVICES]\nDEVICE_COUNT=" << count << "\n";
    for (int n = 0; n < count; ++n) {
        ini << (n % 10
                    ? device_group(n, "Field " + std::to_string(n), 0, 1, "TCP SERVER", 255, gsm_id_group(n))
                    : device_group(n, "Serial " + std::to_string(n), 0, 2, bus.slave_path(), 100));
    }
    for (auto _ : state) {
        tool t(ini.str());
        t.start_without_pass();
        quillet_test::run_events_for(1000);  // the first paint of the filled window is not idle time
        wxGUIEventLoop loop;
        wxTimer end;
        end.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { loop.Exit(); });
        end.StartOnce(10000);
        const double cpu_start = process_cpu_ms();
        loop.Run();
        state.counters["cpu_ms_per_10s"] = process_cpu_ms() - cpu_start;
    }
}
BENCHMARK(BM_IdleCpuWith100Devices)
    ->Args({0, 0})
    ->Args({100, 0})
    ->Args({100, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return quillet_bench::run_with_toolkit(argc, argv);
}
