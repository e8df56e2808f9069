/*
 * Provides the GUI tests' file checks and two fake GSM modules that connect over loopback to the
 * window's listening server. raw_module is non-blocking and driven by the test: pull drains the
 * socket into in_, read_request cuts one Modbus TCP frame from it, and wait_closed watches for end
 * of stream. threaded_module sends its id, then runs a thread that polls its socket and a wake
 * pipe, records each request under mutex_ and, unless muted, sends the matching slaves' answers,
 * whole or in pieces. Its close sets stop_, writes to the pipe, joins the thread and only then
 * closes the socket.
 */
#include "gui_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "support/sockets.h"

namespace gui_test {
namespace {

// Sends until all is gone or the connection fails.
void send_all(int fd, const quillet_sim::bytes& data) {
    size_t done = 0;
    while (fd >= 0 && done < data.size()) {
        // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising
        // SIGPIPE.
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        // An error or a zero-byte send ends the loop silently, and the unsent rest is dropped.
        if (n <= 0) {
            return;
        }
        done += static_cast<size_t>(n);
    }
}

}  // namespace

bool file_exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

int file_mode(const std::string& path) {
    struct stat st {};
    // Masking with 0777 keeps only the permission bits, so a regular file with st_mode 0100644
    // gives 0644.
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

// ---- raw_module ----

raw_module::raw_module(int port) {
    const int fd = quillet_test::connect_loopback(port, true);
    if (fd < 0) {
        return;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    fd_ = fd;
}

raw_module::~raw_module() {
    close();
}

void raw_module::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void raw_module::send(const quillet_sim::bytes& data) {
    send_all(fd_, data);
}

void raw_module::pull() {
    uint8_t chunk[512];
    for (;;) {
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n > 0) {
            in_.insert(in_.end(), chunk, chunk + n);
            continue;
        }
        // A return of 0 means end of stream, while a negative return (nothing to read yet) leaves
        // peer_closed_ unchanged.
        if (n == 0) {
            peer_closed_ = true;
        }
        return;
    }
}

bool raw_module::read_request(quillet_sim::bytes& request, int timeout_ms) {
    return quillet_test::wait_until(
        [&] {
            pull();
            if (in_.size() < 6) {
                return false;
            }
            // The frame length is the 6-byte MBAP prefix plus the big-endian length field in bytes
            // 4 and 5. For example, field 00 06 gives a 12-byte request.
            const size_t length = 6u + (in_[4] << 8 | in_[5]);
            if (in_.size() < length) {
                return false;
            }
            request.assign(in_.begin(), in_.begin() + static_cast<long>(length));
            // Bytes past this frame stay in in_ for the next call.
            in_.erase(in_.begin(), in_.begin() + static_cast<long>(length));
            return true;
        },
        timeout_ms);
}

bool raw_module::wait_closed(int timeout_ms) {
    return quillet_test::wait_until(
        [&] {
            pull();
            return peer_closed_;
        },
        timeout_ms);
}

// ---- threaded_module ----

threaded_module::threaded_module(int port, const quillet_sim::bytes& id, quillet_sim::slave_list slaves,
                                 cutter cut)
    : slaves_(std::move(slaves)), cut_(std::move(cut)) {
    // If the pipe fails, fd_ stays -1, connected() reports false and no thread starts.
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    const int fd = quillet_test::connect_loopback(port, true);
    if (fd < 0) {
        return;
    }
    fd_ = fd;
    // The id goes out before the thread starts, so it precedes any answer.
    write_all(id);
    thread_ = std::thread([this] { run(); });
}

threaded_module::~threaded_module() {
    close();
    for (int fd : wake_) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void threaded_module::close() {
    // stop_ is set before the wake byte, so the thread finds it set as soon as poll returns.
    stop_ = true;
    if (wake_[1] >= 0) {
        const char byte = 1;
        (void)!::write(wake_[1], &byte, 1);
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

std::vector<quillet_sim::bytes> threaded_module::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::vector<std::vector<std::chrono::steady_clock::time_point>> threaded_module::piece_times() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return piece_times_;
}

void threaded_module::write_all(const quillet_sim::bytes& data) {
    std::lock_guard<std::mutex> lock(write_mutex_);
    send_all(fd_, data);
}

void threaded_module::send(const quillet_sim::bytes& data) {
    write_all(data);
}

void threaded_module::run() {
    quillet_sim::bytes in;
    while (!stop_) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // The 200 ms poll timeout lets stop_ be checked again even when no wake byte arrives.
        if (::poll(fds, 2, 200) <= 0 || stop_ || !(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            continue;
        }
        uint8_t chunk[512];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) {
            // A read error or end of stream ends the thread for good.
            peer_closed_ = true;
            return;
        }
        in.insert(in.end(), chunk, chunk + n);
        while (in.size() >= 6 && in.size() >= 6u + (in[4] << 8 | in[5])) {
            const size_t length = 6u + (in[4] << 8 | in[5]);
            const quillet_sim::bytes request(in.begin(), in.begin() + static_cast<long>(length));
            in.erase(in.begin(), in.begin() + static_cast<long>(length));
            {
                std::lock_guard<std::mutex> lock(mutex_);
                requests_.push_back(request);
            }
            // A muted module, or a request shorter than 8 bytes, still has the request recorded
            // but gets no answer.
            if (muted_ || length < 8) {
                continue;
            }
            for (const auto& slave : slaves_) {
                // Every slave whose unit id matches byte 6 answers, so two slaves with one id
                // would each send an answer.
                if (slave->unit_id() != request[6]) {
                    continue;
                }
                const quillet_sim::bytes answer = slave->tcp_wire_answer(request);
                const std::vector<quillet_sim::bytes> pieces =
                    cut_ ? cut_(answer, answers_) : std::vector<quillet_sim::bytes>{answer};
                std::vector<std::chrono::steady_clock::time_point> times;
                for (size_t i = 0; i < pieces.size(); ++i) {
                    if (i > 0) {
                        // The pause comes only between pieces, and each time stamp is taken right
                        // after its piece is written.
                        std::this_thread::sleep_for(std::chrono::milliseconds(piece_pause_ms_));
                    }
                    write_all(pieces[i]);
                    times.push_back(std::chrono::steady_clock::now());
                }
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    piece_times_.push_back(times);
                }
                // The counter rises only after this answer's time stamps are stored.
                ++answers_;
            }
        }
    }
}

// ---- FrameTest ----

void FrameTest::start(bool wait_startup) {
    open_frame();
    if (wait_startup) {
        ASSERT_TRUE(quillet_test::wait_until([&] { return frame->startup_done; }, 20000));
    }
}

bool FrameTest::devices_idle() {
    for (const auto& dev : g_device_list) {
        if (dev->is_busy()) {
            return false;
        }
    }
    return true;
}

std::vector<std::string> FrameTest::device_names() const {
    std::vector<std::string> names;
    for (const auto& dev : g_device_list) {
        names.push_back(std::string(dev->get_name().utf8_str()));
    }
    return names;
}

}  // namespace gui_test
