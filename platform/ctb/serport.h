// Serial port of the serial-port kit, on termios. Ports are device paths (/dev/ttyUSB0, a pty slave).
#pragma once

#include <termios.h>

#include "platform/ctb/iobase.h"

namespace ctb {

enum FlowControl { NoFlowControl };

class SerialPort : public IOBase {
  public:
    SerialPort() = default;
    ~SerialPort() override;

    // Opens `devname` exclusively (a second open of the same port fails) with the baud rate and a
    // protocol text of data bits, parity (N, E, O) and stop bits such as "8E1". 0 when open, -1 when the
    // device cannot be opened or is in use, -2 when the line settings are refused.
    int Open(const char* devname, int baudrate, const char* protocol = "8N1",
             FlowControl flow = NoFlowControl);
    using IOBase::Open;

    int CloseDevice() override;
    int OpenDevice(const char* devname, void* settings) override;
    const char* ClassName() override { return "ctb::SerialPort"; }
    int IsOpen() override { return fd_ >= 0 ? 1 : 0; }
    int Read(char* buf, size_t len) override;
    int Write(const char* buf, size_t len) override;

    // The settings record that OpenDevice takes.
    struct Settings {
        int baudrate = 19200;
        char protocol[4] = {'8', 'N', '1', 0};
        FlowControl flow = NoFlowControl;
    };

  private:
    int fd_ = -1;
    termios saved_{};  // line settings before our open, restored by close
    bool restore_ = false;
    Settings settings_;
};

}  // namespace ctb
