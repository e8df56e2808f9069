// Modbus slave simulators for the tests, each on a thread of its own.
//
//   modbus_slave   register image and answer behaviour of one slave (function 3 and 16), thread-safe;
//                  extend it with a full register image of a device model by filling its registers.
//   rtu_pty_bus    slaves on an RS485 bus behind a pty pair: the program opens slave_path() with
//                  ctb::SerialPort and talks RTU.
//   rtu_tcp_converter  slaves behind an RS485 converter listening on 127.0.0.1: RTU frames over TCP,
//                  one connection at a time (the link connects for each request).
//   gsm_module     a GSM module: connects to 127.0.0.1:port as a TCP client, sends its 11-byte
//                  identification, then answers Modbus TCP requests for the slaves behind it.
//
// Every transport records the requests it saw (slave address first, without CRC or MBAP header).
//
// The two RTU transports keep the pace of a 19200 baud 8E1 line (11 bits a byte, about 0.57 ms): an
// answer starts once the request would have left the line and a 3.5-character pause has passed, and
// its bytes follow one another at that pace, so a 250-byte answer takes about 143 ms, as on a real
// bus. A behaviour can add a pause inside the answer (gap mode).
#pragma once

#include <termios.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillet_sim {

using bytes = std::vector<uint8_t>;

// CRC-16 of Modbus RTU, computed independently of the program's own.
uint16_t rtu_crc(const uint8_t* data, size_t length);
bytes with_crc(bytes frame);

class modbus_slave {
  public:
    struct behaviour {
        int delay_ms = 0;          // wait this long before answering
        bool silent = false;       // never answer
        bool bad_crc = false;      // RTU: answer with a wrong CRC
        int byte_count_delta = 0;  // function 3: add this to the byte-count field (data unchanged)
        int gap_after = 0;         // RTU: pause after this many bytes of the answer (0: none) ...
        int gap_ms = 0;            // ... for this long
        uint8_t exception = 0;     // answer every request with this exception code (function | 0x80)
        int answer_as = -1;        // 0-255: the answer carries this slave address / unit id instead
    };
    // Returns the complete wire bytes to send instead of the normal answer (CRC or header included),
    // or nothing to answer normally. Gets the request without CRC or header.
    using override_fn = std::function<bool(const bytes& request, bytes& wire)>;

    explicit modbus_slave(uint8_t unit_id, size_t register_count = 1024);

    uint8_t unit_id() const { return unit_id_; }
    void set_register(uint16_t address, uint16_t value);
    uint16_t get_register(uint16_t address) const;
    void set_behaviour(const behaviour& b);
    behaviour get_behaviour() const;
    void set_override(override_fn fn);

    // The answer to a request (slave address first, no CRC); empty when the slave stays silent.
    // Function 3 and 16 are served; other codes and addresses outside the image get an exception.
    bytes answer(const bytes& request);
    // Wire bytes of an RTU answer after the behaviour is applied (delay excluded); empty: silence.
    bytes rtu_wire_answer(const bytes& request);
    // Wire bytes of a Modbus TCP answer to a request with its MBAP header.
    bytes tcp_wire_answer(const bytes& mbap_request);

  private:
    // Takes the behaviour in force; true (after the delay) when the override answered the request.
    bool overridden(const bytes& request, bytes& wire, behaviour& b);

    const uint8_t unit_id_;
    mutable std::mutex mutex_;
    std::vector<uint16_t> registers_;
    behaviour behaviour_;
    override_fn override_;
};

using slave_list = std::vector<std::shared_ptr<modbus_slave>>;

// What every transport shares: the slaves, the request record and the service thread.
class sim_transport {
  public:
    virtual ~sim_transport();
    std::vector<bytes> requests() const;
    size_t request_count() const;
    void clear_requests();
    // Raw bytes to the program, outside any exchange (noise on the line, a heartbeat).
    virtual void send_raw(const bytes& data) = 0;

    // Time of one byte on the line; 0 sends every answer at once. RTU transports start at the pace
    // of 19200 baud 8E1, the GSM module at 0.
    void set_byte_time_us(int us) { byte_time_us_ = us; }
    int byte_time_us() const { return byte_time_us_; }
    static constexpr int rtu_byte_time_us = 11 * 1000000 / 19200;  // 572
    // True while an answer is still on its way over the line.
    bool answering() const { return answering_; }
    // When the first byte of the latest answer went out.
    std::chrono::steady_clock::time_point answer_started() const;
    // Noise: one `byte` to the program every `period_ms` (send_raw, on a thread of its own) from now
    // on, as an unbiased RS485 pair or a second talker gives; 0 stops it.
    void set_noise(int period_ms, uint8_t byte = 0x00);
    // The longest time the line went without a noise byte since the last call (up to now), in ms: a
    // loaded machine may hold the noise back.
    int take_longest_quiet_ms();

  protected:
    explicit sim_transport(slave_list slaves);
    // Writes an RTU answer to the request of `request_length` bytes (CRC included) at the line's pace.
    void write_answer(int fd, const bytes& wire, size_t request_length, const modbus_slave::behaviour& b);
    void record(const bytes& request);
    std::shared_ptr<modbus_slave> find(uint8_t unit) const;
    void start(std::function<void()> body);
    void stop_thread();
    // Serves RTU frames on `fd` until stopped or the peer closes (false then).
    bool serve_rtu(int fd);
    // Called with each RTU request as it arrives, before it is answered.
    virtual void on_rtu_request() {}
    bool wait_readable(int fd, int timeout_ms);

    slave_list slaves_;
    std::atomic<bool> stop_{false};
    std::atomic<int> byte_time_us_{rtu_byte_time_us};
    std::atomic<bool> answering_{false};
    int wake_[2] = {-1, -1};  // pipe that ends a poll() when the simulator stops

  private:
    mutable std::mutex mutex_;
    std::vector<bytes> requests_;
    std::thread thread_;
    std::thread noise_;
    std::atomic<bool> noise_stop_{false};
    mutable std::mutex noise_mutex_;
    std::chrono::steady_clock::time_point noise_sent_;  // the last noise byte
    std::chrono::steady_clock::duration longest_quiet_{};
    std::atomic<std::chrono::steady_clock::rep> answer_started_{0};
};

class rtu_pty_bus : public sim_transport {
  public:
    explicit rtu_pty_bus(slave_list slaves);
    ~rtu_pty_bus() override;
    const std::string& slave_path() const { return path_; }
    void send_raw(const bytes& data) override;
    // The line settings the program had set when each request arrived (the port is open then).
    std::vector<termios> line_settings() const;

  protected:
    void on_rtu_request() override;

  private:
    int master_ = -1;
    int slave_ = -1;  // held open so the pty keeps its raw settings and never hangs up
    std::string path_;
    mutable std::mutex settings_mutex_;
    std::vector<termios> settings_;
};

class rtu_tcp_converter : public sim_transport {
  public:
    // Listens on 127.0.0.1 at `port` (0: any free port).
    explicit rtu_tcp_converter(slave_list slaves, int port = 0);
    ~rtu_tcp_converter() override;
    int port() const { return port_; }
    int connection_count() const { return connections_; }
    void send_raw(const bytes& data) override;

  private:
    int listen_fd_ = -1;
    int port_ = 0;
    std::mutex client_mutex_;
    int client_fd_ = -1;  // the connection being served; -1 between connections
    std::atomic<int> connections_{0};
};

class gsm_module : public sim_transport {
  public:
    // Connects to 127.0.0.1:port and sends `id` (11 bytes), split after `split_at` bytes when
    // that is between 1 and 10 (with a pause between the pieces).
    gsm_module(slave_list slaves, int port, bytes id, int split_at = 0);
    ~gsm_module() override;
    bool connected() const { return fd_ >= 0 && !closed_; }
    bool peer_closed() const { return closed_; }
    void send_raw(const bytes& data) override;
    void disconnect();

  private:
    bool serve_tcp();
    std::atomic<int> fd_{-1};
    std::atomic<bool> closed_{false};
    std::mutex write_mutex_;
};

// "%02X" groups of bytes, separated by blanks: frames and identifications as the program logs them,
// written here rather than taken from the link.
std::string hex_groups(const bytes& data);

// An 11-byte GSM identification and its text as the program shows it.
bytes gsm_id(uint8_t seed);
inline std::string gsm_id_text(const bytes& id) {
    return hex_groups(id);
}

}  // namespace quillet_sim
