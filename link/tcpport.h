// TCP client port: RTU frames to a Wi-Fi or Ethernet RS485 converter through the serial-port kit's
// port interface, so the link and the firmware updater use it exactly like a serial port.
#pragma once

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

  private:
    wxSocketClient* socket_ = nullptr;
    Settings settings_;
    std::string host_ = "127.0.0.1";
    char device_name_[16] = {};
    int opening_ = 0;  // opens in progress (an open waits with the event loop running)
};

}  // namespace ctb
