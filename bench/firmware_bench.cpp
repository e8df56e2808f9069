// Firmware update against the bootloader simulator on a pty, the line paced at 115200 baud: our
// bootloader protocol programming a 128 KiB application and dumping the 2 KiB EEPROM, and avrdude
// doing the same work on the same simulator in the same run. Ours should stay within 10 % of
// avrdude's time. No GUI toolkit is needed.
#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "firmware/core/avr_programmer.h"
#include "firmware/core/hex_image.h"
#include "platform/ctb/serport.h"
#include "sim/bootloader_sim.h"
#include "support/files.h"

namespace {

using seconds = std::chrono::duration<double>;

// Identification, signature, chip erase, the whole application section, then (when given) the EEPROM.
bool program_with_ours(const std::string& port_path, HEXImage& flash, HEXImage* eeprom) {
    ctb::SerialPort port;
    if (port.Open(port_path.c_str(), 115200, "8N1") != 0) {
        return false;
    }
    if (AVRProgrammer::QueryProgrammerId(&port) != "AVRBOOT") {
        return false;
    }
    AVRBootloader programmer(&port);
    programmer.SetPageSize(512);
    return programmer.VerifySignature(0x1E, 0x97, 0x4C) && programmer.EraseChip() &&
           programmer.ProgramFlash(&flash, nullptr) && (!eeprom || programmer.DumpEeprom(eeprom, nullptr));
}

// Argument 1: with the EEPROM dump (avrdude reads the EEPROM too), 0: the flash alone.
void BM_ProgramApplicationAndDumpEeprom(benchmark::State& state) {
    const bool with_eeprom = state.range(0) == 1;
    quillet_test::temp_folder dir("fw-bench");
    quillet_sim::bootloader_sim sim;
    if (!sim.ok()) {
        state.SkipWithError("no pty");
        return;
    }
    std::mt19937 gen(42);
    HEXImage flash(131072, 0xFF);
    for (uint32_t a = 0; a < 131072; ++a) {
        flash.SetByte(a, static_cast<uint8_t>(gen()));
    }
    flash.SetUsedRange(0, 131071);
    const std::string hex = dir.path() + "/app.hex";
    if (!flash.WriteFile(hex)) {
        state.SkipWithError("cannot write the HEX file");
        return;
    }
    const std::string avrdude = "avrdude -c avr109 -p x128a1 -P " + sim.slave_path() +
                                " -b 115200 -e -V -U flash:w:" + hex + ":i" +
                                (with_eeprom ? " -U eeprom:r:" + dir.path() + "/ee.hex:i" : std::string()) +
                                " >" + dir.path() + "/log 2>&1";
    double ours_s = 0;
    double avrdude_s = 0;
    for (auto _ : state) {
        HEXImage eeprom(2048, 0xFF);
        eeprom.SetUsedRange(0, 2047);
        auto start = std::chrono::steady_clock::now();
        if (!program_with_ours(sim.slave_path(), flash, with_eeprom ? &eeprom : nullptr)) {
            state.SkipWithError("our programming failed");
            return;
        }
        ours_s = seconds(std::chrono::steady_clock::now() - start).count();

        start = std::chrono::steady_clock::now();
        const int rc = std::system(avrdude.c_str());
        avrdude_s = seconds(std::chrono::steady_clock::now() - start).count();
        if (!WIFEXITED(rc) || WEXITSTATUS(rc) != 0) {
            state.SkipWithError("avrdude failed");
            return;
        }
        state.SetIterationTime(ours_s);
    }
    state.counters["ours_s"] = ours_s;
    state.counters["avrdude_s"] = avrdude_s;
    state.counters["ours_vs_avrdude"] = ours_s / avrdude_s;
    // Bytes on the wire at 10 bits each: the floor both must stay above.
    state.counters["wire_floor_s"] = (131072.0 + (with_eeprom ? 2048.0 : 0.0)) * 10 / 115200;
}
BENCHMARK(BM_ProgramApplicationAndDumpEeprom)
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
