// The bootloader simulator against avrdude, the reference programmer for AVR109 bootloaders: what
// avrdude writes lands in the simulator's memories, reads back equal, and verifies.
#include <gtest/gtest.h>

#include <string>

#include "firmware_test_support.h"
#include "sim/bootloader_sim.h"
#include "support/files.h"

namespace {

using quillet_sim::bytes;
using quillet_test::random_bytes;
using quillet_test::run_tool;

TEST(BootloaderSim, AvrdudeWritesReadsBackAndVerifiesFlashAndEeprom) {
    quillet_sim::bootloader_sim sim;
    ASSERT_TRUE(sim.ok());
    quillet_test::temp_folder dir("avrdude");
    const std::string d = dir.path();
    // Flash: 4 KiB from 0 and the last 2 KiB of the application section; EEPROM: all 2048 bytes.
    const bytes low = random_bytes(4096, 1);
    const bytes high = random_bytes(2048, 2);
    const bytes ee = random_bytes(2048, 3);
    quillet_test::write_file(d + "/low.bin", std::string(low.begin(), low.end()));
    quillet_test::write_file(d + "/high.bin", std::string(high.begin(), high.end()));
    quillet_test::write_file(d + "/ee.bin", std::string(ee.begin(), ee.end()));
    ASSERT_EQ(run_tool("srec_cat " + d + "/low.bin -binary " + d + "/high.bin -binary -offset 0x1F800 -o " +
                       d + "/flash.hex -intel"),
              0);
    ASSERT_EQ(run_tool("srec_cat " + d + "/ee.bin -binary -o " + d + "/ee.hex -intel"), 0);

    const std::string avrdude = "avrdude -c avr109 -p x128a1 -P " + sim.slave_path() + " -b 115200 ";
    ASSERT_EQ(run_tool(avrdude + "-e -U flash:w:" + d + "/flash.hex:i -U eeprom:w:" + d + "/ee.hex:i",
                       d + "/w.log"),
              0)
        << quillet_test::read_file(d + "/w.log");

    const bytes flash = sim.memories().flash();
    EXPECT_EQ(bytes(flash.begin(), flash.begin() + 4096), low);
    EXPECT_EQ(bytes(flash.begin() + 0x1F800, flash.begin() + 0x20000), high);
    // The chip erase (-e) before the write left everything between as erased flash.
    EXPECT_EQ(bytes(flash.begin() + 4096, flash.begin() + 0x1F800), bytes(0x1F800 - 4096, 0xFF));
    EXPECT_EQ(sim.memories().boot_section(), quillet_sim::xmega_memories::boot_pattern());
    EXPECT_EQ(sim.memories().eeprom(), ee);

    ASSERT_EQ(run_tool(avrdude + "-U eeprom:r:" + d + "/ee_back.hex:i", d + "/r.log"), 0)
        << quillet_test::read_file(d + "/r.log");
    EXPECT_EQ(run_tool("srec_cmp " + d + "/ee_back.hex -intel " + d + "/ee.bin -binary"), 0);
}

}  // namespace
