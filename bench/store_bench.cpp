// Cost of a store and of a device's construction against the size of its CSV file: an empty or short
// file against one of 200 MB. Both should be about the same (append one line; read only the tail).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <wx/filename.h>

#include <fstream>
#include <memory>
#include <string>

#include "bench_support.h"
#include "devices/celvo.h"
#include "devices/celvo_csv.h"
#include "devices/device_globals.h"
#include "devices/tw_csv.h"
#include "devices/tw_device.h"
#include "link/modbus.h"
#include "sim/tw_sim.h"
#include "support/files.h"
#include "support/ports.h"
#include "support/wx_test.h"

namespace {

constexpr size_t big_file_bytes = 200u * 1024 * 1024;

std::string data_path(const std::string& file) {
    return std::string(GetDataFolder().fn_str()) + file;
}

// Header and record lines up to `bytes` (or `lines` record lines when bytes is 0).
void write_csv(const std::string& path, const std::string& header, const std::string& line, size_t bytes,
               size_t lines) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << header << "\r\n";
    std::string block;
    for (int i = 0; i < 1000; ++i) {
        block += line + "\r\n";
    }
    size_t written = header.size() + 2;
    size_t count = 0;
    while (bytes ? written < bytes : count < lines) {
        if (bytes || lines - count >= 1000) {
            out << block;
            written += block.size();
            count += 1000;
        } else {
            out << line << "\r\n";
            ++count;
        }
    }
}

TwRegisterImage tw_record() {
    TwRegisterImage r = quillet_sim::tw_sample_image();
    r.set_reception_time(packed_local_now());
    return r;
}

std::string tw_line() {
    return tw_csv_record_line(tw_record()) + ";14-02-14 08:30:05,12";
}
std::string celvo_line() {
    CelvoRegisterImage r;
    r.reg[celvo_reg::u] = 825;
    r.reg[celvo_reg::t] = 425;
    r.set_reception_time(packed_local_now());
    return celvo_csv_line(r);
}

std::unique_ptr<TW_Device> make_tw(const wxString& name) {
    return std::make_unique<TW_Device>(nullptr, name, nullptr, IF_COM, "", "", 1, "", "", 0, false);
}
std::unique_ptr<Celvo> make_celvo(const wxString& name) {
    return std::make_unique<Celvo>(nullptr, name, nullptr, IF_COM, "", "", 1, "", "", 0, false);
}

// One store as the end of a live chain makes it: CSV line, history (full, so trimmed), events.
template <class Model>
void run_stores(benchmark::State& state, Model& dev) {
    for (auto _ : state) {
        dev.answer_ok = true;
        dev.save_data();
    }
    state.counters["records"] = dev.get_record_count();
}

void BM_TwStore(benchmark::State& state) {
    const bool big = state.range(0) != 0;
    const std::string name = big ? "store_big" : "store_empty";
    write_csv(data_path("tw_" + name + ".csv"), tw_csv_header(), tw_line(), big ? big_file_bytes : 0,
              big ? 0 : 1000);
    if (!big) {
        // The history is full in both cases; the file itself starts empty.
        auto loaded = make_tw(wxString(name));
        std::remove(data_path("tw_" + name + ".csv").c_str());
        loaded->image = tw_record();
        run_stores(state, *loaded);
        return;
    }
    auto dev = make_tw(wxString(name));
    dev->image = tw_record();
    run_stores(state, *dev);
}
BENCHMARK(BM_TwStore)->Arg(0)->Arg(1)->ArgName("big")->Unit(benchmark::kMicrosecond);

void BM_CelvoStore(benchmark::State& state) {
    const bool big = state.range(0) != 0;
    const std::string name = big ? "store_big" : "store_empty";
    write_csv(data_path("celvo_" + name + ".csv"), celvo_csv_header(), celvo_line(), big ? big_file_bytes : 0,
              big ? 0 : 1000);
    auto dev = make_celvo(wxString(name));
    if (!big) {
        std::remove(data_path("celvo_" + name + ".csv").c_str());
    }
    dev->image.reg[celvo_reg::u] = 830;
    run_stores(state, *dev);
}
BENCHMARK(BM_CelvoStore)->Arg(0)->Arg(1)->ArgName("big")->Unit(benchmark::kMicrosecond);

void BM_TwConstruct(benchmark::State& state) {
    const bool big = state.range(0) != 0;
    const std::string name = big ? "load_big" : "load_1000";
    write_csv(data_path("tw_" + name + ".csv"), tw_csv_header(), tw_line(), big ? big_file_bytes : 0, 1000);
    for (auto _ : state) {
        auto dev = make_tw(wxString(name));
        benchmark::DoNotOptimize(dev->get_record_count());
    }
    state.counters["file_MB"] =
        static_cast<double>(wxFileName::GetSize(data_path("tw_" + name + ".csv")).ToDouble()) / (1024 * 1024);
}
BENCHMARK(BM_TwConstruct)->Arg(0)->Arg(1)->ArgName("big")->Unit(benchmark::kMillisecond);

void BM_CelvoConstruct(benchmark::State& state) {
    const bool big = state.range(0) != 0;
    const std::string name = big ? "load_big" : "load_1000";
    write_csv(data_path("celvo_" + name + ".csv"), celvo_csv_header(), celvo_line(), big ? big_file_bytes : 0,
              1000);
    for (auto _ : state) {
        auto dev = make_celvo(wxString(name));
        benchmark::DoNotOptimize(dev->get_record_count());
    }
    state.counters["file_MB"] =
        static_cast<double>(wxFileName::GetSize(data_path("celvo_" + name + ".csv")).ToDouble()) /
        (1024 * 1024);
}
BENCHMARK(BM_CelvoConstruct)->Arg(0)->Arg(1)->ArgName("big")->Unit(benchmark::kMillisecond);

// Reading every record of a full history through the accessor the charts use (no copies).
void BM_TwRecordAccess(benchmark::State& state) {
    auto dev = make_tw("access");
    dev->image = tw_record();
    for (int i = 0; i < 1000; ++i) {
        dev->answer_ok = true;
        dev->save_data();
    }
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < dev->get_record_count(); ++i) {
            sum += dev->record(i).real(tw_reg::u_bat);
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_TwRecordAccess)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    const quillet_test::temp_folder folder("store-bench");
    if (folder.path().empty()) {
        return 1;
    }
    setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
    quillet_test::take_device_ports(1);
    return quillet_bench::run_with_toolkit(argc, argv);
}
