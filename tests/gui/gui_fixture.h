// The main window tests' fixture, on the shared one of tests/support, and GSM modules the tests play
// against the window's listening server.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "sim/modbus_slave_sim.h"
#include "support/expect_modal.h"
#include "support/files.h"
#include "support/main_window_test.h"
#include "support/wx_test.h"

namespace gui_test {

using quillet_test::ExpectModalDo;
using quillet_test::ini_device;
using quillet_test::ini_file;
using quillet_test::read_file;
using quillet_test::write_file;

bool file_exists(const std::string& path);
// Permission bits of a file or folder, -1 when it does not exist.
int file_mode(const std::string& path);

// A GSM module played by the test itself over a plain socket, so it can send exactly what a case
// needs (pieces, heartbeats, garbage) and read the program's requests.
class raw_module {
  public:
    explicit raw_module(int port);
    ~raw_module();
    bool connected() const { return fd_ >= 0; }
    void send(const quillet_sim::bytes& data);
    // Waits (running the event loop) for one complete Modbus TCP request from the program.
    bool read_request(quillet_sim::bytes& request, int timeout_ms = 5000);
    // Waits (running the event loop) until the program has closed the connection.
    bool wait_closed(int timeout_ms = 5000);
    void close();

  private:
    void pull();
    int fd_ = -1;
    bool peer_closed_ = false;
    quillet_sim::bytes in_;
};

// A GSM module on a thread of its own (the window may wait for an answer inside one of its handlers):
// it identifies itself, answers the program's requests for its slaves, and can cut each answer into
// pieces sent with a pause between them.
class threaded_module {
  public:
    // Cuts the n-th answer into the pieces to send; whole when not set.
    using cutter = std::function<std::vector<quillet_sim::bytes>(const quillet_sim::bytes& answer, int n)>;

    threaded_module(int port, const quillet_sim::bytes& id, quillet_sim::slave_list slaves, cutter cut = {});
    ~threaded_module();
    bool connected() const { return fd_ >= 0; }
    bool peer_closed() const { return peer_closed_; }
    int answers() const { return answers_; }
    // Requests seen so far (with their MBAP header).
    std::vector<quillet_sim::bytes> requests() const;
    // Raw bytes to the program, outside any exchange.
    void send(const quillet_sim::bytes& data);
    // Stops answering from now on (requests are still recorded), and answers again.
    void mute() { muted_ = true; }
    void unmute() { muted_ = false; }
    // The pause between the pieces of an answer (60 ms unless set).
    void set_piece_pause_ms(int ms) { piece_pause_ms_ = ms; }
    // When each piece of each answer went out, answer by answer.
    std::vector<std::vector<std::chrono::steady_clock::time_point>> piece_times() const;
    void close();

  private:
    void run();
    void write_all(const quillet_sim::bytes& data);
    int fd_ = -1;
    int wake_[2] = {-1, -1};
    quillet_sim::slave_list slaves_;
    cutter cut_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> peer_closed_{false};
    std::atomic<bool> muted_{false};
    std::atomic<int> answers_{0};
    std::atomic<int> piece_pause_ms_{60};
    mutable std::mutex mutex_;
    std::vector<quillet_sim::bytes> requests_;
    std::vector<std::vector<std::chrono::steady_clock::time_point>> piece_times_;
    std::mutex write_mutex_;
    std::thread thread_;
};

class FrameTest : public quillet_test::MainWindowTest {
  protected:
    FrameTest() : MainWindowTest("gui", 40) {}

    // Builds the frame; with `wait_startup` also waits until the start-up step has run.
    void start(bool wait_startup = true);
    std::vector<std::string> device_names() const;
    // No device has a request in flight.
    static bool devices_idle();
};

}  // namespace gui_test
