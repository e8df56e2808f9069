#include "link/tcpport.h"

#include <wx/socket.h>

namespace ctb {
TcpPort::~TcpPort() {}
int TcpPort::open(const char* host, int port, int timeout_s) {
    return -2;
}
int TcpPort::CloseDevice() {
    return 0;
}
int TcpPort::OpenDevice(const char* devname, void* settings) {
    return -2;
}
int TcpPort::IsOpen() {
    return 0;
}
int TcpPort::Read(char* buf, size_t len) {
    return -1;
}
int TcpPort::Write(const char* buf, size_t len) {
    return -1;
}
int TcpPort::PutCh(char ch) {
    return -1;
}
}  // namespace ctb
