// The real main window under test: a data folder of its own (XDG_DATA_HOME), a "default.ini" written
// before start-up, free ports for the GSM server and the devices' servers, and helpers to drive
// menus, read the log and talk to the GSM server as a module would.
#pragma once

#include <gtest/gtest.h>
#include <wx/testing.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "mainwindow/tarnwell_frame.h"
#include "sim/modbus_slave_sim.h"
#include "support/wx_test.h"

namespace gui_test {

// One device group of a settings file.
struct ini_device {
    std::string name;
    int type = DEVICE_TYPE_TW;
    int interface_kind = IF_COM;
    std::string com_port;
    int bus_id = 100;
    std::string tcp_id;
    std::string dest_ip;
    std::string gateway;
    int dest_port = 0;
    bool send_to_server = false;
};

struct ini_file {
    std::string server_port = "9756";
    std::string interval = "10";
    std::vector<ini_device> devices;
    std::string device_count;  // empty: the number of devices
    std::string mysql;         // the whole MYSQL group's lines, empty: none
    std::string text() const;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);
bool file_exists(const std::string& path);
// Permission bits of a file or folder, -1 when it does not exist.
int file_mode(const std::string& path);

// Answers the modal run of a dialog of type T by running `action` on it.
template <class T>
class ExpectModalDo : public wxExpectModalBase<T, ExpectModalDo<T>> {
  public:
    explicit ExpectModalDo(std::function<int(T*)> action) : action_(std::move(action)) {}

  protected:
    int OnInvoked(T* dialog) const override { return action_(dialog); }

  private:
    std::function<int(T*)> action_;
};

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
    // Stops answering from now on (requests are still recorded).
    void mute() { muted_ = true; }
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
    mutable std::mutex mutex_;
    std::vector<quillet_sim::bytes> requests_;
    std::mutex write_mutex_;
    std::thread thread_;
};

class FrameTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    std::string data_path() const { return data_root + "/quillet/"; }
    std::string ini_path() const { return data_path() + "default.ini"; }
    void write_ini(const ini_file& ini);
    // Builds the frame; with `wait_startup` also waits until the start-up step has run.
    void start(bool wait_startup = true);
    // Deletes the frame (its destructor is the shut-down).
    void stop();

    std::string log() const;
    bool log_has(const std::string& text) const { return log().find(text) != std::string::npos; }
    size_t log_count(const std::string& text) const;
    // A menu command, as the menu or its accelerator sends it.
    void menu(long id);
    device* find_device(const std::string& name) const;
    // Selects the device's node in the tree.
    void select(device* dev);
    std::vector<std::string> device_names() const;

    std::string data_root;
    int gsm_port = 0;
    int base_port = 0;  // the devices' own server ports start here
    tarnwellFrame* frame = nullptr;
};

}  // namespace gui_test
