// The serial port on a pty pair and the TCP client port.
#include <arpa/inet.h>
#include <fcntl.h>
#include <cerrno>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#include <wx/socket.h>
#include <wx/time.h>

#include "link/tcpport.h"
#include "platform/ctb/serport.h"
#include "support/ports.h"
#include "support/sockets.h"
#include "support/wx_test.h"
#include <gtest/gtest.h>

namespace {

class PtyPair : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[256] = {};
        ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
        path = name;
        ::fcntl(master, F_SETFL, O_NONBLOCK);
    }
    void TearDown() override {
        ::close(master);
        ::close(slave);
    }
    int master = -1;
    int slave = -1;
    std::string path;
};

TEST_F(PtyPair, OpensExclusivelyReadsWritesAndRestoresTheLine) {
    termios before{};
    ASSERT_EQ(::tcgetattr(slave, &before), 0);
    ASSERT_TRUE(before.c_lflag & ECHO);

    ctb::SerialPort port;
    EXPECT_EQ(port.IsOpen(), 0);
    char buf[16];
    EXPECT_EQ(port.Read(buf, sizeof buf), -1);
    EXPECT_EQ(port.Write("x", 1), -1);

    ASSERT_EQ(port.Open(path.c_str(), 19200, "8E1", ctb::NoFlowControl), 0);
    EXPECT_EQ(port.IsOpen(), 1);
    termios during{};
    ::tcgetattr(slave, &during);
    EXPECT_FALSE(during.c_lflag & ECHO);
    EXPECT_EQ(cfgetospeed(&during), B19200);

    ctb::SerialPort second;
    EXPECT_LT(second.Open(path.c_str(), 19200, "8E1"), 0);

    // Timed reads try once even with no time at all.
    EXPECT_EQ(port.Readv(buf, sizeof buf, 0), 0);
    ASSERT_EQ(::write(master, "abc", 3), 3);
    EXPECT_EQ(port.Readv(buf, 3, 0), 3);
    EXPECT_EQ(std::string(buf, 3), "abc");
    EXPECT_EQ(port.Writev("hello", 5, 0), 5);
    EXPECT_EQ(port.PutCh('!'), 1);
    usleep(20000);
    char echo[16] = {};
    EXPECT_EQ(::read(master, echo, sizeof echo), 6);

    // A timed read waits for the rest up to its limit.
    const wxLongLong start = wxGetLocalTimeMillis();
    EXPECT_EQ(port.Readv(buf, 4, 100), 0);
    EXPECT_GE((wxGetLocalTimeMillis() - start).GetValue(), 100);

    EXPECT_EQ(port.Close(), 0);
    EXPECT_EQ(port.IsOpen(), 0);
    termios after{};
    ::tcgetattr(slave, &after);
    EXPECT_TRUE(after.c_lflag & ECHO);

    // The same line set up again (the pty may call the unchanged parity invalid).
    EXPECT_EQ(port.Open(path.c_str(), 19200, "8E1"), 0);
    EXPECT_EQ(second.Open(path.c_str(), 19200, "8E1"), -1);
}

TEST_F(PtyPair, RefusesWhatItCannotSetUp) {
    ctb::SerialPort port;
    EXPECT_EQ(port.Open(path.c_str(), 12345, "8E1"), -2);
    EXPECT_EQ(port.Open(path.c_str(), 19200, "9X1"), -2);
    EXPECT_EQ(port.Open("/dev/quillet-no-such-port", 19200, "8E1"), -1);
    EXPECT_EQ(port.IsOpen(), 0);
}

TEST(TcpPort, LifecycleAgainstALocalServer) {
    ctb::TcpPort port;
    char buf[8];
    EXPECT_STREQ(port.ClassName(), "ctb::TcpPort");
    EXPECT_EQ(port.Ioctl(1, nullptr), -1);
    EXPECT_EQ(port.Read(buf, sizeof buf), -1);
    EXPECT_EQ(port.Write("x", 1), -1);
    EXPECT_EQ(port.PutCh('x'), -1);
    EXPECT_EQ(port.Close(), 0);

    const int nothing = quillet_test::free_port_block(1);
    EXPECT_EQ(port.open("127.0.0.1", nothing, 1), -2);
    EXPECT_EQ(port.IsOpen(), 0);

    const int port_number = quillet_test::free_port_block(1);
    wxIPV4address addr;
    addr.Hostname("127.0.0.1");
    addr.Service(static_cast<unsigned short>(port_number));
    wxSocketServer server(addr, wxSOCKET_REUSEADDR);
    ASSERT_TRUE(server.IsOk());
    ASSERT_EQ(port.open("127.0.0.1", port_number, 1), 0);
    EXPECT_EQ(port.IsOpen(), 1);
    EXPECT_STREQ(port.device_name(), "TCP_CLIENT");
    wxSocketBase* peer = nullptr;
    ASSERT_TRUE(quillet_test::wait_until([&] { return (peer = server.Accept(false)) != nullptr; }, 5000));
    EXPECT_EQ(port.Read(buf, sizeof buf), 0);  // nothing there is no error
    EXPECT_EQ(port.Write("ab", 2), 2);
    EXPECT_EQ(port.PutCh('c'), 1);
    peer->SetFlags(wxSOCKET_WAITALL);
    peer->Read(buf, 3);
    EXPECT_EQ(std::string(buf, peer->LastCount()), "abc");
    peer->Write("xyz", 3);
    EXPECT_EQ(port.Readv(buf, 3, 1000), 3);

    // Opening again leaves one connection, the newer one.
    ASSERT_EQ(port.open("127.0.0.1", port_number, 1), 0);
    wxSocketBase* second = nullptr;
    ASSERT_TRUE(quillet_test::wait_until([&] { return (second = server.Accept(false)) != nullptr; }, 5000));
    // The first connection was closed by the port.
    EXPECT_TRUE(quillet_test::wait_until(
        [&] {
            const ssize_t n = ::recv(static_cast<int>(peer->GetSocket()), buf, 1, MSG_DONTWAIT);
            return n == 0 || (n < 0 && errno != EAGAIN);  // end of stream or reset
        },
        5000));

    // The peer going away is an error on the next read.
    second->Destroy();
    EXPECT_TRUE(quillet_test::wait_until([&] { return port.Read(buf, sizeof buf) == -2; }, 5000));
    peer->Destroy();
    EXPECT_EQ(port.Close(), 0);
    EXPECT_EQ(port.IsOpen(), 0);
}

// Two converter addresses are one converter when they lead to the same address and port, as the open
// connects to them. Numeric addresses are read as the socket library's inet_aton reads them (the
// toolkit's own reading): leading zeros are allowed and mean octal, a short form fills the last part. A
// name counts by the address its last open found; one not opened yet is not looked up (that may wait
// for a name server) and is not known.
TEST(TcpPort, TwoNamesOfOneConverterAreOneLine) {
    using ctb::converter_match;
    quillet_test::refusing_port refusing;
    const int p = refusing.port();
    ctb::TcpPort port;
    EXPECT_EQ(ctb::TcpPort::known_address("localhost"), std::nullopt);
    EXPECT_EQ(ctb::same_converter("localhost", p, "127.0.0.1", p), converter_match::unknown);
    // Refused, but the name was resolved.
    EXPECT_EQ(port.open("localhost", p, 1), -2);
    EXPECT_EQ(ctb::TcpPort::known_address("localhost"), htonl(0x7F000001));

    const struct {
        const char* a;
        int port_a;
        const char* b;
        int port_b;
        converter_match match;
    } cases[] = {
        {"127.0.0.1", p, "127.0.0.1", p, converter_match::same},
        {"localhost", p, "127.0.0.1", p, converter_match::same},
        {"127.0.0.1", p, "localhost", p, converter_match::same},
        {"127.000.000.001", p, "127.0.0.1", p, converter_match::same},
        {"127.000.000.001", p, "localhost", p, converter_match::same},
        {"127.1", p, "127.0.0.1", p, converter_match::same},
        {"127.0.0.010", p, "127.0.0.8", p, converter_match::same},
        {"127.0.0.1", p, "127.0.0.1", p + 1, converter_match::different},
        {"localhost", p, "127.0.0.1", p + 1, converter_match::different},
        {"localhost", p, "localhost", p + 1, converter_match::different},
        {"127.0.0.1", p, "127.0.0.2", p, converter_match::different},
        {"localhost", p, "127.0.0.2", p, converter_match::different},
        {"127.000.000.010", p, "127.0.0.10", p, converter_match::different},
        {"192.168.1.10", p, "192.168.1.11", p, converter_match::different},
        {"converter-never-opened.invalid", p, "127.0.0.1", p, converter_match::unknown},
        {"converter-never-opened.invalid", p, "other-never-opened.invalid", p, converter_match::unknown},
        {"converter-never-opened.invalid", p, "converter-never-opened.invalid", p + 1,
         converter_match::different},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + ":" + std::to_string(c.port_a) + " and " + c.b + ":" +
                     std::to_string(c.port_b));
        EXPECT_EQ(ctb::same_converter(c.a, c.port_a, c.b, c.port_b), c.match);
    }
}

}  // namespace
