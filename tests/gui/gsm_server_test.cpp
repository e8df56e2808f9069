// The GSM listening server: identification, attaching a module to its device and to the devices
// behind it, heartbeats, answers in any split, refused and silent modules, loss.
#include <unistd.h>
#include <wx/textctrl.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "devices/celvo.h"
#include "devices/tw_device.h"
#include "gui_fixture.h"
#include "sim/celvo_sim.h"
#include "sim/tw_sim.h"
#include "support/sockets.h"

namespace gui_test {
namespace {

using quillet_sim::bytes;

const bytes module_id = {0x73, 0x33, 0x26, 0x69, 0x80, 0x77, 0x11, 0x3D, 0x52, 0x33, 0x65};
const char* const module_id_text = "73 33 26 69 80 77 11 3D 52 33 65";

bytes slice(const bytes& data, size_t from, size_t to) {
    return bytes(data.begin() + static_cast<long>(from),
                 data.begin() + static_cast<long>(std::min(to, data.size())));
}

// "North" on a GSM module of its own, "Cell" behind it; a module the test plays.
class GsmServerTest : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        ini_file ini;
        ini.server_port = std::to_string(gsm_port);
        ini.interval = "60";
        ini.devices = devices_before;
        ini.devices.push_back(
            {"North", DEVICE_TYPE_TW, IF_TCP_SERVER, "TCP SERVER", 255, module_id_text, "", "", 0, false});
        ini.devices.push_back(
            {"Cell", DEVICE_TYPE_CELVO, IF_TCP_SERVER, "TCP SERVER", 1, "", "", "North", 0, false});
        write_ini(ini);
        start();
        north = find_device("North");
        cell = find_device("Cell");
        ASSERT_NE(north, nullptr);
        ASSERT_NE(cell, nullptr);
    }
    std::unique_ptr<threaded_module> connect(threaded_module::cutter cut = {}, const bytes& id = module_id) {
        auto module =
            std::make_unique<threaded_module>(gsm_port, id, quillet_sim::slave_list{tw, celvo}, cut);
        EXPECT_TRUE(module->connected());
        return module;
    }
    // Until the module's device and the one behind it are online and nothing runs any more.
    void wait_served() {
        ASSERT_TRUE(quillet_test::wait_until([&] { return cell->is_online() && settled(); }, 15000));
    }
    bool settled() const { return !frame->HandlerRunning() && !north->is_busy() && !cell->is_busy(); }
    int records(device* dev) const {
        return dev == north ? static_cast<TW_Device*>(dev)->get_record_count()
                            : static_cast<Celvo*>(dev)->get_record_count();
    }

    std::shared_ptr<quillet_sim::modbus_slave> tw = quillet_sim::make_tw_slave(255);
    std::shared_ptr<quillet_sim::modbus_slave> celvo = quillet_sim::make_celvo_slave(1);
    std::vector<ini_device> devices_before;  // in the list before "North"
    device* north = nullptr;
    device* cell = nullptr;
};

// The same two beside a controller "Line" on a serial line that never answers: a request to it keeps
// a wait running for its answer timeout. GSM answers time out after 2 s here.
class GsmServerBesideASilentLineTest : public GsmServerTest {
  protected:
    GsmServerBesideASilentLineTest() {
        options.link.gsm_answer_timeout_ms = 2000;
        quillet_sim::modbus_slave::behaviour silent;
        silent.silent = true;
        line_slave->set_behaviour(silent);
        devices_before = {{"Line", DEVICE_TYPE_TW, IF_COM, bus.slave_path(), 100, "", "", "", 0, false}};
    }

    // The unit id of each request the module was sent, in order.
    static std::vector<int> units_asked(const threaded_module& module) {
        std::vector<int> units;
        for (const bytes& request : module.requests()) {
            units.push_back(request.size() > 6 ? request[6] : -1);
        }
        return units;
    }

    std::shared_ptr<quillet_sim::modbus_slave> line_slave = quillet_sim::make_tw_slave(100);
    quillet_sim::rtu_pty_bus bus{{line_slave}};
};

// The same, with "Line" answering.
class GsmServerBesideABusyLineTest : public GsmServerBesideASilentLineTest {
  protected:
    GsmServerBesideABusyLineTest() { line_slave->set_behaviour({}); }
};

// The same window with GSM timeouts shorter than the program's (20 s for an answer, 30 s for an
// identification), for the tests that wait for one to pass. The window gives them to its devices.
template <int answer_ms, int identify_ms = 30000>
class GsmServerTimeoutTest : public GsmServerTest {
  protected:
    GsmServerTimeoutTest() {
        options.link.gsm_answer_timeout_ms = answer_ms;
        options.gsm_identify_timeout_ms = identify_ms;
    }
};
using GsmServerAnswerIn3sTest = GsmServerTimeoutTest<3000>;
using GsmServerAnswerIn2500msTest = GsmServerTimeoutTest<2500>;
using GsmServerAnswerIn500msTest = GsmServerTimeoutTest<500>;
using GsmServerAnswerIn1500msTest = GsmServerTimeoutTest<1500>;
using GsmServerIdentifyIn300msTest = GsmServerTimeoutTest<20000, 300>;

TEST_F(GsmServerTest, ModuleIdentifiedInPiecesServesItsDeviceAndTheOnesBehindIt) {
    auto module = connect({}, {});
    module->send(slice(module_id, 0, 5));
    quillet_test::run_events_for(200);
    EXPECT_FALSE(log_has("Connect from ID"));
    module->send(slice(module_id, 5, 11));
    wait_served();
    EXPECT_TRUE(log_has(std::string("Connect from ID: ") + module_id_text + "\r"));
    EXPECT_NE(north->get_gsm_socket(), nullptr);
    EXPECT_EQ(cell->gateway, north);
    EXPECT_TRUE(north->is_online());
    EXPECT_TRUE(log_has("North: Request Parameter (1/3)"));
    EXPECT_TRUE(log_has("MODBUS SERVER RX: "));
    EXPECT_TRUE(frame->poll_timer.IsRunning());

    // Lost: the device and the one behind it go offline and lose the link.
    module->close();
    ASSERT_TRUE(quillet_test::wait_until([&] { return north->get_gsm_socket() == nullptr; }, 5000));
    EXPECT_TRUE(log_has("SOCKET LOST\n"));
    EXPECT_TRUE(log_has("Deleting socket.\n\n"));
    EXPECT_FALSE(north->is_online());
    EXPECT_FALSE(cell->is_online());
    EXPECT_EQ(cell->gateway, nullptr);
    EXPECT_EQ(cell->get_gateway_name(), "North");
}

// TCP keeps no message boundaries: an answer in two reads, or behind a heartbeat in the same read,
// is one complete answer.
TEST_F(GsmServerTest, AnswersArriveWholeWhateverTheSplit) {
    auto module = connect([](const bytes& answer, int n) -> std::vector<bytes> {
        switch (n % 3) {
            case 0:  // split inside the header, then inside the data
                return {slice(answer, 0, 3), slice(answer, 3, 20), slice(answer, 20, answer.size())};
            case 1: {  // a heartbeat and the answer in one write
                bytes both{'.'};
                both.insert(both.end(), answer.begin(), answer.end());
                return {both};
            }
            default: {  // the answer followed by a heartbeat
                bytes both = answer;
                both.push_back('.');
                return {both};
            }
        }
    });
    wait_served();
    EXPECT_GE(module->answers(), 5);
    EXPECT_GE(log_count("HEARBEAT CHAR RECEIVED"), 2u);
    EXPECT_FALSE(log_has("Too few bytes"));
    EXPECT_FALSE(log_has("connection closed"));
    EXPECT_GT(static_cast<TW_Device*>(north)->get_record_count(), 0);
}

TEST_F(GsmServerTest, HeartbeatAloneChangesNothing) {
    auto module = connect();
    wait_served();
    const int records = static_cast<TW_Device*>(north)->get_record_count();
    frame->communication_log->Clear();
    module->send({'.'});
    ASSERT_TRUE(quillet_test::wait_until([&] { return log_has("HEARBEAT CHAR RECEIVED"); }, 3000));
    quillet_test::run_events_for(100);
    EXPECT_EQ(log(), "SOCKET INPUT\nHEARBEAT CHAR RECEIVED");
    EXPECT_EQ(static_cast<TW_Device*>(north)->get_record_count(), records);
    EXPECT_TRUE(north->is_online());
}

// A "." is a heartbeat only where no answer can start. Answers to requests whose transaction id
// begins with 0x2E (every device once its counter reaches 0x2E00, or a remote client choosing such
// ids) start with that byte; here a heartbeat comes alone first, then another one right before it.
TEST_F(GsmServerTest, AnswerWhoseTransactionIdBeginsWithADotIsNoHeartbeat) {
    auto module = connect([](const bytes& answer, int) -> std::vector<bytes> {
        if (answer[0] != '.') {
            return {answer};
        }
        bytes both{'.'};
        both.insert(both.end(), answer.begin(), answer.end());
        return {{'.'}, both};
    });
    wait_served();
    const int records = static_cast<TW_Device*>(north)->get_record_count();
    frame->communication_log->Clear();
    north->transaction_counter = 0x2DFF;  // the poll's requests take 0x2E00 and 0x2E01
    north->request_autopoll();
    ASSERT_TRUE(quillet_test::wait_until(
        [&] { return static_cast<TW_Device*>(north)->get_record_count() > records && settled(); }, 10000))
        << log();
    EXPECT_EQ(log_count("HEARBEAT CHAR RECEIVED"), 4u) << log();
    EXPECT_TRUE(log_has("MODBUS SERVER RX: 2E 00 00 00 "));
    EXPECT_TRUE(log_has("MODBUS SERVER RX: 2E 01 00 00 "));

    // A remote client's id 0x2E2E: the heartbeat before its answer begins with two of its bytes.
    frame->communication_log->Clear();
    std::vector<uint8_t> reply;
    std::atomic<bool> done{false};
    std::thread client([&] {
        reply = quillet_test::exchange_once(wxAtoi(north->get_remote_port()),
                                            {0x2E, 0x2E, 0, 0, 0, 6, 255, 3, 0, 0, 0, 1}, 11);
        done = true;
    });
    const bool answered = quillet_test::wait_until([&] { return done.load(); }, 15000);
    client.join();
    ASSERT_TRUE(answered);
    ASSERT_EQ(reply.size(), 11u) << log();
    EXPECT_EQ(bytes(reply.begin(), reply.begin() + 9), (bytes{0x2E, 0x2E, 0, 0, 0, 5, 255, 3, 2}));
    EXPECT_EQ(log_count("HEARBEAT CHAR RECEIVED"), 2u) << log();
    EXPECT_FALSE(log_has("connection closed")) << log();
    EXPECT_FALSE(log_has("Too few bytes")) << log();
    EXPECT_NE(north->get_gsm_socket(), nullptr);
    EXPECT_TRUE(north->is_online());
}

// A lone "." that could begin the awaited answer is held; when nothing follows it in the frame time,
// it was a heartbeat after all.
TEST_F(GsmServerAnswerIn3sTest, DotHeldForAnAnswerThatDoesNotComeIsAHeartbeat) {
    auto module = connect();
    wait_served();
    module->mute();
    frame->communication_log->Clear();
    north->transaction_counter = 0x2DFF;
    north->request_autopoll();
    ASSERT_TRUE(north->is_busy());
    module->send({'.'});
    ASSERT_TRUE(quillet_test::wait_until([&] { return log_has("HEARBEAT CHAR RECEIVED"); }, 2500)) << log();
    EXPECT_FALSE(log_has("Too few bytes"));
    EXPECT_TRUE(north->is_busy());  // still waiting for the answer
    ASSERT_TRUE(quillet_test::wait_until([&] { return log_has("North: COM: ANSWER TIMEOUT"); }, 5000));
    EXPECT_NE(north->get_gsm_socket(), nullptr);
}

TEST_F(GsmServerAnswerIn2500msTest, IncompleteAnswerIsDroppedAndTheRequestTimesOut) {
    std::atomic<bool> truncate{false};
    auto module = connect([&](const bytes& answer, int) -> std::vector<bytes> {
        return {truncate ? slice(answer, 0, answer.size() - 4) : answer};
    });
    wait_served();
    truncate = true;
    north->request_autopoll();
    bool busy_after_drop = false;
    ASSERT_TRUE(quillet_test::wait_until(
        [&] {
            busy_after_drop = north->is_busy();  // still waiting for its answer
            return log_has("SOCKET: Too few bytes...\n");
        },
        5000));
    EXPECT_TRUE(busy_after_drop);
    ASSERT_TRUE(quillet_test::wait_until([&] { return log_has("North: COM: ANSWER TIMEOUT"); }, 5000));
    EXPECT_NE(north->get_gsm_socket(), nullptr);  // the module stays connected
}

TEST_F(GsmServerTest, UnknownModuleIsRefusedAndClosed) {
    raw_module module(gsm_port);
    module.send(quillet_sim::gsm_id(9));
    ASSERT_TRUE(module.wait_closed());
    EXPECT_TRUE(log_has("Device unknown...connect refused\n"));
    EXPECT_TRUE(log_has("GSM module 127.0.0.1:"));
    EXPECT_EQ(north->get_gsm_socket(), nullptr);
}

TEST_F(GsmServerTest, NewConnectionOfAModuleReplacesTheOldOne) {
    auto first = connect();
    wait_served();
    wxSocketBase* old_socket = north->get_gsm_socket();
    auto second = connect();
    ASSERT_TRUE(
        quillet_test::wait_until([&] { return north->get_gsm_socket() != old_socket && settled(); }, 15000));
    EXPECT_TRUE(log_has("Found old open connection...deleting old connection"));
    EXPECT_TRUE(quillet_test::wait_until([&] { return first->peer_closed(); }, 5000));
    EXPECT_TRUE(north->is_online());
}

TEST_F(GsmServerTest, GarbageClosesTheModuleNamingItsAddress) {
    auto module = connect();
    wait_served();
    module->send({0x01, 0x02, 0x47, 0x45, 0x54, 0x20, 0x2F});  // protocol id 0x4745: no Modbus TCP
    ASSERT_TRUE(quillet_test::wait_until([&] { return module->peer_closed(); }, 5000));
    EXPECT_TRUE(log_has("GSM module 127.0.0.1:"));
    EXPECT_TRUE(log_has("data that is no Modbus TCP answer, connection closed\n"));
    EXPECT_EQ(north->get_gsm_socket(), nullptr);
    EXPECT_FALSE(north->is_online());
    EXPECT_EQ(cell->gateway, nullptr);
}

TEST_F(GsmServerIdentifyIn300msTest, ModuleThatNeverIdentifiesIsClosed) {
    raw_module silent(gsm_port);
    raw_module partial(gsm_port);
    partial.send(slice(module_id, 0, 4));
    EXPECT_TRUE(silent.wait_closed());
    EXPECT_TRUE(partial.wait_closed());
    EXPECT_EQ(log_count("no identification received, connection closed\n"), 2u);
    // A module identifying afterwards starts afresh: nothing of the partial one is left over.
    auto module = connect();
    ASSERT_TRUE(
        quillet_test::wait_until([&] { return north->get_gsm_socket() != nullptr && settled(); }, 15000));
}

// A busy machine runs a due answer timer before the input event of the module socket, which waits in
// the queue: the GUI thread is held past the answer timeout while the module answers at once. The
// answer in the socket is taken, for the module's own device and for the one behind it; a silent
// module still times out.
TEST_F(GsmServerTest, AnswerInTheSocketWhenALateAnswerTimerFiresIsTaken) {
    auto module = connect();
    wait_served();
    constexpr int timeout_ms = 300;
    for (device* dev : {north, cell}) {
        SCOPED_TRACE(std::string(dev->get_name().utf8_str()));
        ASSERT_TRUE(quillet_test::wait_until([&] { return settled(); }, 5000));
        frame->communication_log->Clear();
        const int before = records(dev);
        dev->request_autopoll();
        dev->answer_timer->StartOnce(timeout_ms);  // for the chain's first request only
        ASSERT_TRUE(dev->is_busy());
        ::usleep((timeout_ms + 700) * 1000);
        ASSERT_TRUE(quillet_test::wait_until([&] { return records(dev) > before && settled(); }, 10000))
            << log();
        EXPECT_FALSE(log_has("ANSWER TIMEOUT")) << log();
        EXPECT_TRUE(dev->is_online());
    }

    module->mute();
    frame->communication_log->Clear();
    north->request_autopoll();
    north->answer_timer->StartOnce(timeout_ms);
    ::usleep((timeout_ms + 700) * 1000);
    ASSERT_TRUE(quillet_test::wait_until([&] { return !north->is_busy(); }, 5000));
    EXPECT_TRUE(log_has("North: COM: ANSWER TIMEOUT\n"));
    EXPECT_FALSE(north->is_online());
}

// The answer timer fires when the first bytes of the answer have come (read by the window already,
// or still in the socket) and the rest has not: the rest is awaited and the whole answer taken.
TEST_F(GsmServerTest, AnswerBegunWhenTheAnswerTimerFiresIsCollectedToItsEnd) {
    auto module = connect();
    wait_served();
    for (const bool read_first : {true, false}) {
        SCOPED_TRACE(read_first ? "first bytes read" : "first bytes in the socket");
        ASSERT_TRUE(quillet_test::wait_until([&] { return settled(); }, 5000));
        frame->communication_log->Clear();
        const int before = records(north);
        module->mute();
        const size_t asked = module->requests().size();
        north->request_autopoll();
        ASSERT_TRUE(quillet_test::wait_until([&] { return module->requests().size() > asked; }, 5000));
        const bytes answer = tw->tcp_wire_answer(module->requests().back());
        module->send(slice(answer, 0, 9));
        if (read_first) {
            ASSERT_TRUE(quillet_test::wait_until([&] { return log_has("SOCKET INPUT"); }, 5000));
        } else {
            ::usleep(100 * 1000);
        }
        north->answer_timer->Stop();  // as a one-shot timer that has fired
        wxTimerEvent tick(*north->answer_timer);
        north->on_answer_timeout(tick);
        EXPECT_TRUE(north->is_busy());
        EXPECT_FALSE(log_has("ANSWER TIMEOUT")) << log();

        module->unmute();  // the chain's further requests
        module->send(slice(answer, 9, answer.size()));
        ASSERT_TRUE(quillet_test::wait_until([&] { return records(north) > before && settled(); }, 10000))
            << log();
        EXPECT_FALSE(log_has("ANSWER TIMEOUT")) << log();
        EXPECT_FALSE(log_has("Too few bytes")) << log();
        EXPECT_TRUE(north->is_online());
    }
}

// A module that keeps trickling the first bytes of answers it never completes: a Modbus TCP header
// announcing 249 bytes every 100 ms, so the window always holds a begun answer (it drops each one after
// its frame time, and the next has begun by then). At that pace the 255 bytes of a whole frame would take
// over 4 s, so a machine that stalls the program cannot have the trickle complete one within the bound.
// When the answer timer fires, the request is given at most one frame time of the window (1 s) more, then
// times out: for the module's own device and for the one behind it, every time.
TEST_F(GsmServerTest, ModuleTricklingBytesEndsTheRequestWithinOneFrameTime) {
    auto module = connect();
    wait_served();
    module->mute();
    constexpr int slack_ms = 1000;  // a loaded machine may run the timers late
    for (device* dev : {north, cell}) {
        for (int ask = 0; ask < 2; ++ask) {
            SCOPED_TRACE(std::string(dev->get_name().utf8_str()) + ", request " + std::to_string(ask + 1));
            ASSERT_TRUE(quillet_test::wait_until([&] { return settled(); }, 10000)) << log();
            frame->communication_log->Clear();
            const size_t asked = module->requests().size();
            if (dev->is_online()) {
                dev->request_autopoll();
            } else {
                dev->request_parameters();
            }
            ASSERT_TRUE(dev->is_busy());
            ASSERT_TRUE(quillet_test::wait_until([&] { return module->requests().size() > asked; }, 5000));
            ASSERT_EQ(module->requests().back()[7], 3);
            constexpr int bound_ms = 1000;

            std::atomic<bool> trickling{true};
            std::thread trickle([&] {
                while (trickling) {
                    module->send({0x00, 0x2A, 0, 0, 0, 249});
                    ::usleep(100 * 1000);
                }
            });
            quillet_test::run_events_for(100);
            // Both wait 20 s: the test fires their answer timers (the gateway's too, for a device behind
            // it), as they would have fired.
            const wxLongLong fired = wxGetLocalTimeMillis();
            for (device* waiting : {dev, north}) {
                if (waiting->busy) {
                    waiting->answer_timer->Stop();
                    wxTimerEvent tick(*waiting->answer_timer);
                    waiting->on_answer_timeout(tick);
                }
            }
            const std::string timeout_line =
                std::string(dev->get_name().utf8_str()) + ": COM: ANSWER TIMEOUT\n";
            long took_ms = -1;
            const bool timed_out = quillet_test::wait_until(
                [&] {
                    if (!log_has(timeout_line) || north->busy) {
                        return false;
                    }
                    took_ms = static_cast<long>((wxGetLocalTimeMillis() - fired).GetValue());
                    return true;
                },
                bound_ms + slack_ms + 5000);
            trickling = false;
            trickle.join();
            ASSERT_TRUE(timed_out) << log();
            EXPECT_LE(took_ms, bound_ms + slack_ms) << log();
            EXPECT_FALSE(dev->is_busy());
            EXPECT_FALSE(dev->is_online());
            EXPECT_FALSE(dev->answer_timer->IsRunning());
            EXPECT_NE(north->get_gsm_socket(), nullptr);  // the module stays connected
            // What the window still holds goes with its frame time (1 s).
            quillet_test::run_events_for(1500);
        }
    }
}

// A slow GPRS link: the first 9 bytes of each answer come 150 ms before the module's answer timer
// fires and the rest 600 ms later, within the window's frame time (1 s). Each answer is taken whole with
// no timeout, for the module's own device and for the one behind it. Where a loaded machine held the
// module back (its first bytes came only once the program had given up, or the rest a frame time after
// them), that ask says nothing and is made again.
TEST_F(GsmServerAnswerIn1500msTest, AnswerWhoseRestComesAfterTheAnswerTimerIsTaken) {
    constexpr int timeout_ms = 1500;
    std::atomic<bool> split{false};
    auto module = connect([&](const bytes& answer, int) -> std::vector<bytes> {
        if (!split) {
            return {answer};
        }
        return {slice(answer, 0, 9), slice(answer, 9, answer.size())};
    });
    wait_served();
    quillet_sim::modbus_slave::behaviour slow;
    slow.delay_ms = timeout_ms - 150;
    tw->set_behaviour(slow);
    celvo->set_behaviour(slow);
    module->set_piece_pause_ms(600);
    split = true;
    using clock = std::chrono::steady_clock;
    for (device* dev : {north, cell}) {
        SCOPED_TRACE(std::string(dev->get_name().utf8_str()));
        bool in_pace = false;
        for (int attempt = 0; attempt < 5 && !in_pace; ++attempt) {
            ASSERT_TRUE(quillet_test::wait_until([&] { return settled(); }, 10000)) << log();
            frame->communication_log->Clear();
            const int before = records(dev);
            const size_t answered = module->piece_times().size();
            dev->request_autopoll();
            ASSERT_TRUE(dev->is_busy());
            clock::time_point gave_up = clock::time_point::max();
            ASSERT_TRUE(quillet_test::wait_until(
                [&] {
                    if (gave_up == clock::time_point::max() && log_has("ANSWER TIMEOUT")) {
                        gave_up = clock::now();
                    }
                    return settled() && module->piece_times().size() == module->requests().size();
                },
                20000))
                << log();
            quillet_test::run_events_for(100);
            const auto times = module->piece_times();
            ASSERT_GT(times.size(), answered);
            in_pace = true;
            for (size_t i = answered; i < times.size(); ++i) {
                in_pace = in_pace && times[i].size() == 2 && times[i][0] < gave_up &&
                          times[i][1] - times[i][0] < std::chrono::milliseconds(1000);
            }
            if (!in_pace) {
                continue;
            }
            EXPECT_FALSE(log_has("ANSWER TIMEOUT")) << log();
            EXPECT_FALSE(log_has("Too few bytes")) << log();
            EXPECT_EQ(records(dev), before + 1) << log();
            EXPECT_TRUE(dev->is_online());
        }
        ASSERT_TRUE(in_pace);
    }
}

// Answers that come whole, but 400 ms after the module's answer timer has fired: the request has timed
// out, its device is offline and whoever waited for it was told so. The answer that comes afterwards is
// not taken: no record, the device stays offline and the request unanswered, for the module's own device
// and for the one behind it. Where a loaded machine ran the answer timer only once the answer was there,
// it was taken in time: that ask says nothing and is made again.
TEST_F(GsmServerAnswerIn1500msTest, AnswerThatComesAfterTheTimeoutIsNotTaken) {
    constexpr int timeout_ms = 1500;
    auto module = connect();
    wait_served();
    quillet_sim::modbus_slave::behaviour late;
    late.delay_ms = timeout_ms + 400;
    tw->set_behaviour(late);
    celvo->set_behaviour(late);
    using clock = std::chrono::steady_clock;
    for (device* dev : {north, cell}) {
        const std::string name(dev->get_name().utf8_str());
        SCOPED_TRACE(name);
        bool after_timeout = false;
        for (int attempt = 0; attempt < 5 && !after_timeout; ++attempt) {
            ASSERT_TRUE(quillet_test::wait_until([&] { return settled(); }, 10000)) << log();
            frame->communication_log->Clear();
            const int before = records(dev);
            const size_t answered = module->piece_times().size();
            dev->request_autopoll();
            ASSERT_TRUE(dev->is_busy());
            clock::time_point gave_up = clock::time_point::max();
            ASSERT_TRUE(quillet_test::wait_until(
                [&] {
                    if (gave_up == clock::time_point::max() && log_has(name + ": COM: ANSWER TIMEOUT\n")) {
                        gave_up = clock::now();
                    }
                    return settled() && module->piece_times().size() == module->requests().size();
                },
                20000))
                << log();
            quillet_test::run_events_for(200);  // the window takes in what came last
            const auto times = module->piece_times();
            ASSERT_GT(times.size(), answered);
            after_timeout = gave_up < times[answered].front();
            if (!after_timeout) {
                continue;
            }
            EXPECT_TRUE(log_has(name + ": MODBUS SERVER: ANSWER AFTER TIMEOUT, FRAME IGNORED\n")) << log();
            EXPECT_FALSE(log_has("Data saved")) << log();
            EXPECT_EQ(records(dev), before) << log();
            EXPECT_FALSE(dev->is_online());
            EXPECT_FALSE(dev->answer_ok);
            EXPECT_NE(north->get_gsm_socket(), nullptr);  // the module stays connected
        }
        ASSERT_TRUE(after_timeout);
    }
}

// A module that identifies itself while another wait runs (the start-up pass waiting for a serial
// device, say) gets no wait of its own: its device is asked, and each device behind it once that
// device has finished its chain, not left to its next turn in the poll (a minute here).
TEST_F(GsmServerBesideASilentLineTest, ModuleIdentifiedDuringAnotherWaitHasTheDevicesBehindItAsked) {
    device* line = find_device("Line");
    ASSERT_NE(line, nullptr);
    line->request_parameters();
    ASSERT_TRUE(line->is_busy());
    auto module = connect();
    // The module's connection and identification are handled inside this wait.
    frame->WaitForDevicesIdle();
    ASSERT_NE(north->get_gsm_socket(), nullptr) << log();
    wait_served();
    const std::vector<int> units = units_asked(*module);
    // The controller's parameter chain (three reads of parameters, two of live data), then the
    // balancer's (parameters, live data).
    EXPECT_EQ(units, std::vector<int>({255, 255, 255, 255, 255, 1, 1})) << log();
    EXPECT_TRUE(north->is_online());
}

// The same with a module that never answers: its device's request times out, then the device behind
// it is asked and times out too; the wait ends with both.
TEST_F(GsmServerBesideASilentLineTest, SilentModuleIdentifiedDuringAnotherWaitHasItsDevicesTimeOutInTurn) {
    device* line = find_device("Line");
    ASSERT_NE(line, nullptr);
    line->request_parameters();
    auto module = connect();
    module->mute();
    frame->WaitForDevicesIdle();
    ASSERT_NE(north->get_gsm_socket(), nullptr) << log();
    ASSERT_TRUE(quillet_test::wait_until([&] { return settled(); }, 10000)) << log();
    const std::vector<int> units = units_asked(*module);
    EXPECT_EQ(units, std::vector<int>({255, 1})) << log();
    EXPECT_FALSE(north->is_online());
    EXPECT_FALSE(cell->is_online());
}

// A module identifies itself while two remote clients keep "Line" busy, one request after the other,
// each with an id of its own: its device and the one behind it are asked after the line's request in
// flight, not once the clients stop, and the clients go on, each getting every answer.
TEST_F(GsmServerBesideABusyLineTest, ModuleIdentifiedWhileRemoteClientsKeepAnotherDeviceBusyIsServed) {
    device* line = find_device("Line");
    ASSERT_NE(line, nullptr);
    const auto values_from = [this](uint16_t first) {
        std::vector<uint16_t> values;
        for (uint16_t r = first; r < first + 10; ++r) {
            values.push_back(line_slave->get_register(r));
        }
        return values;
    };
    constexpr int clients_give_up_ms = 30000;
    const int port = wxAtoi(line->get_remote_port());
    quillet_test::insistent_client first(port, 0, 10, clients_give_up_ms, values_from(0));
    quillet_test::insistent_client second(port, 20, 10, clients_give_up_ms, values_from(20));
    ASSERT_TRUE(first.connected() && second.connected());
    ASSERT_TRUE(
        quillet_test::wait_until([&] { return first.answers() >= 2 && second.answers() >= 2; }, 10000));
    auto module = connect();
    wait_served();
    EXPECT_FALSE(first.done() || second.done()) << log();
    EXPECT_EQ(units_asked(*module), std::vector<int>({255, 255, 255, 255, 255, 1, 1})) << log();
    const int first_then = first.answers();
    const int second_then = second.answers();
    // A lost answer would stop its client for good: each waits for its answer before asking again.
    EXPECT_TRUE(quillet_test::wait_until(
        [&] { return first.answers() >= first_then + 3 && second.answers() >= second_then + 3; }, 10000))
        << log();
    EXPECT_EQ(first.wrong_answers(), 0);
    EXPECT_EQ(second.wrong_answers(), 0);
    line->stop_remote_service();  // the clients' connections close and they stop
    EXPECT_TRUE(quillet_test::wait_until([&] { return first.done() && second.done(); }, 5000));
}

// A module arriving while an operation holds polling stopped (a dialog, another wait) leaves it
// stopped for that operation.
TEST_F(GsmServerTest, ModuleArrivingBehindAHeldPollDoesNotRestartIt) {
    frame->SuspendPolling();
    auto module = connect();
    wait_served();
    EXPECT_FALSE(frame->poll_timer.IsRunning());
    frame->ResumePolling();
    EXPECT_TRUE(frame->poll_timer.IsRunning());
}

TEST_F(GsmServerAnswerIn500msTest, ShutDownWithAModuleConnectedAndARequestInFlight) {
    auto module = connect();
    wait_served();
    module->mute();
    north->request_autopoll();
    ASSERT_TRUE(north->is_busy());
    stop();
    EXPECT_TRUE(quillet_test::wait_until([&] { return module->peer_closed(); }, 5000));
    EXPECT_TRUE(g_device_list.empty());
}

// A module answers the parameter read (registers 0-122) after the answer timeout, when the next
// request (502-621) has gone out. The window logs that answer before its transaction id is checked: it
// is not the answer the later request awaits, so the log cannot place it and shows its data as stars.
TEST_F(GsmServerAnswerIn500msTest, ALateAnswerBehindTheNextRequestNeverShowsThePassword) {
    // The APN password in registers 110-134, the register's low byte the earlier character.
    const std::string password = "Hq4$Tz8!Wm3&Rk7#Pv2*Ld6%Xn9@Bf5+Sj1=Gc0^Yw4~Ue8?";
    std::vector<std::string> wire;  // its bytes as they travel, "%02X" each
    for (size_t i = 0; i < password.size(); i += 2) {
        const uint8_t low = static_cast<uint8_t>(password[i]);
        const uint8_t high = static_cast<uint8_t>(password[i + 1]);
        tw->set_register(static_cast<uint16_t>(110 + i / 2), static_cast<uint16_t>(high << 8 | low));
        wire.push_back(quillet_sim::hex_groups({high}));
        wire.push_back(quillet_sim::hex_groups({low}));
    }
    auto module = connect();
    wait_served();
    ASSERT_TRUE(quillet_test::wait_until([&] { return settled(); }, 5000));
    module->mute();
    frame->communication_log->SetMaxLength(0);
    frame->communication_log->Clear();
    const size_t asked = module->requests().size();
    north->read_holding_registers(255, 0, 123);
    ASSERT_TRUE(quillet_test::wait_until([&] { return module->requests().size() == asked + 1; }, 5000));
    const bytes parameter_read = module->requests().back();
    ASSERT_TRUE(quillet_test::wait_until([&] { return log_has("North: COM: ANSWER TIMEOUT\n"); }, 5000));
    north->read_holding_registers(255, 502, 120);
    ASSERT_TRUE(quillet_test::wait_until([&] { return module->requests().size() == asked + 2; }, 5000));
    const bytes next_read = module->requests().back();

    module->send(tw->tcp_wire_answer(parameter_read));
    const std::string late =
        "MODBUS SERVER RX: " + quillet_sim::hex_groups({parameter_read[0], parameter_read[1]}) +
        " 00 00 00 F9 FF 03 F6 ";
    ASSERT_TRUE(quillet_test::wait_until([&] { return log_has(late); }, 5000)) << log();
    std::string all_stars = "**";
    for (int i = 1; i < 246; ++i) {
        all_stars += " **";
    }
    EXPECT_TRUE(log_has(late + all_stars + "\n")) << log();
    // Neither as hex (any four bytes of it in a row) nor as text (any four characters).
    const std::string logged = log();
    for (size_t i = 0; i + 4 <= wire.size(); ++i) {
        const std::string run = wire[i] + " " + wire[i + 1] + " " + wire[i + 2] + " " + wire[i + 3];
        EXPECT_EQ(logged.find(run), std::string::npos) << run << "\n" << logged;
    }
    for (size_t i = 0; i + 4 <= password.size(); ++i) {
        EXPECT_EQ(logged.find(password.substr(i, 4)), std::string::npos) << password.substr(i, 4);
    }

    module->send(tw->tcp_wire_answer(next_read));
    ASSERT_TRUE(quillet_test::wait_until([&] { return settled(); }, 5000));
}

}  // namespace
}  // namespace gui_test
