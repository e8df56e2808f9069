/*
 * Simulates Modbus slaves for link tests. modbus_slave builds answers from a register image and a
 * behaviour that can delay, silence, corrupt or redirect them, all under its own mutex.
 * sim_transport runs one service thread per transport, keeps the request record, and has a wake
 * pipe that breaks poll() when stopping plus an optional noise thread. serve_rtu cuts RTU bytes
 * into frames, by function-code length or by a pause, and write_answer paces the answer's bytes.
 * rtu_pty_bus serves a pty master, rtu_tcp_converter serves one accepted connection at a time, and
 * gsm_module connects out, sends its identification and answers MBAP-framed requests without
 * pacing.
 */
#include "sim/modbus_slave_sim.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "support/sockets.h"

namespace quillet_sim {
namespace {

// Writes big-endian, as Modbus registers and MBAP fields are sent: 0x1234 becomes 0x12 then 0x34.
void put16(bytes& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value & 0xFF));
}

// Reverse of put16; the caller must make sure two bytes exist at `at`.
uint16_t get16(const uint8_t* at) {
    return static_cast<uint16_t>(at[0] << 8 | at[1]);
}

// Loops over partial writes until every byte is out; returns false on any error other than
// EINTR/EAGAIN, leaving the rest unsent.
bool write_all(int fd, const uint8_t* data, size_t length) {
    while (length > 0) {
        // A program that has closed its end (after an answer timeout) must not end the test by SIGPIPE.
        ssize_t n = ::send(fd, data, length, MSG_NOSIGNAL);
        // A pty master is not a socket, so send() fails with ENOTSOCK and plain write() is used
        // instead.
        if (n < 0 && errno == ENOTSOCK) {
            n = ::write(fd, data, length);
        }
        if (n < 0) {
            // The pty master is non-blocking, so a full buffer gives EAGAIN; it is retried after a
            // short sleep instead of failing.
            if (errno == EINTR || errno == EAGAIN) {
                ::usleep(100);
                continue;
            }
            return false;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// Zero or negative durations return at once, so a default behaviour adds no sleep.
void sleep_ms(int ms) {
    if (ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

// Length of the complete RTU request at the start of `buf`, 0 when more bytes are needed, -1 when
// the function code gives no length (the frame then ends at a pause).
int rtu_request_length(const bytes& buf) {
    // The address and function code are needed before any length can be known.
    if (buf.size() < 2) {
        return 0;
    }
    switch (buf[1]) {
        case 3:
            // Function 3: address, function, start (2), count (2), CRC (2) make 8 bytes.
            return buf.size() >= 8 ? 8 : 0;
        case 16:
            // Function 16 carries its byte count at index 6, so 7 bytes must be in before the
            // length is known.
            if (buf.size() < 7) {
                return 0;
            }
            // 7 header bytes, the data, then 2 CRC bytes: writing two registers has byte count 4
            // and gives 13 bytes.
            return buf.size() >= 9u + buf[6] ? 9 + buf[6] : 0;
        default:
            return -1;
    }
}

// Once bytes are pending, serve_rtu polls with this timeout; a silence this long ends a frame of
// unknown length or discards the leftovers.
constexpr int frame_gap_ms = 20;

}  // namespace

// The Modbus RTU CRC: start at 0xFFFF, and for each bit shift right, xoring 0xA001 whenever the
// bit shifted out was 1.
uint16_t rtu_crc(const uint8_t* data, size_t length) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            const bool lsb = crc & 1;
            crc >>= 1;
            if (lsb) {
                crc ^= 0xA001;
            }
        }
    }
    return crc;
}

// The CRC is appended low byte first; serve_rtu reads it back as buf[n-2] | buf[n-1] << 8 to
// match.
bytes with_crc(bytes frame) {
    const uint16_t crc = rtu_crc(frame.data(), frame.size());
    frame.push_back(static_cast<uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    return frame;
}

// The bytes wrap modulo 256. Seed 1 starts with 0x14, 0x31 (17+3, then 17+29+3). Because 17 is
// odd, distinct seeds give distinct first bytes.
bytes gsm_id(uint8_t seed) {
    bytes id;
    for (int i = 0; i < 11; ++i) {
        id.push_back(static_cast<uint8_t>(seed * 17 + i * 29 + 3));
    }
    return id;
}

// part holds a blank, two digits and the terminator; {0x01, 0xAB} gives "01 AB", and empty input
// gives "".
std::string hex_groups(const bytes& data) {
    std::string text;
    char part[4];
    for (size_t i = 0; i < data.size(); ++i) {
        std::snprintf(part, sizeof part, i ? " %02X" : "%02X", data[i]);
        text += part;
    }
    return text;
}

// ---- modbus_slave ----

modbus_slave::modbus_slave(uint8_t unit_id, size_t register_count)
    : unit_id_(unit_id), registers_(register_count, 0) {}

// Writes outside the image are ignored.
void modbus_slave::set_register(uint16_t address, uint16_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (address < registers_.size()) {
        registers_[address] = value;
    }
}

// Reads outside the image return 0.
uint16_t modbus_slave::get_register(uint16_t address) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return address < registers_.size() ? registers_[address] : 0;
}

void modbus_slave::set_behaviour(const behaviour& b) {
    std::lock_guard<std::mutex> lock(mutex_);
    behaviour_ = b;
}

modbus_slave::behaviour modbus_slave::get_behaviour() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return behaviour_;
}

void modbus_slave::set_override(override_fn fn) {
    std::lock_guard<std::mutex> lock(mutex_);
    override_ = std::move(fn);
}

// The lock covers the whole answer, so registers and behaviour come from one consistent state. A
// forced exception takes precedence over every function code.
bytes modbus_slave::answer(const bytes& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (behaviour_.silent || request.size() < 2) {
        return {};
    }
    const uint8_t fc = request[1];
    auto exception = [&](uint8_t code) { return bytes{request[0], static_cast<uint8_t>(fc | 0x80), code}; };
    if (behaviour_.exception != 0) {
        return exception(behaviour_.exception);
    }
    // The CRC or MBAP header is already stripped, so 6 bytes carry the start and count.
    if (fc == 3 && request.size() >= 6) {
        const uint16_t start = get16(&request[2]);
        const uint16_t count = get16(&request[4]);
        // The sum is computed in int and cannot wrap: start 1000 and count 30 over 1024 registers
        // gives 1030 and exception 2. The limit of 125 keeps 2*count within the one-byte count
        // field.
        if (count == 0 || count > 125 || start + count > registers_.size()) {
            return exception(2);
        }
        // The delta is added to the count field only and wraps as uint8_t: count 2 with delta 1
        // announces 5 bytes but carries 4.
        bytes out{request[0], 3, static_cast<uint8_t>(2 * count + behaviour_.byte_count_delta)};
        for (uint16_t k = 0; k < count; ++k) {
            put16(out, registers_[start + k]);
        }
        return out;
    }
    if (fc == 16 && request.size() >= 7) {
        const uint16_t start = get16(&request[2]);
        const uint16_t count = get16(&request[4]);
        // The announced byte count must match the register count, and the payload must really be
        // present.
        if (count == 0 || request[6] != 2 * count || request.size() < 7u + 2 * count ||
            start + count > registers_.size()) {
            return exception(2);
        }
        for (uint16_t k = 0; k < count; ++k) {
            registers_[start + k] = get16(&request[7 + 2 * k]);
        }
        // A write answer echoes the start and count, not the data.
        bytes out{request[0], 16};
        put16(out, start);
        put16(out, count);
        return out;
    }
    // Unknown function codes, and a function 3 request shorter than 6 bytes, get exception 1.
    return exception(1);
}

// The override and behaviour are copied under the lock, but the override runs without it. An
// override may therefore call set_register or get_behaviour; the non-recursive mutex would
// deadlock otherwise. b is filled in either way, so callers use the same snapshot.
bool modbus_slave::overridden(const bytes& request, bytes& wire, behaviour& b) {
    override_fn fn;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        fn = override_;
        b = behaviour_;
    }
    if (fn && fn(request, wire)) {
        sleep_ms(b.delay_ms);
        return true;
    }
    return false;
}

// Wire bytes from an override go out unchanged: answer_as and bad_crc are not applied to them.
bytes modbus_slave::rtu_wire_answer(const bytes& request) {
    behaviour b;
    bytes wire;
    if (overridden(request, wire, b)) {
        return wire;
    }
    bytes out = answer(request);
    if (out.empty()) {
        return out;
    }
    sleep_ms(b.delay_ms);
    if (b.answer_as >= 0) {
        // The address is replaced before the CRC is computed, so the CRC stays valid for the wrong
        // address.
        out[0] = static_cast<uint8_t>(b.answer_as);
    }
    out = with_crc(out);
    if (b.bad_crc) {
        // Spoils the CRC's high byte, the last on the wire.
        out.back() ^= 0x5A;
    }
    return out;
}

// Byte 6 onward is the unit id and PDU; serve_tcp hands in only frames of at least 8 bytes.
// Neither bad_crc nor the pause settings are applied here.
bytes modbus_slave::tcp_wire_answer(const bytes& mbap_request) {
    const bytes pdu(mbap_request.begin() + 6, mbap_request.end());
    behaviour b;
    bytes wire;
    if (overridden(pdu, wire, b)) {
        return wire;
    }
    bytes out = answer(pdu);
    if (out.empty()) {
        return out;
    }
    sleep_ms(b.delay_ms);
    if (b.answer_as >= 0) {
        out[0] = static_cast<uint8_t>(b.answer_as);
    }
    // The transaction id is echoed and the protocol id is 0. The length counts the unit id and
    // PDU: two registers read give unit, 3, 4 and four data bytes, so 7.
    bytes frame{mbap_request[0], mbap_request[1], 0, 0};
    put16(frame, static_cast<uint16_t>(out.size()));
    frame.insert(frame.end(), out.begin(), out.end());
    return frame;
}

// ---- sim_transport ----

sim_transport::sim_transport(slave_list slaves) : slaves_(std::move(slaves)) {
    // Without the pipe, the wake fds stay -1, which poll() ignores; stopping then waits out the
    // poll timeout instead.
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        wake_[0] = wake_[1] = -1;
    }
}

// Derived destructors have already called stop_thread; joining again is skipped because the
// threads are no longer joinable.
sim_transport::~sim_transport() {
    stop_thread();
    for (int fd : wake_) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

// Derived constructors call this once their descriptors are ready, since the body uses them at
// once.
void sim_transport::start(std::function<void()> body) {
    thread_ = std::thread(std::move(body));
}

// Any running noise thread is joined first, so at most one exists; a period of 0 or less only
// stops it. The quiet measurement restarts from now.
void sim_transport::set_noise(int period_ms, uint8_t byte) {
    noise_stop_ = true;
    if (noise_.joinable()) {
        noise_.join();
    }
    noise_stop_ = false;
    if (period_ms <= 0) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(noise_mutex_);
        noise_sent_ = std::chrono::steady_clock::now();
        longest_quiet_ = {};
    }
    noise_ = std::thread([this, period_ms, byte] {
        using clock = std::chrono::steady_clock;
        const auto period = std::chrono::milliseconds(period_ms);
        auto next = clock::now() + period;
        while (!noise_stop_ && !stop_) {
            std::this_thread::sleep_until(next);
            if (noise_stop_ || stop_) {
                break;
            }
            send_raw({byte});
            const auto now = clock::now();
            {
                std::lock_guard<std::mutex> lock(noise_mutex_);
                longest_quiet_ = std::max(longest_quiet_, now - noise_sent_);
                noise_sent_ = now;
            }
            // A late wake-up sends one byte, not a burst that catches up.
            next = std::max(next + period, now);
        }
    });
}

// Includes the quiet still running since the last byte. With bytes at 0, 10 and 45 ms and a call
// at 50 ms, the result is max(35, 5) = 35. Only the maximum is reset.
int sim_transport::take_longest_quiet_ms() {
    std::lock_guard<std::mutex> lock(noise_mutex_);
    const auto now = std::chrono::steady_clock::now();
    const auto longest = std::max(longest_quiet_, now - noise_sent_);
    longest_quiet_ = {};
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(longest).count());
}

// Stored as a raw tick count so it fits an atomic; before any answer it reads as the clock's
// epoch.
std::chrono::steady_clock::time_point sim_transport::answer_started() const {
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(answer_started_.load()));
}

// Noise stops first because its thread writes through the derived class's descriptors. The byte in
// the wake pipe is never read, so every later poll returns at once and sees stop_.
void sim_transport::stop_thread() {
    noise_stop_ = true;
    if (noise_.joinable()) {
        noise_.join();
    }
    stop_ = true;
    if (wake_[1] >= 0) {
        const uint8_t b = 1;
        (void)!::write(wake_[1], &b, 1);
    }
    if (thread_.joinable()) {
        thread_.join();
    }
}

// Returns a copy, so callers can inspect it while the thread keeps recording.
std::vector<bytes> sim_transport::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

size_t sim_transport::request_count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_.size();
}

void sim_transport::clear_requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
}

void sim_transport::record(const bytes& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
}

// With duplicate unit ids the first wins; a null result means the request is recorded but left
// unanswered.
std::shared_ptr<modbus_slave> sim_transport::find(uint8_t unit) const {
    for (const auto& slave : slaves_) {
        if (slave->unit_id() == unit) {
            return slave;
        }
    }
    return nullptr;
}

// False on timeout, wake-up, error or stop. POLLHUP and POLLERR count as readable, so the
// following read reports the close or error.
bool sim_transport::wait_readable(int fd, int timeout_ms) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    const int n = ::poll(fds, 2, timeout_ms);
    return n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) && !stop_;
}

bool sim_transport::serve_rtu(int fd) {
    bytes buf;
    while (!stop_) {
        // Idle waits last 200 ms so stop_ is rechecked; with bytes pending, the 20 ms frame pause
        // decides.
        if (!wait_readable(fd, buf.empty() ? 200 : frame_gap_ms)) {
            if (stop_) {
                return true;
            }
            if (!buf.empty()) {
                // A pause ends a frame whose length its function code does not give; anything
                // else still pending is noise.
                if (rtu_request_length(buf) == -1 && buf.size() >= 4 &&
                    rtu_crc(buf.data(), buf.size() - 2) == (buf[buf.size() - 2] | buf[buf.size() - 1] << 8)) {
                    bytes request(buf.begin(), buf.end() - 2);
                    record(request);
                    on_rtu_request();
                    if (auto slave = find(request[0])) {
                        const bytes wire = slave->rtu_wire_answer(request);
                        write_answer(fd, wire, buf.size(), slave->get_behaviour());
                    }
                }
                // Everything still pending is dropped, including an incomplete function 3 or 16
                // frame.
                buf.clear();
            }
            continue;
        }
        uint8_t chunk[512];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        // End of file means the TCP peer closed; the converter then closes and accepts the next
        // connection.
        if (n == 0) {
            return false;
        }
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                continue;
            }
            if (errno == EIO) {  // pty: no one holds the other side open
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            return false;
        }
        buf.insert(buf.end(), chunk, chunk + n);
        // One read can hold several frames; they are answered in order.
        for (;;) {
            const int length = rtu_request_length(buf);
            // 0 waits for more bytes; -1 waits for the pause.
            if (length <= 0) {
                break;
            }
            const bytes frame(buf.begin(), buf.begin() + length);
            buf.erase(buf.begin(), buf.begin() + length);
            // After a CRC mismatch, the bytes behind it are dropped too, even a good frame that
            // follows.
            if (rtu_crc(frame.data(), frame.size() - 2) != (frame[length - 2] | frame[length - 1] << 8)) {
                buf.clear();  // a broken frame: resynchronise at the next pause
                break;
            }
            const bytes request(frame.begin(), frame.end() - 2);
            record(request);
            on_rtu_request();
            if (auto slave = find(request[0])) {
                const bytes wire = slave->rtu_wire_answer(request);
                write_answer(fd, wire, frame.size(), slave->get_behaviour());
            }
        }
    }
    return true;
}

// Computes when each byte is due and writes every byte already due in one write, sleeping until
// the next otherwise. A byte time of 0 sends everything at once, apart from a pause.
void sim_transport::write_answer(int fd, const bytes& wire, size_t request_length,
                                 const modbus_slave::behaviour& b) {
    using clock = std::chrono::steady_clock;
    const auto byte_time = std::chrono::microseconds(byte_time_us_.load());
    // gap_after of 0 or less becomes the answer's size, so no byte reaches it and there is no
    // pause.
    const size_t gap_after = b.gap_after > 0 ? static_cast<size_t>(b.gap_after) : wire.size();
    const auto gap = std::chrono::milliseconds(b.gap_ms);
    // The request arrived here at once; on the line its last byte leaves after its own bytes' time,
    // and a slave answers after the 3.5-character pause that ends a frame.
    auto start = clock::now() + byte_time * static_cast<int>(request_length) + byte_time * 7 / 2;
    // Byte i has left the line once its 11 bits are out.
    auto sent_by = [&](size_t i) {
        // Byte 0 is due at start + 572 µs; with gap_after 5, byte 5 is due at start + 6*572 µs +
        // gap.
        return start + byte_time * static_cast<int>(i + 1) + (i >= gap_after ? gap : clock::duration::zero());
    };
    // answering_ stays true until the loop ends, whether the answer completed, a write failed or
    // the transport stopped.
    answering_ = true;
    size_t sent = 0;
    while (sent < wire.size() && !stop_) {
        size_t ready = sent;
        const auto now = clock::now();
        // A first byte that leaves late (a loaded machine) is an answer that began late: the rest keeps
        // the line's pace behind it instead of following in one burst. Later delays are caught up, so an
        // answer never takes longer on the wire than its bytes and pauses.
        if (sent == 0 && now - sent_by(0) > byte_time) {
            start += now - sent_by(0);
        }
        while (ready < wire.size() && sent_by(ready) <= now) {
            ++ready;
        }
        if (ready > sent) {
            if (sent == 0) {
                // Stamped just before the first write, after any shift of start for a late first
                // byte.
                answer_started_ = clock::now().time_since_epoch().count();
            }
            // A failed write, such as a closed peer, ends the answer with the rest unsent.
            if (!write_all(fd, wire.data() + sent, ready - sent)) {
                break;
            }
            sent = ready;
            // A pause is the slave's own silence after the byte before it, counted from when that byte
            // really left: a late byte does not shorten the pause behind it.
            if (sent == gap_after && sent < wire.size() && now - sent_by(sent - 1) > byte_time) {
                start += now - sent_by(sent - 1);
            }
        } else {
            std::this_thread::sleep_until(sent_by(sent));
        }
    }
    answering_ = false;
}

// ---- rtu_pty_bus ----

rtu_pty_bus::rtu_pty_bus(slave_list slaves) : sim_transport(std::move(slaves)) {
    // The pty is created in raw mode at 19200 baud with CLOCAL and CREAD. On failure both fds stay
    // -1, no thread starts and slave_path() is empty.
    char name[256] = {};
    termios raw{};
    cfmakeraw(&raw);
    raw.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&raw, B19200);
    cfsetospeed(&raw, B19200);
    if (::openpty(&master_, &slave_, name, &raw, nullptr) != 0) {
        master_ = slave_ = -1;
        return;
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    path_ = name;
    // Started only after path_ is set and the master is non-blocking; write_all relies on the
    // EAGAIN retry.
    start([this] { serve_rtu(master_); });
}

// The thread reads master_, so it is joined before either fd closes.
rtu_pty_bus::~rtu_pty_bus() {
    stop_thread();
    if (master_ >= 0) {
        ::close(master_);
    }
    if (slave_ >= 0) {
        ::close(slave_);
    }
}

void rtu_pty_bus::send_raw(const bytes& data) {
    write_all(master_, data.data(), data.size());
}

void rtu_pty_bus::on_rtu_request() {
    // The master side reads the settings of the side the program holds.
    termios now{};
    // Runs on the service thread for each request, before the answer, so each entry matches one
    // request in order.
    if (::tcgetattr(master_, &now) == 0) {
        std::lock_guard<std::mutex> lock(settings_mutex_);
        settings_.push_back(now);
    }
}

std::vector<termios> rtu_pty_bus::line_settings() const {
    std::lock_guard<std::mutex> lock(settings_mutex_);
    return settings_;
}

// ---- rtu_tcp_converter ----

rtu_tcp_converter::rtu_tcp_converter(slave_list slaves, int port) : sim_transport(std::move(slaves)) {
    // Only loopback is bound; SO_REUSEADDR lets a fixed port be bound again soon after a previous
    // test. Any failure leaves listen_fd_ at -1 and no thread.
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_fd_, 4) != 0) {
        ::close(listen_fd_);
        listen_fd_ = -1;
        return;
    }
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    // Port 0 lets the kernel choose; getsockname reads back the port actually bound.
    port_ = ntohs(addr.sin_port);
    // Serves one connection at a time; further connects wait in the backlog of 4 until serve_rtu
    // returns.
    start([this] {
        while (!stop_) {
            if (!wait_readable(listen_fd_, 200)) {
                continue;
            }
            const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                continue;
            }
            // Small paced writes leave at once instead of being held and merged by Nagle's
            // algorithm.
            int nodelay = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &nodelay, sizeof nodelay);
            ++connections_;
            {
                std::lock_guard<std::mutex> lock(client_mutex_);
                client_fd_ = fd;
            }
            serve_rtu(fd);
            // Closed under the lock: noise sent meanwhile never goes to a descriptor that the number
            // has been given to again.
            std::lock_guard<std::mutex> lock(client_mutex_);
            client_fd_ = -1;
            ::close(fd);
        }
    });
}

rtu_tcp_converter::~rtu_tcp_converter() {
    stop_thread();
    if (listen_fd_ >= 0) {
        ::close(listen_fd_);
    }
}

// Noise goes only to the connection being served and is dropped between connections.
void rtu_tcp_converter::send_raw(const bytes& data) {
    std::lock_guard<std::mutex> lock(client_mutex_);
    if (client_fd_ >= 0) {
        write_all(client_fd_, data.data(), data.size());
    }
}

// ---- gsm_module ----

gsm_module::gsm_module(slave_list slaves, int port, bytes id, int split_at)
    : sim_transport(std::move(slaves)) {
    // byte_time_us() reports 0; serve_tcp answers through send_raw, never write_answer.
    set_byte_time_us(0);
    const int fd = quillet_test::connect_loopback(port, true);
    // On failure fd_ stays -1, no thread starts and connected() is false.
    if (fd < 0) {
        return;
    }
    fd_ = fd;
    // The 100 ms pause makes the two pieces likely to arrive in separate reads at the listener.
    if (split_at > 0 && split_at < static_cast<int>(id.size())) {
        write_all(fd, id.data(), static_cast<size_t>(split_at));
        sleep_ms(100);
        write_all(fd, id.data() + split_at, id.size() - static_cast<size_t>(split_at));
    } else {
        write_all(fd, id.data(), id.size());
    }
    start([this] { serve_tcp(); });
}

gsm_module::~gsm_module() {
    stop_thread();
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// The thread stops before the fd closes, so serve_tcp never reads a closed descriptor. send_raw
// does nothing afterwards, and peer_closed() stays false.
void gsm_module::disconnect() {
    stop_thread();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

// The lock keeps noise or heartbeat bytes from interleaving with an answer written on the service
// thread.
void gsm_module::send_raw(const bytes& data) {
    std::lock_guard<std::mutex> lock(write_mutex_);
    if (fd_ >= 0) {
        write_all(fd_, data.data(), data.size());
    }
}

// On end of file or a read error, closed_ is set, connected() turns false and the thread ends.
bool gsm_module::serve_tcp() {
    const int fd = fd_;
    bytes buf;
    while (!stop_) {
        if (!wait_readable(fd, 200)) {
            continue;
        }
        uint8_t chunk[512];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                continue;
            }
            closed_ = true;
            return false;
        }
        buf.insert(buf.end(), chunk, chunk + n);
        while (buf.size() >= 6) {
            // The MBAP length counts the bytes after the first six: a read request's unit,
            // function and 4 bytes give 6, so a 12-byte frame.
            const size_t length = 6u + get16(&buf[4]);
            if (buf.size() < length) {
                break;
            }
            const bytes request(buf.begin(), buf.begin() + static_cast<long>(length));
            buf.erase(buf.begin(), buf.begin() + static_cast<long>(length));
            // A frame without at least a unit id and function is consumed without being recorded
            // or answered.
            if (length < 8) {
                continue;
            }
            record(bytes(request.begin() + 6, request.end()));
            // An unknown unit id gets no answer; a silent slave's empty answer writes nothing.
            if (auto slave = find(request[6])) {
                const bytes wire = slave->tcp_wire_answer(request);
                send_raw(wire);
            }
        }
    }
    return true;
}

}  // namespace quillet_sim
