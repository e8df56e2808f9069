#include "platform/ctb/serport.h"
namespace ctb {
SerialPort::~SerialPort() {}
int SerialPort::Open(const char* devname, int baudrate, const char* protocol, FlowControl flow) {
    return -1;
}
int SerialPort::CloseDevice() {
    return 0;
}
int SerialPort::OpenDevice(const char* devname, void* settings) {
    return -1;
}
int SerialPort::Read(char* buf, size_t len) {
    return -1;
}
int SerialPort::Write(const char* buf, size_t len) {
    return -1;
}
}  // namespace ctb
