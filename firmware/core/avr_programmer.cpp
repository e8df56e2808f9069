/*
 * Drives a bootloader over a ctb::IOBase link using single-character commands with binary
 * arguments. Every public operation begins with start(), which clears fault. Commands leave
 * through send, which first drains stale input and then puts each byte. Answers come in through
 * receive and acknowledged, and any failure records a programmer_fault while returning false. The
 * memory operations take the used range of a HEXImage and ask "b" whether block mode is offered.
 * They then work either word by word (flash) or byte by byte (EEPROM), with optional
 * auto-increment, or in blocks. Flash addresses sent to the device are word addresses (byte
 * address / 2), with odd edges filled with 0xFF. Progress goes to an optional fw_progress gauge.
 */
#include "firmware/core/avr_programmer.h"

#include <algorithm>
#include <initializer_list>

#include "firmware/core/fw_report.h"
#include "firmware/core/hex_image.h"

namespace {

// The byte the bootloader returns to acknowledge a command.
constexpr uint8_t CR = 0x0D;

const char* const k_null_link = "NULL pointer provided for communication channel!";
const char* const k_address_failed =
    "Setting address for programming operations failed! Programmer did not return CR after 'A'-command.";
const char* const k_flash_block_failed =
    "Writing Flash block failed! Programmer did not return CR after 'BxxF'-command.";

// Integer part of next / e in percent (single precision), kept to the gauge's range; a range of a
// single byte at address 0 is complete at once instead of dividing by zero.
void show_progress(fw_progress* gauge, int64_t next, int64_t e) {
    if (!gauge) {
        return;
    }
    int percent = 100;
    // For example, next = 50 and e = 200 gives 25.
    if (e > 0) {
        percent = static_cast<int>(static_cast<float>(next) / static_cast<float>(e) * 100.0f);
    }
    // The clamp keeps the gauge in range when next passes e, as when a rounded-up tail block is
    // read.
    gauge->set_progress(std::clamp(percent, 0, 100));
}

// The flash block operations go up to the next block boundary first, then in whole blocks: the
// length of that first block, in whole words and inside s..e (0 when s lies on a boundary).
int64_t alignment_length(int64_t s, int64_t e, int64_t bs) {
    // Example with bs = 64: s = 10 and e = 500 gives 54, covering bytes 10 to 63. With e = 30 it
    // gives (21) & ~1 = 20, covering bytes 10 to 29 and leaving byte 30 for the tail.
    const int64_t r = s % bs;
    if (r == 0 || s > e) {
        return 0;
    }
    const int64_t n = bs - r;
    return s + n - 1 > e ? (e - s + 1) & ~int64_t{1} : n;
}

uint8_t high8(int64_t value) {
    return static_cast<uint8_t>((value >> 8) & 0xFF);
}

uint8_t low8(int64_t value) {
    return static_cast<uint8_t>(value & 0xFF);
}

}  // namespace

const char* programmer_fault_text(programmer_fault fault) {
    switch (fault) {
        case programmer_fault::none:
            return "no fault";
        case programmer_fault::not_supported:
            return "the bootloader does not offer this operation";
        case programmer_fault::no_link:
            return "no communication channel";
        case programmer_fault::write_failed:
            return "the communication channel did not take the data";
        case programmer_fault::no_answer:
            return "the bootloader did not answer";
        case programmer_fault::not_acknowledged:
            return "the bootloader did not acknowledge a command";
        case programmer_fault::bad_page_size:
            return "no valid flash page size";
        case programmer_fault::bad_block_size:
            return "the bootloader announced an unusable block size";
        case programmer_fault::bad_range:
            return "the memory range lies outside the image";
        case programmer_fault::device_error:
            return "the device reported an error";
    }
    // Reached only for a value that matches none of the enumerators.
    return "unknown fault";
}

AVRProgrammer::AVRProgrammer(ctb::IOBase* link) : link(link) {
    // A null link is only reported here. The bootloader methods then fail in start() with no_link.
    if (!link) {
        fw_message(k_null_link);
    }
}

std::string AVRProgrammer::QueryProgrammerId(ctb::IOBase* link) {
    // The id starts as seven blanks. Positions no answer byte reaches keep their blank, and a
    // negative read count leaves all seven.
    std::string id(7, ' ');
    if (!link) {
        fw_message(k_null_link);
        return id;
    }
    link->PutCh(0x1B);
    link->PutCh('S');
    char answer[7];
    const int got = link->Readv(answer, sizeof answer, 1000);
    for (int i = 0; i < got; ++i) {
        // A zero byte ends the id and cuts the string to the bytes before it.
        if (answer[i] == 0) {
            id.resize(static_cast<size_t>(i));
            break;
        }
        id[static_cast<size_t>(i)] = answer[i];
    }
    return id;
}

// ---- link access ----

bool AVRBootloader::start() {
    // Clearing fault here means fault describes only the most recent operation.
    fault = programmer_fault::none;
    return link ? true : fail(programmer_fault::no_link);
}

// Returns false so that callers can write `return fail(...)` or chain it with ||.
bool AVRBootloader::fail(programmer_fault why) {
    fault = why;
    return false;
}

// Whatever is still on its way from an earlier, failed command must not be taken as the answer to
// the next one.
void AVRBootloader::drain() {
    char buf[256];
    // Stops at the first read that returns no bytes or an error, and after 256 reads at most, so a
    // link that keeps sending cannot hold it forever.
    for (int i = 0; i < 256 && link->Read(buf, sizeof buf) > 0; ++i) {
    }
}

bool AVRBootloader::send(std::initializer_list<uint8_t> command) {
    // Draining happens before the first byte, so any answer read afterwards belongs to this
    // command.
    drain();
    for (const uint8_t byte : command) {
        if (!put(byte)) {
            return false;
        }
    }
    return true;
}

bool AVRBootloader::put(uint8_t byte) {
    return link->Writev(static_cast<char>(byte), answer_timeout_ms) == 1 ||
           fail(programmer_fault::write_failed);
}

bool AVRBootloader::receive(uint8_t& byte, unsigned timeout_ms) {
    // A wait longer than an ordinary answer (an erase, an EEPROM block) goes in slices, with a word to
    // the reporter between them, so the window is not frozen while the part works.
    constexpr unsigned slice_ms = 50;
    // Only waits longer than answer_timeout_ms are sliced. Example: a 2000 ms wait becomes up to
    // 40 reads of 50 ms each.
    const bool long_wait = timeout_ms > answer_timeout_ms;
    char c = 0;
    for (unsigned left = timeout_ms;;) {
        const unsigned slice = long_wait ? std::min(left, slice_ms) : left;
        const int got = link->Readv(&c, 1, slice);
        if (got == 1) {
            byte = static_cast<uint8_t>(c);
            return true;
        }
        // The slice never exceeds left, so the subtraction cannot wrap. A read error ends the wait
        // at once rather than after the full time.
        left -= slice;
        if (got < 0 || left == 0) {
            break;
        }
        fw_still_waiting();
    }
    byte = 0;
    return fail(programmer_fault::no_answer);
}

bool AVRBootloader::acknowledged(const char* failure, unsigned timeout_ms, const char* caption,
                                 bool error_icon) {
    uint8_t answer = 0;
    // A missing answer also ends as not_acknowledged, because the fail below overwrites the
    // no_answer that receive recorded.
    if (receive(answer, timeout_ms) && answer == CR) {
        return true;
    }
    fw_message(failure, caption, error_icon ? fw_icon::error : fw_icon::information);
    return fail(programmer_fault::not_acknowledged);
}

// ---- single commands ----

bool AVRBootloader::EnterProgMode() {
    // Needs no command. It only checks the link and resets fault, as LeaveProgMode does.
    return start();
}

bool AVRBootloader::LeaveProgMode() {
    return start();
}

bool AVRBootloader::EraseChip() {
    // Erasing waits erase_timeout_ms for the CR, which receive spreads over slices.
    return start() && send({'e'}) &&
           acknowledged("Chip erase failed! Programmer did not return CR after 'e'-command.",
                        erase_timeout_ms);
}

// The unsupported operations fail without touching the link.
bool AVRBootloader::ReadCalibration(int, int&) {
    return fail(programmer_fault::not_supported);
}

bool AVRBootloader::GetDeviceSignature(int& first, int& second, int& third) {
    // The outputs are -1 unless all three bytes arrive.
    first = second = third = -1;
    uint8_t bytes[3];
    if (!start() || !send({'s'}) || !receive(bytes[0]) || !receive(bytes[1]) || !receive(bytes[2])) {
        return false;
    }
    // The bootloader sends the signature last byte first.
    third = bytes[0];
    second = bytes[1];
    first = bytes[2];
    return true;
}

bool AVRBootloader::VerifySignature(int first, int second, int third) {
    int a = 0;
    int b = 0;
    int c = 0;
    return GetDeviceSignature(a, b, c) && a == first && b == second && c == third;
}

bool AVRBootloader::SetAddress(uint32_t address) {
    if (!start()) {
        return false;
    }
    // Addresses above 16 bits go with "H" and three bytes. For example, 0x12345 is sent as 'H',
    // 0x01, 0x23, 0x45. Lower addresses go with "A" and two bytes.
    const bool sent = address > 0xFFFF
                          ? send({'H', static_cast<uint8_t>(address >> 16), high8(address), low8(address)})
                          : send({'A', high8(address), low8(address)});
    return sent && acknowledged(k_address_failed);
}

bool AVRBootloader::PutFlashLow(uint8_t value) {
    return start() && send({'c', value}) &&
           acknowledged("Writing Flash low byte failed! Programmer did not return CR after 'c'-command.");
}

bool AVRBootloader::PutFlashHigh(uint8_t value) {
    return start() && send({'C', value}) &&
           acknowledged("Writing Flash high byte failed! Programmer did not return CR after 'C'-command.");
}

bool AVRBootloader::WriteFlashPage() {
    return start() && send({'m'}) &&
           acknowledged("Writing Flash page failed! Programmer did not return CR after 'm'-command.");
}

bool AVRBootloader::PutFlashByte(uint32_t address, uint8_t value) {
    // An odd byte address is the high byte of word address / 2, and the other half of the word is
    // filled with 0xFF. Example: address 7 loads low 0xFF and high value into word 3.
    const bool odd = address & 1;
    const uint8_t low = odd ? 0xFF : value;
    const uint8_t high = odd ? value : 0xFF;
    // The word address is set a second time before "m", as page_end in ProgramFlash also does
    // before a page write.
    return SetAddress(address / 2) && PutFlashLow(low) && PutFlashHigh(high) && SetAddress(address / 2) &&
           WriteFlashPage();
}

bool AVRBootloader::PutEepromByte(uint32_t address, uint8_t value) {
    if (!start()) {
        return false;
    }
    // This is only a notice. The write still goes ahead, and SetAddress then uses the three-byte
    // form.
    if (address > 0xFFFF) {
        fw_message("EEPROM addresses above 64k are currently not supported!");
    }
    return SetAddress(address) && send({'D', value}) &&
           acknowledged("Writing byte to EEPROM failed! Programmer did not return CR after 'D'-command.");
}

bool AVRBootloader::PutLockBits(int bits) {
    return start() && send({'l', low8(bits)}) &&
           acknowledged("Writing lock bits failed! Programmer did not return CR after 'l'-command.");
}

bool AVRBootloader::GetLockBits(int& bits) {
    uint8_t value = 0;
    const bool ok = start() && send({'r'}) && receive(value);
    // The outputs are set even on failure, to 0 or to whatever arrived.
    bits = value;
    return ok;
}

bool AVRBootloader::PutFuseBits(int) {
    return fail(programmer_fault::not_supported);
}

bool AVRBootloader::GetFuseBits(int& bits) {
    uint8_t high = 0;
    uint8_t low = 0;
    const bool ok = start() && send({'N'}) && receive(high) && send({'F'}) && receive(low);
    // "N" answers the high byte and "F" the low one. For example, 0xD9 and 0xE1 give 0xD9E1.
    bits = high * 256 + low;
    return ok;
}

bool AVRBootloader::PutExtFuseBits(int) {
    return fail(programmer_fault::not_supported);
}

bool AVRBootloader::GetExtFuseBits(int& bits) {
    uint8_t value = 0;
    const bool ok = start() && send({'Q'}) && receive(value);
    bits = value;
    return ok;
}

bool AVRBootloader::GetSoftwareVersion(int& major, int& minor) {
    uint8_t a = 0;
    uint8_t b = 0;
    const bool ok = start() && send({'V'}) && receive(a) && receive(b);
    major = a;
    minor = b;
    return ok;
}

bool AVRBootloader::GetHardwareVersion(int&, int&) {
    return fail(programmer_fault::not_supported);
}

uint32_t AVRBootloader::RestartDevice() {
    if (!start() || !send({'E'})) {
        return 0;
    }
    uint8_t crc[4] = {0, 0, 0, 0};
    bool complete = true;
    // receive runs first in each step, so all four reads are tried even after one fails.
    for (uint8_t& b : crc) {
        complete = receive(b) && complete;
    }
    // The four bytes arrive most significant first. The value is returned even when the fault says
    // the answer was incomplete.
    const uint32_t result = static_cast<uint32_t>(crc[0]) << 24 | static_cast<uint32_t>(crc[1]) << 16 |
                            static_cast<uint32_t>(crc[2]) << 8 | crc[3];
    uint8_t status = 0;
    const bool status_arrived = receive(status);
    if (status == 0) {
        fw_message("Restart device failed, CRC ERROR. Please contact Orvex");
    }
    // A missing byte counts as no_answer ahead of a device_error status.
    if (!complete || !status_arrived) {
        fail(programmer_fault::no_answer);
    } else if (status == 0) {
        fail(programmer_fault::device_error);
    }
    return result;
}

// ---- memory operations ----

bool AVRBootloader::used_range(const HEXImage* image, int64_t& s, int64_t& e) {
    // On success s and e are the inclusive byte bounds of the image's used range.
    if (!image || !image->HasValidRange()) {
        return fail(programmer_fault::bad_range);
    }
    s = image->GetUsedRangeStart();
    e = image->GetUsedRangeEnd();
    return true;
}

// "b": "Y" offers block mode (the block size follows); any other answer leaves the word and byte
// modes. No answer at all is a failure.
bool AVRBootloader::block_mode(bool& blocks) {
    uint8_t answer = 0;
    if (!send({'b'}) || !receive(answer)) {
        return false;
    }
    // A false here still returns true. Only a failed send or a missing answer fails.
    blocks = answer == 'Y';
    return true;
}

bool AVRBootloader::auto_increment(bool& flag) {
    uint8_t answer = 0;
    if (!send({'a'}) || !receive(answer)) {
        return false;
    }
    flag = answer == 'Y';
    return true;
}

// A block size of 0 would never advance, and an odd one would split a flash word: both fail before
// any memory command is sent.
bool AVRBootloader::block_size(int& size, bool flash) {
    uint8_t high = 0;
    uint8_t low = 0;
    // These two size bytes follow the "Y" answer to "b" and are read without sending anything. The
    // *Blocks methods therefore expect to run right after block_mode, because any send in between
    // would drain them.
    if (!receive(high) || !receive(low)) {
        return false;
    }
    // High byte first: 0x01, 0x00 gives a block size of 256.
    size = high << 8 | low;
    if (size == 0 || (flash && size % 2 != 0)) {
        return fail(programmer_fault::bad_block_size);
    }
    return true;
}

bool AVRBootloader::send_block_header(char command, int64_t count, char memory) {
    return send({static_cast<uint8_t>(command), high8(count), low8(count), static_cast<uint8_t>(memory)});
}

// Reads `count` answer bytes one at a time into the image from `address` on; bytes beyond `e` are
// read and dropped.
bool AVRBootloader::read_into(HEXImage* image, int64_t address, int64_t count, int64_t e,
                              fw_progress* gauge) {
    // Each byte is waited for separately, so a block read stops at the first byte that does not
    // arrive.
    for (int64_t a = address; a < address + count; ++a) {
        uint8_t byte = 0;
        if (!receive(byte)) {
            return false;
        }
        if (a <= e) {
            image->SetByte(static_cast<uint32_t>(a), byte);
        }
        show_progress(gauge, a + 1, e);
    }
    return true;
}

// What every memory operation does first: the range, "b" and, in the word and byte modes, "a" and
// the start address (a word address for flash).
bool AVRBootloader::begin_memory(HEXImage* image, bool flash, int64_t& s, int64_t& e, bool& blocks,
                                 bool& inc) {
    if (!used_range(image, s, e) || !block_mode(blocks)) {
        return false;
    }
    // In block mode nothing more is sent here, and the *Blocks methods set the address for each
    // block.
    return blocks || (auto_increment(inc) && SetAddress(static_cast<uint32_t>(flash ? s / 2 : s)));
}

bool AVRBootloader::ProgramFlash(HEXImage* image, fw_progress* gauge) {
    if (!start()) {
        return false;
    }
    // page_size is checked before any command, because page_end divides by it.
    if (page_size <= 0) {
        return fail(programmer_fault::bad_page_size);
    }
    int64_t s = 0;
    int64_t e = 0;
    bool blocks = false;
    bool inc = false;
    if (!begin_memory(image, true, s, e, blocks, inc)) {
        return false;
    }
    if (blocks) {
        return ProgramFlashBlocks(image, gauge);
    }
    // A page is written when the next byte address reaches a multiple of page_size, or when it
    // passes e. Example with page_size 128: after the word at 126, next = 128 writes the page at
    // word 63 and moves on to word 64.
    auto page_end = [&](int64_t from, int64_t next) {
        if (next % page_size != 0 && next <= e) {
            return true;
        }
        return SetAddress(static_cast<uint32_t>(from / 2)) && WriteFlashPage() &&
               SetAddress(static_cast<uint32_t>(next / 2));
    };
    // An odd start loads its byte as the high half of the word below, with 0xFF as the low half.
    if (s % 2 != 0) {
        if (!PutFlashLow(0xFF) || !PutFlashHigh(image->GetByte(static_cast<uint32_t>(s)))) {
            return false;
        }
        show_progress(gauge, s + 1, e);
        if (!page_end(s - 1, s + 1)) {
            return false;
        }
        s += 1;
    }
    // Runs while at least two bytes remain, one word per pass. Without auto-increment, each word's
    // address is set first.
    while (e - s > 0) {
        if ((!inc && !SetAddress(static_cast<uint32_t>(s / 2))) ||
            !PutFlashLow(image->GetByte(static_cast<uint32_t>(s))) ||
            !PutFlashHigh(image->GetByte(static_cast<uint32_t>(s + 1)))) {
            return false;
        }
        show_progress(gauge, s + 2, e);
        if (!page_end(s, s + 2)) {
            return false;
        }
        s += 2;
    }
    // A single byte left over, for example s = e = 4 after words 0 and 2, goes as a low byte with
    // 0xFF high. Its page is written explicitly, because page_end is not called for it.
    if (s == e) {
        if ((!inc && !SetAddress(static_cast<uint32_t>(s / 2))) ||
            !PutFlashLow(image->GetByte(static_cast<uint32_t>(e))) || !PutFlashHigh(0xFF)) {
            return false;
        }
        show_progress(gauge, e + 1, e);
        return SetAddress(static_cast<uint32_t>(e / 2)) && WriteFlashPage();
    }
    return true;
}

bool AVRBootloader::DumpFlash(HEXImage* image, fw_progress* gauge) {
    int64_t s = 0;
    int64_t e = 0;
    bool blocks = false;
    bool inc = false;
    if (!start() || !begin_memory(image, true, s, e, blocks, inc)) {
        return false;
    }
    if (blocks) {
        return DumpFlashBlocks(image, gauge);
    }
    // "R" answers the word at the current address, high byte first.
    uint8_t high = 0;
    uint8_t low = 0;
    // An odd start reads the whole word but keeps only its high byte.
    if (s % 2 != 0) {
        if (!send({'R'}) || !receive(high) || !receive(low)) {
            return false;
        }
        image->SetByte(static_cast<uint32_t>(s), high);
        s += 1;
        show_progress(gauge, s, e);
    }
    while (e - s > 0) {
        if ((!inc && !SetAddress(static_cast<uint32_t>(s / 2))) || !send({'R'}) || !receive(high) ||
            !receive(low)) {
            return false;
        }
        // "R" answers high byte first, so the first byte received belongs at s + 1.
        image->SetByte(static_cast<uint32_t>(s + 1), high);
        image->SetByte(static_cast<uint32_t>(s), low);
        s += 2;
        show_progress(gauge, s, e);
    }
    if (s == e) {
        if ((!inc && !SetAddress(static_cast<uint32_t>(s / 2))) || !send({'R'}) || !receive(high) ||
            !receive(low)) {
            return false;
        }
        // The last odd byte keeps only the low half of its word.
        image->SetByte(static_cast<uint32_t>(e), low);
    }
    return true;
}

bool AVRBootloader::ProgramEeprom(HEXImage* image, fw_progress* gauge) {
    int64_t s = 0;
    int64_t e = 0;
    bool blocks = false;
    bool inc = false;
    if (!start() || !begin_memory(image, false, s, e, blocks, inc)) {
        return false;
    }
    if (blocks) {
        return ProgramEepromBlocks(image, gauge);
    }
    // Each byte waits for its own CR before the next one is sent.
    for (int64_t a = s; a <= e; ++a) {
        if ((!inc && !SetAddress(static_cast<uint32_t>(a))) ||
            !send({'D', image->GetByte(static_cast<uint32_t>(a))}) ||
            !acknowledged("Writing byte to EEPROM failed! Programmer did not return CR after 'D'-command.")) {
            return false;
        }
        show_progress(gauge, a + 1, e);
    }
    return true;
}

bool AVRBootloader::DumpEeprom(HEXImage* image, fw_progress* gauge) {
    int64_t s = 0;
    int64_t e = 0;
    bool blocks = false;
    bool inc = false;
    if (!start() || !begin_memory(image, false, s, e, blocks, inc)) {
        return false;
    }
    if (blocks) {
        return DumpEepromBlocks(image, gauge);
    }
    // "d" answers one byte, read through read_into so the gauge moves with each byte.
    for (int64_t a = s; a <= e; ++a) {
        if ((!inc && !SetAddress(static_cast<uint32_t>(a))) || !send({'d'}) ||
            !read_into(image, a, 1, e, gauge)) {
            return false;
        }
    }
    return true;
}

bool AVRBootloader::ProgramFlashBlocks(HEXImage* image, fw_progress* gauge) {
    int64_t s = 0;
    int64_t e = 0;
    int bs = 0;
    // This expects the block size bytes to be waiting from the "b" that ProgramFlash sent.
    if (!start() || !used_range(image, s, e) || !block_size(bs, true)) {
        return false;
    }
    if (page_size <= 0) {
        return fail(programmer_fault::bad_page_size);
    }
    // An odd start goes as the high byte of its word, as in the word mode.
    if (s % 2 != 0) {
        if (!SetAddress(static_cast<uint32_t>(s / 2)) || !PutFlashLow(0xFF) ||
            !PutFlashHigh(image->GetByte(static_cast<uint32_t>(s)))) {
            return false;
        }
        const int64_t n = s + 1;
        show_progress(gauge, n, e);
        // The page holding the odd byte is written only if the next byte starts a new page or lies
        // past e. Otherwise the following block continues that page.
        if ((n % page_size == 0 || n > e) &&
            (!SetAddress(static_cast<uint32_t>((s - 1) / 2)) || !WriteFlashPage() ||
             !SetAddress(static_cast<uint32_t>(n / 2)))) {
            return false;
        }
        s = n;
    }
    auto whole_block = [&](int64_t count) {
        // A null pointer means the image cannot supply count bytes from s, and nothing is sent.
        const uint8_t* bytes = image->DataAt(static_cast<uint32_t>(s), static_cast<uint32_t>(count));
        if (!bytes) {
            return fail(programmer_fault::bad_range);
        }
        if (!SetAddress(static_cast<uint32_t>(s / 2))) {
            return false;
        }
        // Progress is shown before each full block. The aligning block is not counted.
        if (count == bs) {
            show_progress(gauge, s, e);
        }
        if (!send_block_header('B', count, 'F')) {
            return false;
        }
        // The whole block is written in one call, and anything short of count fails as
        // write_failed.
        if (link->Writev(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count),
                         answer_timeout_ms) != count) {
            return fail(programmer_fault::write_failed);
        }
        s += count;
        return acknowledged(k_flash_block_failed);
    };
    // This first block brings s to a multiple of bs, so every later full block starts on a block
    // boundary.
    const int64_t aligning = alignment_length(s, e, bs);
    if (aligning > 0 && !whole_block(aligning)) {
        return false;
    }
    // Full blocks continue while at least bs bytes remain.
    while (e - s + 1 >= bs) {
        if (!whole_block(bs)) {
            return false;
        }
    }
    if (e - s >= 0) {
        // Example: s = 128 and e = 130 gives 4 bytes (128, 129, 130, then 0xFF). s = 128 and e =
        // 129 gives 2.
        const int64_t n = (e - s + 2) & ~int64_t{1};  // rounded up to whole words, the fill byte 0xFF last
        if (!SetAddress(static_cast<uint32_t>(s / 2)) || !send_block_header('B', n, 'F')) {
            return false;
        }
        for (int64_t a = s; a < s + n; ++a) {
            if (!put(a <= e ? image->GetByte(static_cast<uint32_t>(a)) : 0xFF)) {
                return false;
            }
            // The fill byte also moves the gauge, and show_progress clamps it to 100.
            show_progress(gauge, a + 1, e);
        }
        return acknowledged(k_flash_block_failed);
    }
    return true;
}

bool AVRBootloader::DumpFlashBlocks(HEXImage* image, fw_progress* gauge) {
    int64_t s = 0;
    int64_t e = 0;
    int bs = 0;
    // As with ProgramFlashBlocks, this reads the size bytes that follow the "b" sent by DumpFlash.
    if (!start() || !used_range(image, s, e) || !block_size(bs, true)) {
        return false;
    }
    if (s % 2 != 0) {
        uint8_t high = 0;
        uint8_t low = 0;
        if (!SetAddress(static_cast<uint32_t>(s / 2)) || !send({'R'}) || !receive(high) || !receive(low)) {
            return false;
        }
        image->SetByte(static_cast<uint32_t>(s), high);
        s += 1;
        show_progress(gauge, s, e);
    }
    // Each block sets its word address first. read_into drops any byte past e, so the rounded-up
    // tail cannot write outside the range.
    auto block = [&](int64_t count) {
        if (!SetAddress(static_cast<uint32_t>(s / 2)) || !send_block_header('g', count, 'F') ||
            !read_into(image, s, count, e, gauge)) {
            return false;
        }
        s += count;
        return true;
    };
    const int64_t aligning = alignment_length(s, e, bs);
    if (aligning > 0 && !block(aligning)) {
        return false;
    }
    while (e - s + 1 >= bs) {
        if (!block(bs)) {
            return false;
        }
    }
    if (e - s >= 0) {
        // The remainder is rounded up to whole words: s = 256 and e = 258 reads 4 bytes and keeps
        // 3.
        return block((e - s + 2) & ~int64_t{1});
    }
    return true;
}

bool AVRBootloader::ProgramEepromBlocks(HEXImage* image, fw_progress* gauge) {
    int64_t s = 0;
    int64_t e = 0;
    int bs = 0;
    if (!start() || !used_range(image, s, e) || !block_size(bs, false)) {
        return false;
    }
    while (s <= e) {
        // EEPROM needs neither alignment nor word rounding. Blocks are bs bytes, with a shorter
        // last one: bs = 64 and 100 bytes gives 64 then 36.
        const int64_t n = std::min<int64_t>(bs, e - s + 1);
        if (!SetAddress(static_cast<uint32_t>(s)) || !send_block_header('B', n, 'E')) {
            return false;
        }
        for (int64_t a = s; a < s + n; ++a) {
            if (!put(image->GetByte(static_cast<uint32_t>(a)))) {
                return false;
            }
            show_progress(gauge, a + 1, e);
        }
        s += n;
        // An EEPROM block waits eeprom_block_timeout_ms for its CR, and a failure is reported with
        // the "ERROR" caption and an error icon.
        if (!acknowledged("Writing EEPROM block failed! Programmer did not return CR after 'BxxE'-command.",
                          eeprom_block_timeout_ms, "ERROR", true)) {
            return false;
        }
    }
    return true;
}

bool AVRBootloader::DumpEepromBlocks(HEXImage* image, fw_progress* gauge) {
    int64_t s = 0;
    int64_t e = 0;
    int bs = 0;
    if (!start() || !used_range(image, s, e) || !block_size(bs, false)) {
        return false;
    }
    while (s <= e) {
        // Byte addresses are used here, not word addresses, so s is sent as it is.
        const int64_t n = std::min<int64_t>(bs, e - s + 1);
        if (!SetAddress(static_cast<uint32_t>(s)) || !send_block_header('g', n, 'E') ||
            !read_into(image, s, n, e, gauge)) {
            return false;
        }
        s += n;
    }
    return true;
}
