// The logging connection against a server of the test's own that stops answering (SIGSTOP): what one
// statement costs, what the statements after it cost, and when the connection is tried again.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "devices/mysql_link.h"
#include "support/mysql_env.h"
#include "support/private_mariadb.h"

namespace {

using clock_type = std::chrono::steady_clock;
using namespace std::chrono_literals;

long elapsed_ms(clock_type::time_point since) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - since).count());
}

class MySqlOutage : public ::testing::Test {
  protected:
    void SetUp() override {
        QUILLET_SKIP_WITHOUT_MYSQL(quillet_test::private_mariadb::wanted());
        ASSERT_TRUE(server.available()) << server.failure();
        login.host = server.host();
        login.user = server.user();
        login.password = server.password();
        login.database = server.database();
        login.port = static_cast<unsigned>(server.port());
        ASSERT_EQ(mysql_open(&handle, login), &handle) << mysql_error(&handle);
        opened = true;
        link.watch(&handle, login);
        ASSERT_TRUE(send("CREATE TABLE rows_seen (n INT)"));
    }
    void TearDown() override {
        server.thaw();
        if (opened) {
            link.forget();
            mysql_close(&handle);
        }
    }
    // One INSERT through the link: the outcome, its cost and its error text.
    bool send(const std::string& statement, long* cost_ms = nullptr) {
        error.clear();
        reopened = false;
        const auto start = clock_type::now();
        const bool sent = link.send(&handle, statement, &error, &reopened);
        if (cost_ms) {
            *cost_ms = elapsed_ms(start);
        }
        return sent;
    }

    quillet_test::private_mariadb server;
    mysql_login login;
    MYSQL handle;
    bool opened = false;
    mysql_link link;
    std::string error;
    bool reopened = false;
};

TEST_F(MySqlOutage, RefusedStatementKeepsTheConnection) {
    EXPECT_FALSE(send("INSERT INTO no_such_table VALUES (1)"));
    EXPECT_NE(error.find("doesn't exist"), std::string::npos) << error;
    EXPECT_FALSE(link.down());
    EXPECT_TRUE(send("INSERT INTO rows_seen VALUES (1)")) << error;
    EXPECT_FALSE(reopened);
}

TEST_F(MySqlOutage, FrozenServerCostsOneTimeoutThenNothingUntilTheRetry) {
    const auto retry = 8s;
    link.set_retry_interval(retry);
    ASSERT_TRUE(send("INSERT INTO rows_seen VALUES (1)")) << error;

    server.freeze(60000);
    long cost = 0;
    EXPECT_FALSE(send("INSERT INTO rows_seen VALUES (2)", &cost));
    const auto lost_at = clock_type::now();
    const std::string loss = error;
    EXPECT_NE(loss.find("Lost connection"), std::string::npos) << loss;
    EXPECT_GE(cost, 1000L * mysql_read_timeout_s - 100);
    EXPECT_LE(cost, 1000L * mysql_read_timeout_s + 1500);
    EXPECT_TRUE(link.down());

    // Within the retry interval nothing waits for the server: each statement fails at once, with the
    // text of the loss.
    while (clock_type::now() - lost_at < retry - 1s) {
        EXPECT_FALSE(send("INSERT INTO rows_seen VALUES (3)", &cost));
        EXPECT_LE(cost, 100);
        EXPECT_EQ(error, loss);
        std::this_thread::sleep_for(200ms);
    }

    // After it, one statement tries a new connection, which the frozen server costs the connect
    // time-out; then again nothing for an interval.
    std::this_thread::sleep_until(lost_at + retry + 100ms);
    EXPECT_FALSE(send("INSERT INTO rows_seen VALUES (4)", &cost));
    EXPECT_FALSE(reopened);
    EXPECT_GE(cost, 1000L * mysql_connect_timeout_s - 100);
    EXPECT_LE(cost, 1000L * mysql_connect_timeout_s + 1500);
    const auto tried_at = clock_type::now() - std::chrono::milliseconds(cost);
    EXPECT_FALSE(send("INSERT INTO rows_seen VALUES (5)", &cost));
    EXPECT_LE(cost, 100);

    // Back: the first statement after the interval opens the connection again and goes through.
    server.thaw();
    EXPECT_FALSE(send("INSERT INTO rows_seen VALUES (6)", &cost));
    EXPECT_LE(cost, 100);
    std::this_thread::sleep_until(tried_at + retry + 100ms);
    EXPECT_TRUE(send("INSERT INTO rows_seen VALUES (7)")) << error;
    EXPECT_TRUE(reopened);
    EXPECT_FALSE(link.down());
    EXPECT_TRUE(send("INSERT INTO rows_seen VALUES (8)")) << error;
    EXPECT_FALSE(reopened);
    // The statement that met the time-out had reached the server, which runs it once thawed: its
    // outcome is unknown to the client. None of those not sent is there.
    const std::string seen =
        server.scalar("SELECT GROUP_CONCAT(n ORDER BY n) FROM " + server.database() + ".rows_seen");
    EXPECT_TRUE(seen == "1,7,8" || seen == "1,2,7,8") << seen;
}

TEST_F(MySqlOutage, StoppedServerFailsAtOnceAndIsFoundAgainAfterItsRestart) {
    const auto retry = 3s;
    link.set_retry_interval(retry);
    ASSERT_TRUE(server.stop());
    long cost = 0;
    EXPECT_FALSE(send("INSERT INTO rows_seen VALUES (1)", &cost));
    EXPECT_LE(cost, 1000);
    EXPECT_TRUE(link.down());
    const auto lost_at = clock_type::now();
    std::this_thread::sleep_until(lost_at + retry + 100ms);
    EXPECT_FALSE(send("INSERT INTO rows_seen VALUES (2)", &cost));  // refused: nobody listens
    EXPECT_LE(cost, 1000);
    EXPECT_NE(error.find("Can't connect"), std::string::npos) << error;
    const auto tried_at = clock_type::now();

    ASSERT_TRUE(server.start());
    std::this_thread::sleep_until(tried_at + retry + 100ms);
    EXPECT_TRUE(send("INSERT INTO rows_seen VALUES (3)")) << error;
    EXPECT_TRUE(reopened);
    EXPECT_EQ(server.scalar("SELECT GROUP_CONCAT(n) FROM " + server.database() + ".rows_seen"), "3");
}

}  // namespace
