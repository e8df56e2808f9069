#include "link/tcpport.h"

#include <sys/socket.h>
#include <wx/socket.h>

#include <cstring>
#include <string>

namespace ctb {

TcpPort::~TcpPort() {
    if (socket_) {
        socket_->Destroy();
        socket_ = nullptr;
    }
}

int TcpPort::open(const char* host, int port, int timeout_s) {
    settings_.host = host;
    settings_.port = port;
    settings_.timeout_s = timeout_s;
    return OpenDevice("TCP_CLIENT", &settings_);
}

int TcpPort::OpenDevice(const char* devname, void* settings) {
    // The connect below runs the event loop; an open reached from there must leave the waiting
    // one's socket alone.
    if (opening_ > 0) {
        return -2;
    }
    if (settings) {
        settings_ = *static_cast<Settings*>(settings);
        // Keep our own copy: the caller's text is only valid during the call.
        std::string host = settings_.host ? settings_.host : "";
        host_.swap(host);
        settings_.host = host_.c_str();
    }
    wxIPV4address address;
    if (!settings_.host || !address.Hostname(wxString(settings_.host, wxConvLocal)) ||
        !address.Service(static_cast<unsigned short>(settings_.port))) {
        return -2;
    }
    if (socket_) {
        socket_->Destroy();
        socket_ = nullptr;
    }
    wxSocketClient* socket = new wxSocketClient(wxSOCKET_NONE);
    socket->SetFlags(wxSOCKET_NOWAIT);
    socket->SetTimeout(settings_.timeout_s);
    socket_ = socket;
    ++opening_;
    socket->Connect(address, false);
    socket->WaitOnConnect(settings_.timeout_s, 0);
    --opening_;
    if (!socket->IsConnected()) {
        return -2;
    }
    std::strncpy(device_name_, devname ? devname : "", sizeof device_name_ - 1);
    device_name_[sizeof device_name_ - 1] = 0;
    return 0;
}

int TcpPort::CloseDevice() {
    if (!socket_) {
        return 0;
    }
    if (opening_ > 0) {
        socket_->Close();  // the waiting open still holds the object
        return 0;
    }
    socket_->Destroy();
    socket_ = nullptr;
    return 0;
}

int TcpPort::IsOpen() {
    return socket_ && socket_->IsConnected() ? 1 : 0;
}

int TcpPort::Read(char* buf, size_t len) {
    if (!socket_) {
        return -1;
    }
    if (len == 0) {
        return 0;
    }
    socket_->Read(buf, static_cast<wxUint32>(len));
    const int got = static_cast<int>(socket_->LastReadCount());
    if (got > 0) {
        return got;
    }
    if (socket_->Error() && socket_->LastError() != wxSOCKET_WOULDBLOCK) {
        return -2;
    }
    // A connection closed by the peer counts as an error, as on a serial line that went away.
    char probe;
    const int fd = static_cast<int>(socket_->GetSocket());
    if (socket_->IsClosed() || (fd >= 0 && ::recv(fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT) == 0)) {
        return -2;
    }
    return 0;
}

int TcpPort::Write(const char* buf, size_t len) {
    if (!socket_) {
        return -1;
    }
    if (len == 0) {
        return 0;
    }
    socket_->Write(buf, static_cast<wxUint32>(len));
    if (socket_->Error() && socket_->LastError() != wxSOCKET_WOULDBLOCK) {
        return -2;
    }
    return static_cast<int>(socket_->LastWriteCount());
}

int TcpPort::PutCh(char ch) {
    return Write(&ch, 1);
}

}  // namespace ctb
