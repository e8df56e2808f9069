#include "gui_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/textctrl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/ports.h"

namespace gui_test {

std::string ini_file::text() const {
    std::ostringstream out;
    out << "[SERVER]\nPORT=" << server_port << "\n[COMMUNICATION]\nINTERVALL=" << interval
        << "\n[DEVICES]\nDEVICE_COUNT="
        << (device_count.empty() ? std::to_string(devices.size()) : device_count) << "\n";
    if (!mysql.empty()) {
        out << "[MYSQL]\n" << mysql;
    }
    for (size_t n = 0; n < devices.size(); ++n) {
        const ini_device& d = devices[n];
        out << "[DEVICE" << n << "]\nNAME=" << d.name << "\nTYPE=" << d.type
            << "\nINTERFACE=" << d.interface_kind << "\nCOM=" << d.com_port << "\nBUS_ID=" << d.bus_id
            << "\nTCP_ID=" << d.tcp_id << "\nDEST_IP_ADRESS=" << d.dest_ip << "\nGATEWAY=" << d.gateway
            << "\nDEST_PORT=" << d.dest_port << "\nSEND_DATA_TO_ORVEX_SERVER=" << (d.send_to_server ? 1 : 0)
            << "\n";
    }
    return out.str();
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_file(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

bool file_exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

int file_mode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

// ---- raw_module ----

raw_module::raw_module(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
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
    size_t done = 0;
    while (fd_ >= 0 && done < data.size()) {
        const ssize_t n = ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        done += static_cast<size_t>(n);
    }
}

void raw_module::pull() {
    uint8_t chunk[512];
    for (;;) {
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n > 0) {
            in_.insert(in_.end(), chunk, chunk + n);
            continue;
        }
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
            const size_t length = 6u + (in_[4] << 8 | in_[5]);
            if (in_.size() < length) {
                return false;
            }
            request.assign(in_.begin(), in_.begin() + static_cast<long>(length));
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
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    fd_ = fd;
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

void threaded_module::write_all(const quillet_sim::bytes& data) {
    std::lock_guard<std::mutex> lock(write_mutex_);
    size_t done = 0;
    while (fd_ >= 0 && done < data.size()) {
        const ssize_t n = ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        done += static_cast<size_t>(n);
    }
}

void threaded_module::send(const quillet_sim::bytes& data) {
    write_all(data);
}

void threaded_module::run() {
    quillet_sim::bytes in;
    while (!stop_) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, 200) <= 0 || stop_ || !(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            continue;
        }
        uint8_t chunk[512];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) {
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
            if (muted_ || length < 8) {
                continue;
            }
            for (const auto& slave : slaves_) {
                if (slave->unit_id() != request[6]) {
                    continue;
                }
                const quillet_sim::bytes answer = slave->tcp_wire_answer(request);
                const std::vector<quillet_sim::bytes> pieces =
                    cut_ ? cut_(answer, answers_) : std::vector<quillet_sim::bytes>{answer};
                for (size_t i = 0; i < pieces.size(); ++i) {
                    if (i > 0) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(60));
                    }
                    write_all(pieces[i]);
                }
                ++answers_;
            }
        }
    }
}

// ---- FrameTest ----

void FrameTest::SetUp() {
    char templ[] = "/tmp/quillet-gui.XXXXXX";
    const char* made = ::mkdtemp(templ);
    ASSERT_NE(made, nullptr);
    data_root = made;
    ::setenv("XDG_DATA_HOME", data_root.c_str(), 1);
    gsm_port = quillet_test::free_port_block(1);
    base_port = quillet_test::free_port_block(40);
    ASSERT_GT(gsm_port, 0);
    ASSERT_GT(base_port, 0);
    ::setenv("QUILLET_TEST_FIRST_DEVICE_PORT", std::to_string(base_port).c_str(), 1);
}

void FrameTest::TearDown() {
    stop();
    std::error_code ignored;
    std::filesystem::remove_all(data_root, ignored);
}

void FrameTest::write_ini(const ini_file& ini) {
    std::filesystem::create_directories(data_path());
    write_file(ini_path(), ini.text());
}

void FrameTest::start(bool wait_startup) {
    frame = new tarnwellFrame(nullptr, -1);
    // The first port is read once per process; a later test in the same process starts afresh.
    g_next_remote_port = base_port;
    frame->Show();
    if (wait_startup) {
        ASSERT_TRUE(quillet_test::wait_until([&] { return frame->startup_done; }, 20000));
    }
}

void FrameTest::stop() {
    if (!frame) {
        return;
    }
    delete frame;
    frame = nullptr;
    quillet_test::run_events_for(20);
}

std::string FrameTest::log() const {
    return std::string(frame->communication_log->GetValue().utf8_str());
}

size_t FrameTest::log_count(const std::string& text) const {
    const std::string all = log();
    size_t n = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) {
        ++n;
    }
    return n;
}

void FrameTest::menu(long id) {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(frame);
    frame->ProcessWindowEvent(event);
}

device* FrameTest::find_device(const std::string& name) const {
    for (const auto& dev : g_device_list) {
        if (dev->get_name() == wxString::FromUTF8(name.c_str())) {
            return dev.get();
        }
    }
    return nullptr;
}

void FrameTest::select(device* dev) {
    frame->device_tree->SelectItem(dev->get_tree_item());
}

std::vector<std::string> FrameTest::device_names() const {
    std::vector<std::string> names;
    for (const auto& dev : g_device_list) {
        names.push_back(std::string(dev->get_name().utf8_str()));
    }
    return names;
}

}  // namespace gui_test
