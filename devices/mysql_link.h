// The MySQL logging connection: time-outs on every wait for the server, and what the statements do
// while a server that stopped answering stays away.
#pragma once

#include <mysql.h>

#include <chrono>
#include <string>

// What the start-up connect is given; kept so that a lost connection can be opened again.
struct mysql_login {
    std::string host;
    std::string user;
    std::string password;
    std::string database;
    unsigned port = 0;
};

// The statements go out on the GUI thread, so each wait for the server holds up polling and the
// window. A healthy server answers a connect or a one-row INSERT within milliseconds: 3 s lets a
// connect survive one lost SYN (resent after 1 s), 5 s lets an INSERT wait out a busy server's table
// lock, and either is shorter than the default poll interval (10 s).
constexpr unsigned mysql_connect_timeout_s = 3;
constexpr unsigned mysql_read_timeout_s = 5;
constexpr unsigned mysql_write_timeout_s = 5;
// After the connection was lost, a new one is tried at most this often, by the next statement due.
constexpr std::chrono::seconds mysql_retry_interval{60};

// mysql_init on `handle`, the time-outs, then mysql_real_connect with `login` (no socket name, client
// flags 0). Returns `handle` when connected, else null (mysql_error of `handle` tells why).
MYSQL* mysql_open(MYSQL* handle, const mysql_login& login);

// True for an error of the client library that means the connection itself is lost (gone away, lost
// during the statement, cannot connect), as opposed to a statement the server refused.
bool mysql_connection_error(unsigned error_number);

// The logging connection of the run. Once a statement has lost the server, the statements that
// follow are not sent (each fails at once with the error of the loss) until the retry interval has
// passed; the next statement then opens the connection again first.
class mysql_link {
  public:
    using clock = std::chrono::steady_clock;

    // `handle` was opened by mysql_open with `login`; its statements go through send from now on.
    void watch(MYSQL* handle, const mysql_login& login);
    // The connection is about to be closed by its owner.
    void forget();

    // Sends one statement on `connection` (any other connection than the watched one is used as it
    // is). False when it did not reach the server or was refused; `error` then gets the text of
    // mysql_error. `reopened` is set when the lost connection was opened again for this statement.
    bool send(MYSQL* connection, const std::string& statement, std::string* error, bool* reopened);

    bool down() const { return down_; }
    void set_retry_interval(clock::duration interval) { retry_interval_ = interval; }

  private:
    MYSQL* handle_ = nullptr;
    mysql_login login_;
    bool down_ = false;
    clock::time_point next_try_;
    clock::duration retry_interval_ = mysql_retry_interval;
};

// The connection that start-up opens (g_mysql_connection).
extern mysql_link g_mysql_link;
