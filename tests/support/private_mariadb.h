// A MariaDB server of one test's own on 127.0.0.1 (own data folder, socket and port), so the test can
// freeze, stop and start it without disturbing the server the other tests share.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "support/files.h"

namespace quillet_test {

class private_mariadb {
  public:
    // Installs a data folder and starts the server with a database and a user with a password. Does
    // nothing when the run has no MariaDB (QUILLET_TEST_MYSQL_HOST not set).
    private_mariadb();
    ~private_mariadb();
    private_mariadb(const private_mariadb&) = delete;
    private_mariadb& operator=(const private_mariadb&) = delete;

    // False when the run has no MariaDB or the server did not start (failure() then tells why).
    bool available() const { return pid_ > 0; }
    const std::string& failure() const { return failure_; }
    static bool wanted();

    int port() const { return port_; }
    const std::string& host() const { return host_; }
    const std::string& user() const { return user_; }
    const std::string& password() const { return password_; }
    const std::string& database() const { return database_; }
    // The MYSQL group of a settings file that logs to this server.
    std::string ini_group() const;

    // SIGSTOP: the process keeps its sockets (connects still complete in the kernel) but answers
    // nothing. Thawed by itself after `at_most_ms`, so a test that hangs on it fails instead.
    void freeze(int at_most_ms);
    void thaw();
    // Shuts the server down (SIGTERM) and waits for its end; start brings it back on the same data
    // folder and port and waits until it accepts connections. The server dies with the thread that
    // launched it: launch on the test's own thread, then wait for ready on any thread.
    bool stop();
    bool start();
    bool launch();
    bool ready() const;

    // Runs one query on a connection of its own; the first field of each row, "" on failure.
    std::string scalar(const std::string& sql) const;

  private:
    bool spawn_server();
    bool wait_ready(int timeout_ms) const;
    void stop_watchdog();

    temp_folder folder_{"mariadb"};
    pid_t pid_ = -1;
    int port_ = 0;
    std::string failure_;
    std::string host_ = "127.0.0.1";
    std::string user_ = "quillet";
    std::string password_;
    std::string database_ = "quillet_outage";

    std::mutex mutex_;
    std::condition_variable thawed_;
    bool frozen_ = false;
    std::thread watchdog_;
};

}  // namespace quillet_test
