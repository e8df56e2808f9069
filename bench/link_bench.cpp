// Link benchmarks: the request-to-answer cycle over a pty against the simulator, and the CPU time an
// idle link object costs the event loop.
#include <benchmark/benchmark.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <chrono>

#include "bench_support.h"
#include "sim/modbus_slave_sim.h"
#include "sim/sim_device.h"
#include "support/ports.h"
#include "support/wx_test.h"

namespace {

using quillet_bench::process_cpu_ms;

struct bench_log {
    bench_log() {
        frame = new wxFrame(nullptr, wxID_ANY, "bench");
        log = new wxTextCtrl(frame, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE);
        quillet_test::take_device_ports(4);
    }
    ~bench_log() {
        frame->Destroy();
        quillet_test::run_events_for(10);
    }
    wxFrame* frame;
    wxTextCtrl* log;
};

// One function-3 request of 4 registers and its answer, until the answer is parsed. The link's own
// timing is two receive-poll periods (the answer is seen by the first, its end by the second).
void BM_RequestAnswerCyclePty(benchmark::State& state) {
    bench_log env;
    auto slave = std::make_shared<quillet_sim::modbus_slave>(1);
    quillet_sim::rtu_pty_bus bus({slave});
    quillet_sim::sim_device dev(nullptr, env.log, "bench", IF_COM, bus.slave_path(), 1);
    double total_ms = 0;
    for (auto _ : state) {
        env.log->Clear();
        const int before = dev.saved;
        const auto start = std::chrono::steady_clock::now();
        dev.request_autopoll();
        if (!quillet_test::wait_until([&] { return dev.saved == before + 1; }, 5000)) {
            state.SkipWithError("no answer");
            break;
        }
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(ms / 1e3);
        total_ms += ms;
    }
    const double mean = total_ms / static_cast<double>(state.iterations());
    state.counters["cycle_ms"] = mean;
    state.counters["over_poll_ms"] = mean - 2 * modbus::receive_poll_ms;
}
BENCHMARK(BM_RequestAnswerCyclePty)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// CPU time of 10 s of event loop with and without an idle link object (timers stopped, server
// listening, no client).
void BM_IdleLinkCpu(benchmark::State& state) {
    bench_log env;
    const bool with_device = state.range(0) == 1;
    auto slave = std::make_shared<quillet_sim::modbus_slave>(1);
    quillet_sim::rtu_pty_bus bus({slave});
    std::unique_ptr<quillet_sim::sim_device> dev;
    if (with_device) {
        dev =
            std::make_unique<quillet_sim::sim_device>(nullptr, env.log, "idle", IF_COM, bus.slave_path(), 1);
    }
    for (auto _ : state) {
        const double cpu_start = process_cpu_ms();
        quillet_test::run_events_for(10000);
        state.counters["cpu_ms_per_10s"] = process_cpu_ms() - cpu_start;
    }
}
BENCHMARK(BM_IdleLinkCpu)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return quillet_bench::run_with_toolkit(argc, argv);
}
