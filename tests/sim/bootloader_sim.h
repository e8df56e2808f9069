// The charge controller's ATxmega128A1 in its AVR109-style bootloader, behind a pty with the wire
// timing of its serial line (115200 8N1), for the firmware tests and benchmarks. It passes avrdude
// -c avr109 -p x128a1 and has switches for the faults a real line and bootloader show.
//
//   xmega_memories     flash (application section 0 .. 0x1FFFF, boot section 0x20000 .. 0x21FFF) and
//                      EEPROM (2048 bytes); thread-safe, for setting up and checking a test.
//   line_engine        what answers on the line, byte by byte, at its own line settings. The
//                      bootloader is one; the controller's Modbus side (19200 8E1) can be another
//                      that hands the line to the bootloader on its entry frame (use_engine), and
//                      the bootloader hands it back after "E" (on_exit).
//   avr109_bootloader  the bootloader engine: configuration, fault switches, command record.
//   modbus_controller  the controller running its application: a Modbus RTU slave at 19200 8E1 that
//                      starts its bootloader on the entry frame; the bootloader gives the line back
//                      after "E".
//   bootloader_sim     the pty (the program opens slave_path()), the service thread, pacing at the
//                      line speed of the engine in force. A byte sent while the pty's speed is not
//                      the engine's never arrives whole and is dropped, both ways (the pty keeps no
//                      parity, so only the speed is compared). For a TCP converter, put socat in
//                      front: socat TCP-LISTEN:<port>,bind=127.0.0.1,reuseaddr FILE:<slave_path>,raw
#pragma once

#include <atomic>
#include <cstdint>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim/modbus_slave_sim.h"

namespace quillet_sim {

using bytes = std::vector<uint8_t>;

class xmega_memories {
  public:
    static constexpr uint32_t app_size = 0x20000;
    static constexpr uint32_t boot_size = 0x2000;
    static constexpr uint32_t flash_size = app_size + boot_size;
    static constexpr uint32_t eeprom_size = 2048;
    static constexpr uint32_t page_size = 512;  // bytes

    // The application section holds an old firmware pattern, the boot section the bootloader's own
    // pattern (boot_pattern) and the EEPROM a pattern of settings.
    xmega_memories();

    bytes flash() const;
    bytes eeprom() const;
    bytes application() const;  // flash 0 .. app_size - 1
    bytes boot_section() const;
    // Stores `data` from `address` on (what lies beyond the memory is dropped).
    void set_flash(uint32_t address, const bytes& data);
    void set_eeprom(uint32_t address, const bytes& data);
    // What the boot section holds until someone writes into it.
    static bytes boot_pattern();

    // For the engines, with the lock held.
    std::unique_lock<std::mutex> lock() const { return std::unique_lock<std::mutex>(mutex_); }
    bytes& flash_locked() { return flash_; }
    bytes& eeprom_locked() { return eeprom_; }

  private:
    mutable std::mutex mutex_;
    bytes flash_;
    bytes eeprom_;
};

class line_engine {
  public:
    struct line_settings {
        int baud;
        const char* protocol;  // data bits, parity, stop bits: "8N1", "8E1"
    };
    // What a received byte causes: a processing time during which nothing further is taken in and
    // nothing is sent, then the answer bytes.
    struct reply {
        int busy_us = 0;
        bytes data;
    };
    virtual ~line_engine() = default;
    virtual line_settings line() const = 0;
    virtual void receive(uint8_t byte, reply& out) = 0;
};

struct bootloader_config {
    std::string id = "AVRBOOT";                 // the answer to ESC "S" (sent as it stands)
    uint8_t signature[3] = {0x1E, 0x97, 0x4C};  // first to third ("s" sends them third first)
    char version[2] = {'1', '5'};
    bool block_mode = true;  // false: "b" answers "N" (word and byte modes only)
    uint16_t block_size = 512;
    bool auto_increment = true;       // false: "a" answers "N" and the address stays put
    bool erase_clears_eeprom = true;  // "e" erases the application section and the EEPROM
    int erase_ms = 50;                // time of "e" before its CR
    int page_write_us = 0;            // time of each flash page write
    uint8_t lock_bits = 0xFF, low_fuse = 0xE1, high_fuse = 0x99, ext_fuse = 0xFF;

    // Faults.
    bool silent_id = false;            // no answer to ESC "S"
    bool silent_signature = false;     // no answer to "s"
    int lose_eeprom_byte_at = -1;      // this EEPROM address is left out of every dump ("g" E, "d")
    int lose_flash_byte_at = -1;       // this flash byte address is left out of every dump ("g" F, "R")
    int corrupt_eeprom_write_at = -1;  // this EEPROM address stores the complement of what is written
    int unacknowledged_block = -1;  // the n-th "B" block since the last clear_commands (0 = first) gets no CR
    std::optional<uint16_t>
        expected_crc;  // "E": the CRC the firmware should have (default: the one computed)
};

class avr109_bootloader : public line_engine {
  public:
    struct command_record {
        char command;
        uint32_t address;  // the address register when the command arrived (flash: word address)
        uint32_t count;    // "B" and "g": block length
        char memory;       // "B" and "g": 'F' or 'E'
    };

    explicit avr109_bootloader(xmega_memories& memories);

    void set_config(const bootloader_config& config);
    bootloader_config config() const;
    // Every complete command, in order of arrival.
    std::vector<command_record> commands() const;
    void clear_commands();
    // Runs (on the simulator's thread) after the answer to "E": the controller leaves its bootloader.
    void on_exit(std::function<void()> action);
    // CRC-16 (Modbus polynomial) of the application section, as "E" reports it.
    uint16_t application_crc() const;

    line_settings line() const override { return {115200, "8N1"}; }
    void receive(uint8_t byte, reply& out) override;

  private:
    void execute(reply& out);
    void load(uint32_t byte_address, uint8_t value);
    void commit_page(uint32_t byte_address);
    void dump(char memory, uint32_t count, bytes& out);
    uint8_t eeprom_value(uint32_t address, uint8_t written) const;

    xmega_memories& memories_;
    mutable std::mutex mutex_;
    bootloader_config config_;
    std::vector<command_record> commands_;
    std::function<void()> on_exit_;
    char command_ = 0;
    bytes args_;
    size_t needed_ = 0;
    uint32_t address_ = 0;
    bytes page_buffer_;
    std::vector<bool> loaded_;
    int blocks_ = 0;
};

class bootloader_sim;

class modbus_controller : public line_engine {
  public:
    // Answers with the registers of `slave` at its unit id.
    modbus_controller(bootloader_sim& sim, std::shared_ptr<modbus_slave> slave);

    line_settings line() const override { return {19200, "8E1"}; }
    void receive(uint8_t byte, reply& out) override;

    // How often the entry frame started the bootloader.
    int entries() const { return entries_; }
    // Every complete frame with a correct CRC, whatever its address (CRC left off).
    std::vector<bytes> frames() const;
    modbus_slave& slave() { return *slave_; }

  private:
    bootloader_sim& sim_;
    std::shared_ptr<modbus_slave> slave_;
    mutable std::mutex mutex_;
    bytes pending_;
    std::chrono::steady_clock::time_point last_byte_{};
    std::vector<bytes> frames_;
    std::atomic<int> entries_{0};
};

class bootloader_sim {
  public:
    // `paced`: bytes take their time on the wire at the line speed of the engine in force.
    explicit bootloader_sim(const bootloader_config& config = {}, bool paced = true);
    ~bootloader_sim();
    bootloader_sim(const bootloader_sim&) = delete;
    bootloader_sim& operator=(const bootloader_sim&) = delete;

    bool ok() const { return master_ >= 0; }
    const std::string& slave_path() const { return path_; }
    xmega_memories& memories() { return memories_; }
    avr109_bootloader& bootloader() { return bootloader_; }

    // Starts the controller in its application (modbus_controller with `slave`): the bootloader is
    // entered by the entry frame and left by "E", each time.
    modbus_controller& run_application(std::shared_ptr<modbus_slave> slave);

    // Hands the line to another engine (null: the bootloader); may be called from an engine.
    void use_engine(line_engine* engine);
    line_engine* engine_in_force() const;
    // Every byte received from the program, in order.
    bytes received() const;
    void clear_received();

  private:
    void run();
    bool write_all(const bytes& data);
    // The baud rate the pty is set to now (0 when unknown).
    int line_baud() const;

    xmega_memories memories_;
    avr109_bootloader bootloader_;
    std::unique_ptr<modbus_controller> application_;
    std::atomic<line_engine*> engine_;
    const bool paced_;
    int master_ = -1;
    int slave_ = -1;  // held open so the pty keeps its settings and never hangs up
    int wake_[2] = {-1, -1};
    std::string path_;
    std::atomic<bool> stop_{false};
    mutable std::mutex received_mutex_;
    bytes received_;
    std::thread thread_;
};

}  // namespace quillet_sim
