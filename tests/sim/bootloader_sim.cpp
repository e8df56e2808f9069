/*
 * Simulates a controller behind a pseudo-terminal for tests: a thread reads what the program
 * writes to the slave side, passes each byte to the line engine in force, and writes the engine's
 * answers back timed as a serial line of that engine's speed would deliver them. Two engines share
 * one xmega_memories (flash as application section then boot section, plus EEPROM): a bootloader,
 * the default, and a Modbus RTU application started by run_application. Writing 9 to register 245
 * switches the line to the bootloader, and the bootloader's 'E' command switches back through the
 * exit action. Fields of bootloader_config inject faults: a lost read byte, an inverted EEPROM
 * write, a block left without its CR, or no answer to 'S' or 's'.
 */
#include "sim/bootloader_sim.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>

#include "sim/modbus_slave_sim.h"

namespace quillet_sim {
namespace {

// CR is the acknowledgement most bootloader commands answer with.
constexpr uint8_t CR = 0x0D;

using sim_clock = std::chrono::steady_clock;

// Time one character takes on the wire: start bit, data bits, parity bit, stop bits.
sim_clock::duration char_time(const line_engine::line_settings& line) {
    // The protocol string gives data bits, parity letter and stop bits: "8N1" counts 1 + 8 + 0 + 1
    // = 10 bits, about 86.8 µs per character at 115200 baud.
    const char* p = line.protocol;
    int bits = 1 + (p[0] - '0') + (p[1] == 'N' || p[1] == 'n' ? 0 : 1) + (p[2] - '0');
    return std::chrono::duration_cast<sim_clock::duration>(
        std::chrono::duration<double>(double(bits) / line.baud));
}

// The number of argument bytes after each command byte: 'A' takes a two-byte address, 'H' a
// three-byte one, 'B' and 'g' a count high, count low and memory letter (the data of 'B' is added
// in receive), and single-byte commands one.
size_t argument_count(char command) {
    switch (command) {
        case 'A':
        case 'B':
        case 'g':
            return command == 'A' ? 2 : 3;
        case 'H':
            return 3;
        case 'c':
        case 'C':
        case 'D':
        case 'l':
        case 'T':
        case 'x':
        case 'y':
            return 1;
        default:
            return 0;
    }
}

// Speeds missing from the table give 0, which the callers take as no speed to check.
int baud_of(speed_t speed) {
    switch (speed) {
        case B9600:
            return 9600;
        case B19200:
            return 19200;
        case B38400:
            return 38400;
        case B57600:
            return 57600;
        case B115200:
            return 115200;
        case B230400:
            return 230400;
        default:
            return 0;
    }
}

// A function 3 request has 8 bytes, a function 16 request 9 + its byte count; 0: more bytes
// needed, -1: a function the controller does not serve (the frame ends at the pause).
int request_length(const bytes& frame) {
    if (frame.size() < 2) {
        return 0;
    }
    // A function 3 request is address, function, two start bytes, two count bytes and the CRC.
    if (frame[1] == 3) {
        return frame.size() >= 8 ? 8 : 0;
    }
    // Byte 6 of a function 16 request is its data byte count: writing one register has a count of
    // 2, so the frame is 9 + 2 = 11 bytes.
    if (frame[1] == 16) {
        return frame.size() >= 7 && frame.size() >= 9u + frame[6] ? 9 + frame[6] : 0;
    }
    return -1;
}

// More than 3.5 characters of silence end an RTU frame; the program writes a frame at once, so a
// pause well beyond that is safe.
constexpr auto frame_gap = std::chrono::milliseconds(20);

}  // namespace

// ---- modbus_controller ----

modbus_controller::modbus_controller(bootloader_sim& sim, std::shared_ptr<modbus_slave> slave)
    : sim_(sim), slave_(std::move(slave)) {}

std::vector<bytes> modbus_controller::frames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
}

// A pause longer than frame_gap discards a partial frame, so a fragment left by a failed request
// is not glued to the next one.
void modbus_controller::receive(uint8_t byte, reply& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    if (now - last_byte_ > frame_gap) {
        pending_.clear();
    }
    last_byte_ = now;
    pending_.push_back(byte);
    // A function the controller does not serve never completes: its bytes pile up until the next
    // pause clears them.
    const int length = request_length(pending_);
    if (length <= 0 || pending_.size() < static_cast<size_t>(length)) {
        return;
    }
    bytes request(pending_.begin(), pending_.begin() + length - 2);
    // The CRC sits in the last two bytes, low byte first.
    const uint16_t crc = static_cast<uint16_t>(pending_[length - 2] | pending_[length - 1] << 8);
    pending_.clear();
    // A frame with a bad CRC gets no answer and is not recorded.
    if (rtu_crc(request.data(), request.size()) != crc) {
        return;
    }
    // Every CRC-valid frame is recorded, even one addressed to another unit.
    frames_.push_back(request);
    if (request[0] != slave_->unit_id()) {
        return;
    }
    const bytes answer = slave_->answer(request);
    if (!answer.empty()) {
        out.data = with_crc(answer);
    }
    // Function 16 of one register, 245, value 9: the controller answers, then jumps into its
    // bootloader, which owns the line from the next byte on.
    const bytes entry = {slave_->unit_id(), 0x10, 0x00, 0xF5, 0x00, 0x01, 0x02, 0x00, 0x09};
    if (request == entry) {
        ++entries_;
        // The answer already in out is still sent by run; the switch only decides who receives the
        // next byte.
        sim_.use_engine(nullptr);
    }
}

// ---- xmega_memories ----

xmega_memories::xmega_memories() : flash_(flash_size), eeprom_(eeprom_size) {
    // The application section and the EEPROM get fixed patterns made from each address, so a test
    // can tell which bytes a download or an erase changed.
    for (uint32_t a = 0; a < app_size; ++a) {
        flash_[a] = static_cast<uint8_t>(a * 7 + (a >> 8));
    }
    const bytes boot = boot_pattern();
    std::copy(boot.begin(), boot.end(), flash_.begin() + app_size);
    for (uint32_t a = 0; a < eeprom_size; ++a) {
        eeprom_[a] = static_cast<uint8_t>(0x40 + a * 13 + (a >> 7));
    }
}

// The same pattern on every call lets a test check that the boot section came through intact.
bytes xmega_memories::boot_pattern() {
    bytes boot(boot_size);
    for (uint32_t a = 0; a < boot_size; ++a) {
        boot[a] = static_cast<uint8_t>(0xB0 ^ (a * 3) ^ (a >> 8));
    }
    return boot;
}

bytes xmega_memories::flash() const {
    auto guard = lock();
    return flash_;
}

bytes xmega_memories::eeprom() const {
    auto guard = lock();
    return eeprom_;
}

bytes xmega_memories::application() const {
    auto guard = lock();
    return bytes(flash_.begin(), flash_.begin() + app_size);
}

bytes xmega_memories::boot_section() const {
    auto guard = lock();
    return bytes(flash_.begin() + app_size, flash_.end());
}

// Bytes that would fall past the end of the memory are dropped.
void xmega_memories::set_flash(uint32_t address, const bytes& data) {
    auto guard = lock();
    for (size_t i = 0; i < data.size() && address + i < flash_.size(); ++i) {
        flash_[address + i] = data[i];
    }
}

void xmega_memories::set_eeprom(uint32_t address, const bytes& data) {
    auto guard = lock();
    for (size_t i = 0; i < data.size() && address + i < eeprom_.size(); ++i) {
        eeprom_[address + i] = data[i];
    }
}

// ---- avr109_bootloader ----

avr109_bootloader::avr109_bootloader(xmega_memories& memories)
    : memories_(memories),
      page_buffer_(xmega_memories::page_size, 0xFF),
      loaded_(xmega_memories::page_size, false) {}

void avr109_bootloader::set_config(const bootloader_config& config) {
    std::lock_guard<std::mutex> lock(mutex_);
    config_ = config;
}

bootloader_config avr109_bootloader::config() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return config_;
}

std::vector<avr109_bootloader::command_record> avr109_bootloader::commands() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return commands_;
}

// The block counter that unacknowledged_block is compared with restarts from zero here as well.
void avr109_bootloader::clear_commands() {
    std::lock_guard<std::mutex> lock(mutex_);
    commands_.clear();
    blocks_ = 0;
}

void avr109_bootloader::on_exit(std::function<void()> action) {
    std::lock_guard<std::mutex> lock(mutex_);
    on_exit_ = std::move(action);
}

// The application section's CRC is computed with the same CRC routine as the Modbus frames.
uint16_t avr109_bootloader::application_crc() const {
    auto guard = memories_.lock();
    const bytes& flash = memories_.flash_locked();
    return rtu_crc(flash.data(), xmega_memories::app_size);
}

void avr109_bootloader::receive(uint8_t byte, reply& out) {
    std::function<void()> exit_action;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // With no command pending the byte is a command; its arguments are then gathered until
        // needed_ reaches zero, and commands that take none run at once.
        if (command_ == 0) {
            command_ = static_cast<char>(byte);
            args_.clear();
            needed_ = argument_count(command_);
        } else {
            args_.push_back(byte);
            --needed_;
            // A block write carries its data after the three header bytes.
            if (command_ == 'B' && args_.size() == 3) {
                needed_ = static_cast<size_t>(args_[0] << 8 | args_[1]);
            }
        }
        if (needed_ > 0) {
            return;
        }
        execute(out);
        if (command_ == 'E') {
            exit_action = on_exit_;
        }
        command_ = 0;
    }
    // The exit action runs after mutex_ is released, since std::mutex is not recursive and the
    // action may call back into the sim.
    if (exit_action) {
        exit_action();
    }
}

// Writes the bytes loaded into the page buffer since the last page write into the page that holds
// `byte_address`, and empties the buffer. Bytes of the page that were not loaded keep their value,
// as with a bootloader that merges blocks smaller than a page into what the page holds.
void avr109_bootloader::commit_page(uint32_t byte_address) {
    // The byte address is rounded down to the start of its page, and only the offsets marked as
    // loaded are copied there.
    const uint32_t page = byte_address / xmega_memories::page_size * xmega_memories::page_size;
    auto guard = memories_.lock();
    bytes& flash = memories_.flash_locked();
    for (uint32_t i = 0; i < xmega_memories::page_size && page + i < flash.size(); ++i) {
        if (loaded_[i]) {
            flash[page + i] = page_buffer_[i];
        }
    }
    std::fill(page_buffer_.begin(), page_buffer_.end(), 0xFF);
    std::fill(loaded_.begin(), loaded_.end(), false);
}

// Only the offset within the page is kept here; the page itself is chosen by the address passed to
// commit_page.
void avr109_bootloader::load(uint32_t byte_address, uint8_t value) {
    page_buffer_[byte_address % xmega_memories::page_size] = value;
    loaded_[byte_address % xmega_memories::page_size] = true;
}

// Flash is addressed in words, so the byte address is address_ × 2 and the address moves by count
// / 2; EEPROM is addressed in bytes. A byte at a lose_* address is left out, making the answer one
// short, and reads past the memory give 0xFF.
void avr109_bootloader::dump(char memory, uint32_t count, bytes& out) {
    auto guard = memories_.lock();
    if (memory == 'F') {
        const bytes& flash = memories_.flash_locked();
        const uint32_t start = address_ * 2;
        for (uint32_t i = 0; i < count; ++i) {
            if (static_cast<int64_t>(start + i) != config_.lose_flash_byte_at) {
                out.push_back(start + i < flash.size() ? flash[start + i] : 0xFF);
            }
        }
        address_ += count / 2;
    } else if (memory == 'E') {
        const bytes& eeprom = memories_.eeprom_locked();
        for (uint32_t i = 0; i < count; ++i) {
            if (static_cast<int64_t>(address_ + i) != config_.lose_eeprom_byte_at) {
                out.push_back(address_ + i < eeprom.size() ? eeprom[address_ + i] : 0xFF);
            }
        }
        address_ += count;
    } else {
        out.push_back('?');
    }
}

// Only the address named by corrupt_eeprom_write_at stores the inverted value.
uint8_t avr109_bootloader::eeprom_value(uint32_t address, uint8_t written) const {
    return static_cast<int64_t>(address) == config_.corrupt_eeprom_write_at ? static_cast<uint8_t>(~written)
                                                                            : written;
}

void avr109_bootloader::execute(reply& out) {
    const char command = command_;
    // Only 'B' and 'g' carry a count and a memory letter; each command but ESC is recorded with
    // the address it started at.
    const uint32_t count =
        command == 'B' || command == 'g' ? static_cast<uint32_t>(args_[0] << 8 | args_[1]) : 0;
    const char memory = command == 'B' || command == 'g' ? static_cast<char>(args_[2]) : 0;
    if (command != 0x1B) {
        commands_.push_back({command, address_, count, memory});
    }
    bytes& data = out.data;
    switch (command) {
        case 0x1B:  // wakes some bootloaders; no answer
            break;
        case 'S':
            // With silent_id set, 'S' gets no answer at all.
            if (!config_.silent_id) {
                data.assign(config_.id.begin(), config_.id.end());
            }
            break;
        case 'V':
            data = {static_cast<uint8_t>(config_.version[0]), static_cast<uint8_t>(config_.version[1])};
            break;
        case 'v':
            data = {'?'};
            break;
        case 'p':
            data = {'S'};
            break;
        case 'a':
            data = {static_cast<uint8_t>(config_.auto_increment ? 'Y' : 'N')};
            break;
        case 'b':
            if (config_.block_mode) {
                // The block size goes out high byte first after the 'Y'.
                data = {'Y', static_cast<uint8_t>(config_.block_size >> 8),
                        static_cast<uint8_t>(config_.block_size)};
            } else {
                data = {'N'};
            }
            break;
        case 't':
            data = {0x7B, 0x00};
            break;
        case 'T':
        case 'P':
        case 'L':
        case 'x':
        case 'y':
            data = {CR};
            break;
        case 'A':
            // 'A' sets a 16-bit word address and 'H' a 24-bit one, high byte first in both.
            address_ = static_cast<uint32_t>(args_[0] << 8 | args_[1]);
            data = {CR};
            break;
        case 'H':
            address_ = static_cast<uint32_t>(args_[0] << 16 | args_[1] << 8 | args_[2]);
            data = {CR};
            break;
        // Erase fills only the application section with 0xFF and keeps the boot section; erase_ms
        // delays the answer through busy_us.
        case 'e': {
            auto guard = memories_.lock();
            bytes& flash = memories_.flash_locked();
            std::fill(flash.begin(), flash.begin() + xmega_memories::app_size, 0xFF);
            if (config_.erase_clears_eeprom) {
                bytes& eeprom = memories_.eeprom_locked();
                std::fill(eeprom.begin(), eeprom.end(), 0xFF);
            }
            out.busy_us = config_.erase_ms * 1000;
            data = {CR};
            break;
        }
        case 'c':
        case 'C':
            // 'c' loads the low byte of the word and 'C' the high byte, and only 'C' advances the
            // address.
            load((address_ * 2 + (command == 'C' ? 1 : 0)), args_[0]);
            if (command == 'C' && config_.auto_increment) {
                ++address_;
            }
            data = {CR};
            break;
        case 'm':
            // The page written is the one holding the current word address.
            commit_page(address_ * 2);
            out.busy_us = config_.page_write_us;
            data = {CR};
            break;
        // dump always advances by one word, so that step is undone when auto increment is off; the
        // two bytes are reversed to send the high byte first.
        case 'R': {
            bytes word;
            dump('F', 2, word);
            if (!config_.auto_increment) {
                --address_;
            }
            // High byte first; a lost byte leaves only one of the two.
            data.assign(word.rbegin(), word.rend());
            break;
        }
        case 'D': {
            auto guard = memories_.lock();
            bytes& eeprom = memories_.eeprom_locked();
            if (address_ < eeprom.size()) {
                eeprom[address_] = eeprom_value(address_, args_[0]);
            }
            if (config_.auto_increment) {
                ++address_;
            }
            data = {CR};
            break;
        }
        case 'd':
            dump('E', 1, data);
            if (!config_.auto_increment) {
                --address_;
            }
            break;
        case 'B': {
            const uint8_t* payload = args_.data() + 3;
            if (memory == 'F') {
                int pages = 0;
                for (uint32_t i = 0; i < count; ++i) {
                    const uint32_t at = address_ * 2 + i;
                    load(at, payload[i]);
                    // A page is written each time a byte ends a page and once more at the end of
                    // the block, so a block that crosses a page boundary writes every page it
                    // touched, each costing page_write_us.
                    if ((at + 1) % xmega_memories::page_size == 0 || i + 1 == count) {
                        commit_page(at);
                        ++pages;
                    }
                }
                address_ += count / 2;
                out.busy_us = pages * config_.page_write_us;
            } else if (memory == 'E') {
                auto guard = memories_.lock();
                bytes& eeprom = memories_.eeprom_locked();
                for (uint32_t i = 0; i < count; ++i) {
                    if (address_ + i < eeprom.size()) {
                        eeprom[address_ + i] = eeprom_value(address_ + i, payload[i]);
                    }
                }
                address_ += count;
            } else {
                data = {'?'};
                break;
            }
            // The block whose count since clear_commands equals unacknowledged_block gets no CR; a
            // block with an unknown memory letter is not counted.
            if (blocks_++ != config_.unacknowledged_block) {
                data = {CR};
            }
            break;
        }
        case 'g':
            dump(memory, count, data);
            break;
        case 's':
            // The signature goes out in the reverse of its stored order.
            if (!config_.silent_signature) {
                data = {config_.signature[2], config_.signature[1], config_.signature[0]};
            }
            break;
        case 'l':
            // The lock bits stored here are what 'r' reports.
            config_.lock_bits = args_[0];
            data = {CR};
            break;
        case 'r':
            data = {config_.lock_bits};
            break;
        case 'N':
            data = {config_.high_fuse};
            break;
        case 'F':
            data = {config_.low_fuse};
            break;
        case 'Q':
            data = {config_.ext_fuse};
            break;
        case 'E': {
            const uint16_t computed = application_crc();
            // Without expected_crc the expected value equals the computed one, so the last byte is
            // 1; five bytes go out: computed CRC, expected CRC, each high byte first, then the
            // match flag.
            const uint16_t expected = config_.expected_crc.value_or(computed);
            data = {static_cast<uint8_t>(computed >> 8), static_cast<uint8_t>(computed),
                    static_cast<uint8_t>(expected >> 8), static_cast<uint8_t>(expected),
                    static_cast<uint8_t>(computed == expected ? 1 : 0)};
            break;
        }
        default:
            data = {'?'};
            break;
    }
}

// ---- bootloader_sim ----

bootloader_sim::bootloader_sim(const bootloader_config& config, bool paced)
    : bootloader_(memories_), engine_(&bootloader_), paced_(paced) {
    // The pty is raw at 115200 baud; if it or the wake pipe cannot be made, master_ is -1 and no
    // thread starts.
    bootloader_.set_config(config);
    char name[256] = {};
    termios raw{};
    cfmakeraw(&raw);
    raw.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&raw, B115200);
    cfsetospeed(&raw, B115200);
    if (::openpty(&master_, &slave_, name, &raw, nullptr) != 0 ||
        ::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        master_ = -1;
        return;
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    path_ = name;
    // The thread starts last, once the descriptors and path_ are set up.
    thread_ = std::thread([this] { run(); });
}

bootloader_sim::~bootloader_sim() {
    // The byte on the wake pipe ends ppoll at once, so the join does not wait for the 200 ms
    // timeout.
    stop_ = true;
    if (wake_[1] >= 0) {
        const uint8_t b = 1;
        (void)!::write(wake_[1], &b, 1);
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    for (int fd : {master_, slave_, wake_[0], wake_[1]}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

// The application is created only once; a later call reuses it and ignores the new slave, and each
// call re-arms the exit action so the bootloader's 'E' returns to it.
modbus_controller& bootloader_sim::run_application(std::shared_ptr<modbus_slave> slave) {
    if (!application_) {
        application_ = std::make_unique<modbus_controller>(*this, std::move(slave));
    }
    modbus_controller* app = application_.get();
    bootloader_.on_exit([this, app] { use_engine(app); });
    use_engine(app);
    return *app;
}

// The speed is whatever the program last set on the slave side, or 0 when it cannot be read.
int bootloader_sim::line_baud() const {
    termios now{};
    if (slave_ < 0 || ::tcgetattr(slave_, &now) != 0) {
        return 0;
    }
    return baud_of(cfgetospeed(&now));
}

// A null engine selects the bootloader.
void bootloader_sim::use_engine(line_engine* engine) {
    engine_ = engine ? engine : &bootloader_;
}

line_engine* bootloader_sim::engine_in_force() const {
    return engine_;
}

bytes bootloader_sim::received() const {
    std::lock_guard<std::mutex> lock(received_mutex_);
    return received_;
}

void bootloader_sim::clear_received() {
    std::lock_guard<std::mutex> lock(received_mutex_);
    received_.clear();
}

// A full or interrupted pty is retried every 200 µs until every byte is written or stop_ is set.
bool bootloader_sim::write_all(const bytes& data) {
    size_t done = 0;
    while (done < data.size() && !stop_) {
        const ssize_t n = ::write(master_, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                ::usleep(200);
                continue;
            }
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return done == data.size();
}

// Bytes are taken in as they arrive and handed to the engine at once, each stamped with the time
// its last bit would have arrived on the line; answers are scheduled from those stamps and written
// when their last bit would have left. So the engine's state is always current, and only the
// writing waits for the wire.
void bootloader_sim::run() {
    struct timed_byte {
        sim_clock::time_point at;
        uint8_t byte;
        int baud;  // the line speed it is sent at
    };
    std::deque<timed_byte> tx;
    sim_clock::time_point rx_clock{};
    sim_clock::time_point tx_clock{};
    sim_clock::time_point busy_until{};
    while (!stop_) {
        // Without pending output ppoll waits at most 200 ms, so stop_ is seen even with no
        // traffic; otherwise it waits only until the first queued byte is due.
        timespec timeout{0, 200 * 1000 * 1000};
        if (!tx.empty()) {
            const auto wait = std::max(sim_clock::duration::zero(), tx.front().at - sim_clock::now());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
            timeout = {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        }
        pollfd fds[2] = {{master_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        ::ppoll(fds, 2, &timeout, nullptr);
        if (stop_) {
            break;
        }
        if (fds[0].revents & POLLIN) {
            uint8_t chunk[4096];
            const ssize_t n = ::read(master_, chunk, sizeof chunk);
            const auto now = sim_clock::now();
            if (n > 0) {
                {
                    std::lock_guard<std::mutex> lock(received_mutex_);
                    received_.insert(received_.end(), chunk, chunk + n);
                }
                const int port_baud = line_baud();
                for (ssize_t i = 0; i < n; ++i) {
                    // The engine is read for each byte, because a byte such as the last of the
                    // Modbus entry frame switches engines for the next byte of the same chunk.
                    line_engine* engine = engine_;
                    // A byte sent at a speed other than the engine's is dropped and never reaches
                    // the engine.
                    if (port_baud != 0 && port_baud != engine->line().baud) {
                        continue;
                    }
                    const auto per_char = paced_ ? char_time(engine->line()) : sim_clock::duration::zero();
                    // Bytes of one read are stamped one character apart: at 115200 8N1 two bytes
                    // get now + 86.8 µs and now + 173.6 µs.
                    rx_clock = std::max(rx_clock, now) + per_char;
                    line_engine::reply reply;
                    engine->receive(chunk[i], reply);
                    // An answer starts no earlier than the request's last bit plus the engine's
                    // busy time, such as the erase time.
                    busy_until = std::max(rx_clock, busy_until) + std::chrono::microseconds(reply.busy_us);
                    for (const uint8_t b : reply.data) {
                        // Answer bytes follow one another a character apart, after any bytes still
                        // queued.
                        tx_clock = std::max(tx_clock, busy_until) + per_char;
                        tx.push_back({tx_clock, b, engine->line().baud});
                    }
                }
            }
        } else if (fds[0].revents & (POLLHUP | POLLERR)) {
            // A short sleep keeps the loop from spinning while the master reports a hangup or an
            // error.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        bytes due;
        const auto now = sim_clock::now();
        const int port_baud = tx.empty() ? 0 : line_baud();
        while (!tx.empty() && tx.front().at <= now) {
            // A due byte made at a speed the port no longer has is dropped, not written.
            if (port_baud == 0 || port_baud == tx.front().baud) {
                due.push_back(tx.front().byte);
            }
            tx.pop_front();
        }
        if (!due.empty()) {
            write_all(due);
        }
    }
}

}  // namespace quillet_sim
