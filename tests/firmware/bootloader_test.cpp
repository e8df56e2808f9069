// The bootloader protocol over a real pty against the bootloader simulator at 115200 8N1: wire
// bytes of single commands, memory operations in block, word and byte modes, and every fault.
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

#include "firmware/core/avr_programmer.h"
#include "firmware/core/hex_image.h"
#include "firmware_test_support.h"
#include "platform/ctb/serport.h"
#include "sim/bootloader_sim.h"

namespace {

using quillet_sim::bootloader_config;
using quillet_sim::bytes;
using quillet_test::collected_messages;
using quillet_test::random_bytes;
using quillet_test::recorded_progress;

// Each test calls start before anything else. It builds the simulator, opens the port on the
// simulator's pty at 115200 8N1 and puts a new programmer on that port, so sim and programmer stay
// null until then. Members are destroyed in reverse order, so the programmer, which holds a
// pointer to port, goes before the port, and the simulator outlives both.
class Bootloader : public ::testing::Test {
  protected:
    // With paced true the simulator passes bytes at the pace of the wire; false gives the same
    // bytes without that wait. Tests that call start more than once reset the programmer and close
    // the port first, because the port is opened again here.
    void start(const bootloader_config& config = {}, bool paced = true) {
        sim = std::make_unique<quillet_sim::bootloader_sim>(config, paced);
        ASSERT_TRUE(sim->ok());
        ASSERT_EQ(port.Open(sim->slave_path().c_str(), 115200, "8N1"), 0);
        programmer = std::make_unique<AVRBootloader>(&port);
    }
    // An image of `size` bytes of random data with the used range from..to.
    static std::unique_ptr<HEXImage> image_of(uint32_t size, uint32_t from, uint32_t to, unsigned seed) {
        // Every byte is overwritten with seeded random data, so the 0xFF fill never shows, and
        // only from..to tells the programmer what to send. For example, image_of(4096, 0, 999,
        // 999) is 4096 random bytes, of which 0..999 get written.
        auto image = std::make_unique<HEXImage>(size, 0xFF);
        const bytes data = random_bytes(size, seed);
        for (uint32_t a = 0; a < size; ++a) {
            image->SetByte(a, data[a]);
        }
        image->SetUsedRange(from, to);
        return image;
    }
    // A dump of from..to into an image of `size` bytes filled with `fill`; null when it failed.
    std::unique_ptr<HEXImage> dump(bool flash, uint32_t size, uint32_t from, uint32_t to,
                                   fw_progress* progress = nullptr, uint8_t fill = 0xFF) {
        // The fill marks what the dump did not touch. With fill 0x00 and the range 3..1000, bytes
        // 2 and 1001 must still read 0x00 afterwards.
        auto image = std::make_unique<HEXImage>(size, fill);
        image->SetUsedRange(from, to);
        const bool ok = flash ? programmer->DumpFlash(image.get(), progress)
                              : programmer->DumpEeprom(image.get(), progress);
        // Returning null lets a test check a failing dump directly with EXPECT_FALSE.
        return ok ? std::move(image) : nullptr;
    }
    // Both ends are inclusive, so 3..1000 yields 998 bytes. The two overloads let an image range
    // and a simulator memory range be compared with EXPECT_EQ.
    static bytes range_of(const HEXImage& image, uint32_t from, uint32_t to) {
        bytes out;
        for (uint32_t a = from; a <= to; ++a) {
            out.push_back(image.GetByte(a));
        }
        return out;
    }
    static bytes range_of(const bytes& memory, uint32_t from, uint32_t to) {
        // The +1 makes to inclusive. There is no bounds check, so to must be below memory.size().
        return bytes(memory.begin() + from, memory.begin() + to + 1);
    }
    std::string command_letters() const {
        // One letter per command the simulator logged, in arrival order. For example, "bABAB" is
        // the block-mode question followed by two pairs of address and block.
        std::string letters;
        for (const auto& c : sim->bootloader().commands()) {
            letters += c.command;
        }
        return letters;
    }
    // The blocks of "B" commands: word or byte address, length, memory.
    std::vector<std::tuple<uint32_t, uint32_t, char>> blocks(char command = 'B') const {
        // For flash the address is a word address, so 128 means byte 256; for EEPROM it is a byte
        // address. Each tuple is compared whole against the expected tables.
        std::vector<std::tuple<uint32_t, uint32_t, char>> out;
        for (const auto& c : sim->bootloader().commands()) {
            if (c.command == command) {
                out.emplace_back(c.address, c.count, c.memory);
            }
        }
        return out;
    }

    // Receives the texts, captions and icons the programmer reports, and counts its wait notices.
    // Tests expect it to be empty unless a fault is reported.
    collected_messages messages;
    std::unique_ptr<quillet_sim::bootloader_sim> sim;
    ctb::SerialPort port;
    std::unique_ptr<AVRBootloader> programmer;
};

TEST_F(Bootloader, IdentifiesItselfAndAnswersSingleValues) {
    bootloader_config config;
    config.high_fuse = 0x99;
    config.low_fuse = 0xE1;
    config.ext_fuse = 0xF5;
    start(config);
    // QueryProgrammerId is static and takes the port, so it works without the programmer object.
    EXPECT_EQ(AVRProgrammer::QueryProgrammerId(&port), "AVRBOOT");
    EXPECT_TRUE(programmer->EnterProgMode());

    int a = 0, b = 0, c = 0;
    ASSERT_TRUE(programmer->GetDeviceSignature(a, b, c));
    // 0x1E 0x97 0x4C is the simulator's default signature, since this config leaves the signature
    // unset.
    EXPECT_EQ(a, 0x1E);
    EXPECT_EQ(b, 0x97);
    EXPECT_EQ(c, 0x4C);
    EXPECT_TRUE(programmer->VerifySignature(0x1E, 0x97, 0x4C));
    EXPECT_FALSE(programmer->VerifySignature(0x1E, 0x97, 0x4D));
    EXPECT_EQ(programmer->LastFault(), programmer_fault::none);  // answered, only different

    ASSERT_TRUE(programmer->GetSoftwareVersion(a, b));
    // The version answer is two characters, '1' and '5', not the numbers 1 and 5.
    EXPECT_EQ(a, '1');
    EXPECT_EQ(b, '5');
    ASSERT_TRUE(programmer->GetFuseBits(a));
    // The high fuse forms the upper byte and the low fuse the lower one, so 0x99 and 0xE1 give
    // 0x99E1.
    EXPECT_EQ(a, 0x99E1);
    ASSERT_TRUE(programmer->GetExtFuseBits(a));
    EXPECT_EQ(a, 0xF5);
    ASSERT_TRUE(programmer->PutLockBits(0xFC));
    ASSERT_TRUE(programmer->GetLockBits(a));
    EXPECT_EQ(a, 0xFC);
    EXPECT_TRUE(programmer->LeaveProgMode());

    // What the bootloader does not offer fails without a byte on the line.
    sim->clear_received();
    // After clear_received, none of these unsupported calls may put a byte on the line, and each
    // sets not_supported.
    EXPECT_FALSE(programmer->ReadCalibration(0, a));
    EXPECT_EQ(programmer->LastFault(), programmer_fault::not_supported);
    EXPECT_FALSE(programmer->PutFuseBits(0));
    EXPECT_FALSE(programmer->PutExtFuseBits(0));
    EXPECT_FALSE(programmer->GetHardwareVersion(a, b));
    EXPECT_EQ(programmer->LastFault(), programmer_fault::not_supported);
    // The 50 ms sleep gives any stray byte time to reach the simulator before received() is
    // checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(sim->received().empty());
    EXPECT_TRUE(messages.list.empty());
}

TEST_F(Bootloader, IdentificationKeepsBlanksForMissingCharacters) {
    bootloader_config config;
    config.id = "AVR";
    start(config);
    // An identification shorter than seven characters is padded with blanks, so "AVR" comes back
    // as "AVR    ".
    EXPECT_EQ(AVRProgrammer::QueryProgrammerId(&port), "AVR    ");
    config.id = std::string("XB\0oot+", 7);
    sim->bootloader().set_config(config);
    // The NUL inside the configured id ends the answer, so only "XB" is kept and no blanks are
    // added.
    EXPECT_EQ(AVRProgrammer::QueryProgrammerId(&port), "XB");
    config.silent_id = true;
    sim->bootloader().set_config(config);
    // With no answer at all the result is seven blanks, not an empty string.
    EXPECT_EQ(AVRProgrammer::QueryProgrammerId(&port), "       ");
    // Each of the three queries sent exactly ESC followed by 'S', and nothing else.
    EXPECT_EQ(sim->received(), (bytes{0x1B, 'S', 0x1B, 'S', 0x1B, 'S'}));
}

TEST_F(Bootloader, SendsTheExactBytesOfAddressesAndSingleWrites) {
    start();
    sim->clear_received();
    // 0xFFFF still fits the two-byte 'A' command, sent high byte first.
    ASSERT_TRUE(programmer->SetAddress(0xFFFF));
    EXPECT_EQ(sim->received(), (bytes{'A', 0xFF, 0xFF}));
    sim->clear_received();
    // 0x10000 needs the 'H' command with three address bytes, sent high byte first.
    ASSERT_TRUE(programmer->SetAddress(0x10000));
    EXPECT_EQ(sim->received(), (bytes{'H', 0x01, 0x00, 0x00}));

    sim->clear_received();
    // Flash byte 5 lies in word 2 (5 >> 1), so 'A' carries 0x0002. An odd address is the high byte
    // of its word, so 'c' sends 0xFF for the low byte and 'C' sends 0x12. The address is then set
    // again for the 'm' page write.
    ASSERT_TRUE(programmer->PutFlashByte(5, 0x12));
    EXPECT_EQ(sim->received(), (bytes{'A', 0x00, 0x02, 'c', 0xFF, 'C', 0x12, 'A', 0x00, 0x02, 'm'}));
    EXPECT_EQ(sim->memories().flash()[5], 0x12);

    sim->clear_received();
    // EEPROM addresses are byte addresses, so 10 is sent as 0x000A, followed by 'D' with the
    // value.
    ASSERT_TRUE(programmer->PutEepromByte(10, 0x55));
    EXPECT_EQ(sim->received(), (bytes{'A', 0x00, 0x0A, 'D', 0x55}));
    EXPECT_EQ(sim->memories().eeprom()[10], 0x55);
    EXPECT_TRUE(messages.list.empty());

    sim->clear_received();
    // The message about addresses above 64k is reported, yet the 'H' address and the 'D' write
    // still go out, as the received bytes show.
    programmer->PutEepromByte(0x10000, 1);
    EXPECT_EQ(messages.texts(),
              std::vector<std::string>{"EEPROM addresses above 64k are currently not supported!"});
    EXPECT_EQ(sim->received(), (bytes{'H', 0x01, 0x00, 0x00, 'D', 0x01}));
}

TEST_F(Bootloader, RestartReportsTheCrcPair) {
    start();
    // The result packs two 16-bit CRCs into one value; with the default config both halves are
    // equal.
    uint32_t crcs = programmer->RestartDevice();
    EXPECT_EQ(crcs >> 16, crcs & 0xFFFF);
    EXPECT_EQ(programmer->LastFault(), programmer_fault::none);
    EXPECT_TRUE(messages.list.empty());

    bootloader_config config;
    // Now the low half carries the configured 0x1234 and the high half differs. That mismatch
    // makes the fault device_error and reports exactly one message.
    config.expected_crc = 0x1234;
    sim->bootloader().set_config(config);
    crcs = programmer->RestartDevice();
    EXPECT_EQ(crcs & 0xFFFF, 0x1234u);
    EXPECT_NE(crcs >> 16, 0x1234u);
    EXPECT_EQ(programmer->LastFault(), programmer_fault::device_error);
    EXPECT_EQ(messages.texts(),
              std::vector<std::string>{"Restart device failed, CRC ERROR. Please contact Orvex"});
}

TEST_F(Bootloader, ProgramsFlashInBlocksAsTheBlockBoundariesFall) {
    bootloader_config config;
    config.block_size = 256;
    start(config);
    // Blocks follow the 256-byte block size, not the 512-byte page.
    programmer->SetPageSize(512);
    // Each row gives the last used byte from 0 and the blocks expected. End 999 covers 1000 bytes:
    // three blocks of 256 and 232 left over. End 1000 covers 1001 bytes, rounded up to whole words
    // as 234. End 1023 fills four blocks. Word addresses 0, 128, 256 and 384 are bytes 0, 256, 512
    // and 768.
    struct row {
        uint32_t end;
        std::vector<std::tuple<uint32_t, uint32_t, char>> blocks;  // word address, length
    };
    // clang-format off
    const row rows[] = {
        {999, {{0, 256, 'F'}, {128, 256, 'F'}, {256, 256, 'F'}, {384, 232, 'F'}}},
        {1000, {{0, 256, 'F'}, {128, 256, 'F'}, {256, 256, 'F'}, {384, 234, 'F'}}},  // the last byte is fill
        {1023, {{0, 256, 'F'}, {128, 256, 'F'}, {256, 256, 'F'}, {384, 256, 'F'}}},
    };
    // clang-format on
    for (const row& r : rows) {
        sim->bootloader().clear_commands();
        // The seed is the end value, so each row writes different data.
        auto image = image_of(4096, 0, r.end, r.end);
        ASSERT_TRUE(programmer->ProgramFlash(image.get(), nullptr)) << r.end;
        EXPECT_EQ(blocks(), r.blocks) << r.end;
        const bytes flash = sim->memories().flash();
        EXPECT_EQ(range_of(flash, 0, r.end), range_of(*image, 0, r.end)) << r.end;
        // An even end leaves the last word half used. Its high byte, r.end + 1, must read 0xFF
        // rather than the image's random byte there.
        if (r.end % 2 == 0) {
            EXPECT_EQ(flash[r.end + 1], 0xFF) << r.end;
        }
    }
    EXPECT_TRUE(messages.list.empty());
}

TEST_F(Bootloader, ProgramsAndDumpsOddRangesInBlocks) {
    bootloader_config config;
    config.block_size = 256;
    start(config);
    programmer->SetPageSize(512);
    // The range 3..1000 starts and ends inside words, so its first and last words lie half outside
    // it.
    auto image = image_of(4096, 3, 1000, 5);
    recorded_progress progress;
    ASSERT_TRUE(programmer->ProgramFlash(image.get(), &progress));
    EXPECT_EQ(range_of(sim->memories().flash(), 3, 1000), range_of(*image, 3, 1000));
    ASSERT_FALSE(progress.values.empty());
    // Progress never goes back and ends at exactly 100.
    EXPECT_TRUE(std::is_sorted(progress.values.begin(), progress.values.end()));
    EXPECT_EQ(progress.values.back(), 100);

    auto back = dump(true, 4096, 3, 1000, nullptr, 0x00);
    ASSERT_TRUE(back);
    EXPECT_EQ(range_of(*back, 3, 1000), range_of(*image, 3, 1000));
    // Bytes 2 and 1001 share words with the range but lie outside it, so the dump leaves them at
    // the 0x00 fill.
    EXPECT_EQ(back->GetByte(2), 0x00);
    EXPECT_EQ(back->GetByte(1001), 0x00);
    EXPECT_TRUE(messages.list.empty());
}

TEST_F(Bootloader, ProgramsTheWholeApplicationSectionAndLeavesTheBootSection) {
    start({}, false);  // unpaced: the same bytes, without waiting for the wire
    programmer->SetPageSize(512);
    // 131072 bytes is the whole application section. The boot section must still hold the
    // simulator's pattern afterwards.
    auto image = image_of(131072, 0, 131071, 9);
    recorded_progress progress;
    ASSERT_TRUE(programmer->EraseChip());
    ASSERT_TRUE(programmer->ProgramFlash(image.get(), &progress));
    EXPECT_EQ(sim->memories().application(), range_of(*image, 0, 131071));
    EXPECT_EQ(sim->memories().boot_section(), quillet_sim::xmega_memories::boot_pattern());
    // Full blocks show their start address: the last one starts at 99 %.
    EXPECT_EQ(progress.values.back(), 99);
    // 256 blocks over 131072 bytes are 512 bytes each. The last block starts at byte 130560, which
    // is 99.6 % and is reported as 99.
    EXPECT_EQ(blocks().size(), 256u);

    auto back = dump(true, 131072, 0, 131071);
    ASSERT_TRUE(back);
    EXPECT_EQ(range_of(*back, 0, 131071), range_of(*image, 0, 131071));
    EXPECT_TRUE(messages.list.empty());
}

TEST_F(Bootloader, ProgramsAndDumpsTheEepromInBlocks) {
    bootloader_config config;
    config.block_size = 256;
    start(config);
    auto image = image_of(2048, 0, 2047, 4);
    ASSERT_TRUE(programmer->ProgramEeprom(image.get(), nullptr));
    // EEPROM blocks carry byte addresses, unlike flash. Eight blocks, starting at 0, 256 and so on
    // up to 1792, cover the 2048 bytes.
    EXPECT_EQ(blocks(), (std::vector<std::tuple<uint32_t, uint32_t, char>>{{0, 256, 'E'},
                                                                           {256, 256, 'E'},
                                                                           {512, 256, 'E'},
                                                                           {768, 256, 'E'},
                                                                           {1024, 256, 'E'},
                                                                           {1280, 256, 'E'},
                                                                           {1536, 256, 'E'},
                                                                           {1792, 256, 'E'}}));
    EXPECT_EQ(sim->memories().eeprom(), range_of(*image, 0, 2047));

    recorded_progress progress;
    auto back = dump(false, 2048, 0, 2047, &progress);
    ASSERT_TRUE(back);
    EXPECT_EQ(range_of(*back, 0, 2047), range_of(*image, 0, 2047));
    // The dump reports progress once per byte, which gives 2048 values.
    EXPECT_EQ(progress.values.size(), 2048u);
    EXPECT_EQ(progress.values.back(), 100);

    // A block size that does not divide the memory.
    config.block_size = 255;
    // 2048 bytes in 255-byte blocks make eight full blocks plus 8 bytes. Unlike the odd flash
    // block size tested later, the EEPROM dump still succeeds.
    sim->bootloader().set_config(config);
    auto again = dump(false, 2048, 0, 2047);
    ASSERT_TRUE(again);
    EXPECT_EQ(range_of(*again, 0, 2047), range_of(*image, 0, 2047));
    EXPECT_TRUE(messages.list.empty());
}

TEST_F(Bootloader, WithoutBlockModeUsesTheWordAndByteModes) {
    // Each pass starts a new simulator and programmer, so both ranges are written to and dumped
    // from new memories.
    for (const bool auto_increment : {true, false}) {
        bootloader_config config;
        config.block_mode = false;
        config.auto_increment = auto_increment;
        start(config);
        programmer->SetPageSize(512);
        auto flash = image_of(2048, 1, 1100, 6);
        ASSERT_TRUE(programmer->ProgramFlash(flash.get(), nullptr)) << auto_increment;
        EXPECT_EQ(range_of(sim->memories().flash(), 1, 1100), range_of(*flash, 1, 1100)) << auto_increment;
        auto flash_back = dump(true, 2048, 1, 1100);
        ASSERT_TRUE(flash_back) << auto_increment;
        EXPECT_EQ(range_of(*flash_back, 1, 1100), range_of(*flash, 1, 1100)) << auto_increment;

        auto eeprom = image_of(2048, 0, 300, 8);
        ASSERT_TRUE(programmer->ProgramEeprom(eeprom.get(), nullptr)) << auto_increment;
        EXPECT_EQ(range_of(sim->memories().eeprom(), 0, 300), range_of(*eeprom, 0, 300)) << auto_increment;
        auto eeprom_back = dump(false, 2048, 0, 300);
        ASSERT_TRUE(eeprom_back) << auto_increment;
        EXPECT_EQ(range_of(*eeprom_back, 0, 300), range_of(*eeprom, 0, 300)) << auto_increment;

        const std::string letters = command_letters();
        // In neither pass may 'B' or 'g' appear, while both 'c' and 'd' must.
        EXPECT_EQ(letters.find_first_of("Bg"), std::string::npos) << auto_increment;
        EXPECT_NE(letters.find('c'), std::string::npos);
        EXPECT_NE(letters.find('d'), std::string::npos);
        EXPECT_TRUE(messages.list.empty());
        // The programmer goes first, because it points at the port. The port then closes so the
        // next start can open it on the new simulator's pty.
        programmer.reset();
        port.Close();
    }
}

TEST_F(Bootloader, ASilentSignatureNeverMatches) {
    bootloader_config config;
    config.silent_signature = true;
    start(config);
    int a = 0, b = 0, c = 0;
    // An unanswered signature request gives no_answer and sets the outputs to -1.
    EXPECT_FALSE(programmer->GetDeviceSignature(a, b, c));
    EXPECT_EQ(programmer->LastFault(), programmer_fault::no_answer);
    EXPECT_EQ(a, -1);
    EXPECT_FALSE(programmer->VerifySignature(0, 0, 0));
    // Not even -1 for all three, the value a missing answer leaves, counts as a match.
    EXPECT_FALSE(programmer->VerifySignature(-1, -1, -1));
    // A signature that answers but differs does not match either.
    config.silent_signature = false;
    config.signature[2] = 0x4D;
    sim->bootloader().set_config(config);
    EXPECT_FALSE(programmer->VerifySignature(0x1E, 0x97, 0x4C));
}

TEST_F(Bootloader, ADumpThatMissesAByteFailsAndItsRestIsNotTakenForTheNextAnswer) {
    // Each pass loses one answer byte: byte 100 of the EEPROM dump and byte 201 of the flash dump,
    // in block mode and in byte mode.
    for (const bool block_mode : {true, false}) {
        bootloader_config config;
        config.block_mode = block_mode;
        config.lose_eeprom_byte_at = 100;
        config.lose_flash_byte_at = 201;
        start(config);
        programmer->SetPageSize(512);
        EXPECT_FALSE(dump(false, 2048, 0, 511)) << block_mode;
        EXPECT_EQ(programmer->LastFault(), programmer_fault::no_answer);
        int major = 0, minor = 0;
        // The version must read '1' and '5', which shows no leftover dump byte was taken as its
        // answer.
        ASSERT_TRUE(programmer->GetSoftwareVersion(major, minor));
        EXPECT_EQ(major, '1');
        EXPECT_EQ(minor, '5');

        EXPECT_FALSE(dump(true, 1024, 0, 511)) << block_mode;
        EXPECT_EQ(programmer->LastFault(), programmer_fault::no_answer);
        programmer.reset();
        port.Close();
    }
}

TEST_F(Bootloader, AFlashBlockWithoutAcknowledgementEndsTheProgramming) {
    bootloader_config config;
    // Blocks are counted from 0, so 1 withholds the CR after the second block.
    config.unacknowledged_block = 1;
    start(config);
    programmer->SetPageSize(512);
    auto image = image_of(4096, 0, 4095, 2);
    // "bABAB" is the block-mode question, then address and block twice. The second block got no CR
    // and nothing followed it.
    EXPECT_FALSE(programmer->ProgramFlash(image.get(), nullptr));
    EXPECT_EQ(programmer->LastFault(), programmer_fault::not_acknowledged);
    EXPECT_EQ(messages.texts(),
              std::vector<std::string>{
                  "Writing Flash block failed! Programmer did not return CR after 'BxxF'-command."});
    // Nothing after the second block.
    EXPECT_EQ(command_letters(), "bABAB");
}

TEST_F(Bootloader, AnEepromBlockWithoutAcknowledgementEndsTheProgramming) {
    bootloader_config config;
    // A value of 0 withholds the CR after the first block, so only "bAB" goes out.
    config.unacknowledged_block = 0;
    start(config);
    auto image = image_of(2048, 0, 2047, 2);
    EXPECT_FALSE(programmer->ProgramEeprom(image.get(), nullptr));
    EXPECT_EQ(programmer->LastFault(), programmer_fault::not_acknowledged);
    ASSERT_EQ(messages.list.size(), 1u);
    EXPECT_EQ(messages.list[0].text,
              "Writing EEPROM block failed! Programmer did not return CR after 'BxxE'-command.");
    EXPECT_EQ(messages.list[0].caption, "ERROR");
    EXPECT_EQ(messages.list[0].icon, fw_icon::error);
    EXPECT_EQ(command_letters(), "bAB");
}

TEST_F(Bootloader, WaitsForASlowEraseButNeverTakesALateAnswerForTheNext) {
    bootloader_config config;
    config.erase_ms = 3000;  // three times the ordinary answer time
    start(config);
    ASSERT_TRUE(programmer->EraseChip());
    EXPECT_EQ(sim->memories().application(), bytes(131072, 0xFF));
    // Meanwhile the reporter heard of the wait every few tens of milliseconds (a window stays serviced).
    EXPECT_GE(messages.waits, 20);
    // The 3000 ms erase succeeds. Meanwhile the wait notices number at least 20 and at most one
    // per 50 ms plus one, which is 61.
    EXPECT_LE(messages.waits, 3000 / 50 + 1);
    const int waits_of_the_erase = messages.waits;
    int major = 0, minor = 0;
    ASSERT_TRUE(programmer->GetSoftwareVersion(major, minor));
    EXPECT_EQ(messages.waits, waits_of_the_erase);  // an ordinary answer is one wait

    // A new programmer with a 300 ms limit on the same port, so the 800 ms erase fails with
    // not_acknowledged.
    programmer = std::make_unique<AVRBootloader>(&port, 300);  // an erase must end within 300 ms
    config.erase_ms = 800;
    sim->bootloader().set_config(config);
    EXPECT_FALSE(programmer->EraseChip());
    EXPECT_EQ(programmer->LastFault(), programmer_fault::not_acknowledged);
    EXPECT_EQ(messages.texts(),
              std::vector<std::string>{"Chip erase failed! Programmer did not return CR after 'e'-command."});
    std::this_thread::sleep_for(std::chrono::milliseconds(700));  // the CR arrives meanwhile
    // By now about 1000 ms have passed since the erase began, beyond its 800 ms, so the late CR is
    // already waiting. The version must still read '1' and '5', which shows that CR was not taken
    // for this answer.
    ASSERT_TRUE(programmer->GetSoftwareVersion(major, minor));
    EXPECT_EQ(major, '1');
    EXPECT_EQ(minor, '5');
}

TEST_F(Bootloader, UnusableSizesAndRangesFailBeforeAnyMemoryCommand) {
    bootloader_config config;
    // A block size of 0 is unusable, but it is only checked once the bootloader has answered the
    // block-mode question.
    config.block_size = 0;
    start(config);
    auto image = image_of(2048, 0, 2047, 1);

    // No page size, or none that can be right: not a byte is sent.
    for (const int page : {-1, 0}) {
        // Page sizes -1 and 0 both fail with bad_page_size before anything is sent.
        programmer->SetPageSize(page);
        EXPECT_FALSE(programmer->ProgramFlash(image.get(), nullptr));
        EXPECT_EQ(programmer->LastFault(), programmer_fault::bad_page_size);
    }
    programmer->SetPageSize(512);
    HEXImage outside(2048, 0xFF);
    // The range 100..4000 runs past the 2048-byte image, so programming flash fails with bad_range
    // and dumping EEPROM fails too. A null image also fails.
    outside.SetUsedRange(100, 4000);
    EXPECT_FALSE(programmer->ProgramFlash(&outside, nullptr));
    EXPECT_EQ(programmer->LastFault(), programmer_fault::bad_range);
    EXPECT_FALSE(programmer->DumpEeprom(&outside, nullptr));
    EXPECT_FALSE(programmer->DumpEeprom(nullptr, nullptr));
    // The sleep lets any stray byte arrive before received() is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(sim->received().empty());

    // A block size of 0: only the question for block mode goes out.
    EXPECT_FALSE(programmer->ProgramFlash(image.get(), nullptr));
    EXPECT_EQ(programmer->LastFault(), programmer_fault::bad_block_size);
    EXPECT_FALSE(programmer->DumpFlash(image.get(), nullptr));
    EXPECT_FALSE(programmer->ProgramEeprom(image.get(), nullptr));
    EXPECT_FALSE(programmer->DumpEeprom(image.get(), nullptr));
    EXPECT_EQ(programmer->LastFault(), programmer_fault::bad_block_size);
    // Four operations, each of which sent only 'b'.
    EXPECT_EQ(command_letters(), "bbbb");

    // An odd block size would split flash words.
    config.block_size = 255;
    sim->bootloader().set_config(config);
    // 255 is odd, so flash blocks would split words and the call fails with bad_block_size,
    // although an EEPROM dump accepts 255.
    EXPECT_FALSE(programmer->ProgramFlash(image.get(), nullptr));
    EXPECT_EQ(programmer->LastFault(), programmer_fault::bad_block_size);
}

TEST_F(Bootloader, ProgressOfASingleByteAtZeroIsComplete) {
    start();
    auto image = image_of(2048, 0, 0, 3);
    recorded_progress progress;
    ASSERT_TRUE(programmer->ProgramEeprom(image.get(), &progress));
    // A one-byte range at 0 still gives exactly one progress value, 100.
    EXPECT_EQ(progress.values, std::vector<int>{100});
    EXPECT_EQ(sim->memories().eeprom()[0], image->GetByte(0));
}

// No bootloader at all: a pty nobody answers on.
TEST(BootloaderSilence, AnAnswerThatDoesNotArriveIsAFailureNotAZero) {
    // A local collector, because this test has no fixture.
    collected_messages messages;
    int master = -1, slave = -1;
    char name[256] = {};
    // Nothing reads or writes the master end, so every question sent on the slave goes unanswered.
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    ctb::SerialPort port;
    ASSERT_EQ(port.Open(name, 115200, "8N1"), 0);
    AVRBootloader programmer(&port);
    programmer.SetPageSize(512);
    HEXImage image(2048, 0xFF);
    image.SetUsedRange(0, 2047);
    // Without an answer the dump fails with no_answer rather than returning zeros.
    EXPECT_FALSE(programmer.DumpEeprom(&image, nullptr));
    EXPECT_EQ(programmer.LastFault(), programmer_fault::no_answer);
    EXPECT_FALSE(programmer.ProgramFlash(&image, nullptr));
    int major = 0, minor = 0;
    EXPECT_FALSE(programmer.GetSoftwareVersion(major, minor));
    // Clearing first keeps only the restart's CRC error report. Its fault is no_answer rather than
    // device_error.
    messages.clear();
    programmer.RestartDevice();
    EXPECT_EQ(programmer.LastFault(), programmer_fault::no_answer);
    EXPECT_EQ(messages.texts(),
              std::vector<std::string>{"Restart device failed, CRC ERROR. Please contact Orvex"});
    port.Close();
    ::close(master);
    ::close(slave);

    // With a null channel, EraseChip fails with no_link and the static id query returns seven
    // blanks. The last report names the null pointer.
    AVRBootloader without_link(nullptr);
    EXPECT_FALSE(without_link.EraseChip());
    EXPECT_EQ(without_link.LastFault(), programmer_fault::no_link);
    EXPECT_EQ(AVRProgrammer::QueryProgrammerId(nullptr), "       ");
    EXPECT_EQ(messages.texts().back(), "NULL pointer provided for communication channel!");
}

}  // namespace
