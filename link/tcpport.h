// TCP client port: RTU frames to a Wi-Fi or Ethernet RS485 converter through the serial-port kit's
// port interface, so the link and the firmware updater use it exactly like a serial port.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ctb/iobase.h"

class wxSocketClient;

namespace ctb {

class TcpPort : public IOBase {
  public:
    struct Settings {
        int port = 8899;
        const char* host = "127.0.0.1";  // read only during open
        int timeout_s = 1;               // connect and socket time limit
    };

    TcpPort() = default;
    ~TcpPort() override;

    // Connects to host:port, waiting at most `timeout_s`. 0 when connected, -2 when not.
    int open(const char* host, int port, int timeout_s);

    int CloseDevice() override;
    int OpenDevice(const char* devname, void* settings) override;
    const char* ClassName() override { return "ctb::TcpPort"; }
    int Ioctl(int cmd, void* args) override { return -1; }
    int IsOpen() override;
    int Read(char* buf, size_t len) override;
    int Write(const char* buf, size_t len) override;
    int PutCh(char ch) override;

    const char* device_name() const { return device_name_; }

    // The IPv4 address (network order) that an open connects to for `host`, found without a name
    // server: a numeric address as the open reads it, else what the last open of that name found.
    // None for a name that has not been opened yet or did not resolve.
    static std::optional<uint32_t> known_address(const std::string& host);

  private:
    wxSocketClient* socket_ = nullptr;
    Settings settings_;
    std::string host_ = "127.0.0.1";
    char device_name_[16] = {};
    int opening_ = 0;  // opens in progress (an open waits with the event loop running)
};

// Whether two converter addresses reach the same converter: the same port and the same IPv4 address
// (`TcpPort::known_address`), whatever the names. `unknown` where a name's address is not known.
enum class converter_match { same, different, unknown };
converter_match same_converter(const std::string& host_a, int port_a, const std::string& host_b, int port_b);

}  // namespace ctb
