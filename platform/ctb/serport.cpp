/*
 * Opens a serial device exclusively, puts it in raw non-blocking mode at the chosen speed and
 * frame, and gives back the old line settings on close. OpenDevice does the work for Open and for
 * the generic open path. It checks the settings, opens, locks, saves termios, then applies and
 * verifies the new settings, undoing the lock and descriptor on each failure. Read and Write pass
 * straight to the descriptor.
 */
#include "platform/ctb/serport.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ctb {
namespace {

// Only these rates are accepted; 0 marks any other rate, and OpenDevice answers it with -2 before
// touching the device.
speed_t to_speed(int baudrate) {
    switch (baudrate) {
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        case 230400:
            return B230400;
        default:
            return 0;
    }
}

// Fills the character-size, parity and stop-bit flags from a text such as "8E1".
bool protocol_flags(const char* protocol, tcflag_t& flags) {
    // Exactly three characters: "7O2" gives CS7 | PARENB | PARODD | CSTOPB, while "8N" fails at
    // once.
    if (!protocol || std::strlen(protocol) != 3) {
        return false;
    }
    flags = 0;
    switch (protocol[0]) {
        case '5':
            flags |= CS5;
            break;
        case '6':
            flags |= CS6;
            break;
        case '7':
            flags |= CS7;
            break;
        case '8':
            flags |= CS8;
            break;
        default:
            return false;
    }
    switch (protocol[1]) {
        case 'N':
        case 'n':
            break;
        case 'E':
        case 'e':
            flags |= PARENB;
            break;
        case 'O':
        case 'o':
            flags |= PARENB | PARODD;
            break;
        default:
            return false;
    }
    switch (protocol[2]) {
        case '1':
            break;
        case '2':
            flags |= CSTOPB;
            break;
        default:
            return false;
    }
    return true;
}

// Every bit the protocol text can set; OpenDevice clears these before adding its own and compares
// them on readback.
constexpr tcflag_t line_flags = CSIZE | PARENB | PARODD | CSTOPB;

// Slave sides of Unix 98 pseudo-terminals.
bool is_pty(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) >= 136 &&
           major(st.st_rdev) <= 143;
}

}  // namespace

SerialPort::~SerialPort() {
    CloseDevice();
}

// A null protocol keeps the Settings default 8N1; a longer text is cut to its first three
// characters.
int SerialPort::Open(const char* devname, int baudrate, const char* protocol, FlowControl flow) {
    Settings settings;
    settings.baudrate = baudrate;
    if (protocol) {
        std::strncpy(settings.protocol, protocol, sizeof settings.protocol - 1);
        settings.protocol[sizeof settings.protocol - 1] = 0;
    }
    settings.flow = flow;
    return OpenDevice(devname, &settings);
}

// Null settings reuse settings_ from an earlier call, or the 19200 8N1 defaults; non-null settings
// are stored before any check, even when the open then fails.
int SerialPort::OpenDevice(const char* devname, void* settings) {
    if (settings) {
        settings_ = *static_cast<Settings*>(settings);
    }
    if (fd_ >= 0 || !devname) {
        open_error_ = std::strerror(fd_ >= 0 ? EBUSY : EINVAL);
        return -1;
    }
    const speed_t speed = to_speed(settings_.baudrate);
    tcflag_t flags = 0;
    if (speed == 0 || !protocol_flags(settings_.protocol, flags)) {
        open_error_ = std::strerror(EINVAL);
        return -2;
    }
    // O_NONBLOCK keeps open from waiting on modem lines and is never cleared, so Read and Write do
    // not block; O_NOCTTY keeps the port from becoming the process's controlling terminal.
    const int fd = ::open(devname, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        open_error_ = std::strerror(errno);
        return -1;
    }
    // TIOCEXCL does not stop root; the lock keeps a second open of ours away in any case.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
        open_error_ = std::strerror(errno == EWOULDBLOCK ? EBUSY : errno);
        ::close(fd);
        return -1;
    }
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        open_error_ = std::strerror(errno);
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        return -2;
    }
    saved_ = tio;
    cfmakeraw(&tio);
    tio.c_cflag &= ~(line_flags | CRTSCTS);
    tio.c_cflag |= flags | CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    // VMIN and VTIME 0: a read returns at once with whatever is buffered, possibly nothing.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        const int error = errno;
        // The pty driver ignores parity and then reports EINVAL although everything else took
        // effect; what counts is what reads back.
        termios now{};
        // Example: 8E1 on a pty reads back without PARENB, so the full line_flags match is waived
        // for ptys; on a real port size, parity and stop bits must all read back as set.
        const bool same = error == EINVAL && ::tcgetattr(fd, &now) == 0 && now.c_iflag == tio.c_iflag &&
                          now.c_oflag == tio.c_oflag && now.c_lflag == tio.c_lflag &&
                          (now.c_cflag & (CSIZE | CSTOPB)) == (tio.c_cflag & (CSIZE | CSTOPB)) &&
                          cfgetospeed(&now) == speed && (is_pty(fd) || (now.c_cflag & line_flags) == flags);
        if (!same) {
            open_error_ = std::strerror(error);
            ::ioctl(fd, TIOCNXCL);
            ::close(fd);
            return -2;
        }
    }
    ::tcflush(fd, TCIOFLUSH);
    fd_ = fd;
    restore_ = true;
    open_error_.clear();
    return 0;
}

// Returns 0 whether or not a port was open, so the destructor can call it unconditionally.
int SerialPort::CloseDevice() {
    if (fd_ < 0) {
        return 0;
    }
    if (restore_) {
        ::tcsetattr(fd_, TCSANOW, &saved_);
        restore_ = false;
    }
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);  // also drops the lock
    fd_ = -1;
    return 0;
}

int SerialPort::Read(char* buf, size_t len) {
    if (fd_ < 0) {
        return -1;
    }
    if (len == 0) {
        return 0;
    }
    const ssize_t n = ::read(fd_, buf, len);
    if (n < 0) {
        // A would-block or interrupted read counts as 0 bytes, so callers poll; any other error
        // gives -2.
        return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -2;
    }
    return static_cast<int>(n);
}

int SerialPort::Write(const char* buf, size_t len) {
    if (fd_ < 0) {
        return -1;
    }
    if (len == 0) {
        return 0;
    }
    // May write fewer than len bytes; the count written is returned and the caller sends the rest.
    const ssize_t n = ::write(fd_, buf, len);
    if (n < 0) {
        return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -2;
    }
    return static_cast<int>(n);
}

}  // namespace ctb
