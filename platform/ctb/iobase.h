// Port interface of the serial-port kit: one byte stream that the link and the firmware updater use
// the same way whether it is a serial line or a TCP connection to an RS485 converter.
#pragma once

#include <cstddef>
#include <string>

namespace ctb {

class IOBase {
  public:
    IOBase() = default;
    IOBase(const IOBase&) = delete;
    IOBase& operator=(const IOBase&) = delete;

    // Operations a concrete port supplies.
    virtual int CloseDevice() = 0;
    // `settings` points to the port's own settings record (or is null to keep the current ones).
    // 0 when open, negative on failure.
    virtual int OpenDevice(const char* devname, void* settings) = 0;
    virtual ~IOBase() = default;
    virtual const char* ClassName() { return "ctb::IOBase"; }
    // No control calls are supported by our ports.
    virtual int Ioctl(int cmd, void* args) { return -1; }
    // 1 when open, else 0.
    virtual int IsOpen() = 0;
    // What has arrived, at most `len` bytes, without waiting: count read (0 = nothing), negative on error.
    virtual int Read(char* buf, size_t len) = 0;
    // Count written, negative on error.
    virtual int Write(const char* buf, size_t len) = 0;
    virtual int PutCh(char ch) { return Write(&ch, 1); }

    int Open(const char* devname, void* settings = nullptr) { return OpenDevice(devname, settings); }
    int Close() { return CloseDevice(); }
    // Why the last open failed, in the system's words ("" after a successful one).
    const std::string& OpenErrorText() const { return open_error_; }

    // Timed read: reads until `len` bytes have arrived or `timeout_ms` has passed, and always tries at
    // least once (a 0 ms limit reads what is already there). Stops at the first error. Returns the
    // number of bytes read.
    int Readv(char* buf, size_t len, unsigned int timeout_ms);
    // Timed write, the same for writing. Returns the number of bytes written.
    int Writev(const char* buf, size_t len, unsigned int timeout_ms);
    // Timed write of one byte (the bootloader's command and argument bytes): 1 when written, 0 when
    // the time ran out or the port failed.
    int Writev(char ch, unsigned int timeout_ms) { return Writev(&ch, 1, timeout_ms); }

  protected:
    std::string open_error_;
};

}  // namespace ctb
