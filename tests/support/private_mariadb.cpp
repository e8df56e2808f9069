/*
 * Runs a MariaDB server of its own for a test. The constructor installs a data folder, starts the
 * server on a free loopback port with its own socket, and waits until root can connect. It then
 * creates the database and user that the program logs in with. Any failed step sets failure_ and
 * stops the server. freeze and thaw stop and continue the server process, with a watchdog thread
 * that continues it after a bound; stop, start and scalar let a test end, restart and query it.
 */
#include "support/private_mariadb.h"

#include <fcntl.h>
#include <mysql.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <vector>

#include "support/ports.h"

namespace quillet_test {
namespace {

// Returns the first candidate the process may execute, or an empty path.
std::string find_program(const std::vector<std::string>& candidates) {
    for (const std::string& path : candidates) {
        if (::access(path.c_str(), X_OK) == 0) {
            return path;
        }
    }
    return std::string();
}

// Starts `argv` with its output in `log`. The child dies with the test process, and also with the
// thread that started it (the kernel's parent-death signal follows the thread).
pid_t spawn(const std::vector<std::string>& argv, const std::string& log) {
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Checked after prctl: if the parent died before it, the child was already reparented and
        // would never get the signal.
        if (::getppid() != parent) {
            ::_exit(127);
        }
        // Output and errors both go to the log file, appended.
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::close(fd);
        }
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}

bool wait_exit(pid_t pid, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        // Polls with WNOHANG every 20 ms, which also reaps the child once it has ended.
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            return true;
        }
        ::usleep(20000);
    }
    return false;
}

MYSQL* connect_root(const std::string& socket) {
    MYSQL* m = mysql_init(nullptr);
    const unsigned timeout = 2;
    mysql_options(m, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    mysql_options(m, MYSQL_OPT_READ_TIMEOUT, &timeout);
    // Root with an empty password over the Unix socket; the 2 s timeouts keep a stopped server
    // from blocking the caller.
    if (!mysql_real_connect(m, nullptr, "root", "", nullptr, 0, socket.c_str(), 0)) {
        mysql_close(m);
        return nullptr;
    }
    return m;
}

std::string account_name() {
    const passwd* pw = ::getpwuid(::geteuid());
    // The server runs as the test's own account; "root" is used only when the account has no
    // entry.
    return pw ? pw->pw_name : "root";
}

}  // namespace

bool private_mariadb::wanted() {
    const char* host = std::getenv("QUILLET_TEST_MYSQL_HOST");
    return host && *host;
}

private_mariadb::private_mariadb() {
    if (!wanted()) {
        return;
    }
    if (folder_.path().empty()) {
        failure_ = "no temporary folder";
        return;
    }
    const std::string install = find_program({"/usr/bin/mariadb-install-db", "/usr/bin/mysql_install_db"});
    const std::string user = account_name();
    const std::string log = folder_.path() + "/install.log";
    // A temporary folder of its own: a starting server clears the "#sql" files of its temporary
    // folder, and would take those of the servers of tests running beside it.
    const std::string tmp = folder_.path() + "/tmp";
    ::mkdir(tmp.c_str(), 0700);
    const pid_t installer =
        spawn({install, "--no-defaults", "--datadir=" + folder_.path() + "/db", "--user=" + user,
               "--auth-root-authentication-method=normal", "--skip-test-db", "--tmpdir=" + tmp},
              log);
    int status = 0;
    // An empty installer path or a non-zero exit leaves failure_ holding the install log.
    if (install.empty() || installer < 0 || ::waitpid(installer, &status, 0) != installer ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        failure_ = "mariadb-install-db failed: " + read_file(log);
        return;
    }
    port_ = free_port_block(1);
    if (!spawn_server() || !wait_ready(30000)) {
        failure_ = "mariadbd did not start on port " + std::to_string(port_) + ": " +
                   read_file(folder_.path() + "/server.err") + read_file(folder_.path() + "/server.out");
        stop();
        return;
    }
    std::mt19937 rng(std::random_device{}());
    // A new random password for each instance.
    password_ = "outage-" + std::to_string(rng());
    MYSQL* root = connect_root(folder_.path() + "/server.sock");
    bool ok = root != nullptr;
    for (const std::string& sql :
         {"CREATE DATABASE " + database_,
          "CREATE USER '" + user_ + "'@'127.0.0.1' IDENTIFIED BY '" + password_ + "'",
          "GRANT ALL ON " + database_ + ".* TO '" + user_ + "'@'127.0.0.1'"}) {
        // After the first failure the remaining statements are skipped.
        ok = ok && mysql_query(root, sql.c_str()) == 0;
    }
    if (!ok) {
        // The error text is read before the connection is closed below.
        failure_ =
            std::string("setting up the database failed: ") + (root ? mysql_error(root) : "no connection");
    }
    if (root) {
        mysql_close(root);
    }
    if (!ok) {
        stop();
    }
}

private_mariadb::~private_mariadb() {
    stop();
}

std::string private_mariadb::ini_group() const {
    // The lines of a MYSQL group for the settings file, pointing the program at this server.
    return "ENABLE=1\nHOST=" + host_ + "\nPORT=" + std::to_string(port_) + "\nUSER=" + user_ +
           "\nPW=" + password_ + "\nDB=" + database_ + "\n";
}

bool private_mariadb::spawn_server() {
    const std::string server = find_program({"/usr/sbin/mariadbd", "/usr/sbin/mysqld"});
    const std::string user = account_name();
    const std::string& dir = folder_.path();
    pid_ =
        server.empty()
            ? -1
            : spawn({server, "--no-defaults", "--datadir=" + dir + "/db", "--socket=" + dir + "/server.sock",
                     "--port=" + std::to_string(port_), "--bind-address=127.0.0.1", "--user=" + user,
                     "--pid-file=" + dir + "/server.pid", "--log-error=" + dir + "/server.err",
                     "--tmpdir=" + dir + "/tmp", "--skip-log-bin", "--innodb-buffer-pool-size=32M"},
                    dir + "/server.out");
    return pid_ > 0;
}

bool private_mariadb::wait_ready(int timeout_ms) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (MYSQL* m = connect_root(folder_.path() + "/server.sock")) {
            mysql_close(m);
            return true;
        }
        // A server that has exited will never answer, so the wait ends at once; waitpid also reaps
        // it.
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            return false;
        }
        ::usleep(100000);
    }
    return false;
}

void private_mariadb::freeze(int at_most_ms) {
    // Ends the watchdog of an earlier freeze before a new one starts.
    stop_watchdog();
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGSTOP);
    // kill() only starts the stop: one thread of the server takes the signal and then stops the
    // others. On a loaded machine a connection thread can answer a statement before that; frozen
    // means every thread stopped, which the kernel tells the parent.
    const auto stop_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    // WUNTRACED reports the stop; the loop ends when the stop is reported or after 10 s.
    while (::waitpid(pid_, &status, WUNTRACED | WNOHANG) == 0 &&
           std::chrono::steady_clock::now() < stop_deadline) {
        ::usleep(1000);
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        frozen_ = true;
    }
    const pid_t pid = pid_;
    watchdog_ = std::thread([this, pid, at_most_ms] {
        std::unique_lock<std::mutex> lock(mutex_);
        // When thaw does not come within at_most_ms, the watchdog continues the server itself, so
        // a test that never thaws leaves it stopped at most that long.
        if (!thawed_.wait_for(lock, std::chrono::milliseconds(at_most_ms), [this] { return !frozen_; })) {
            ::kill(pid, SIGCONT);
            frozen_ = false;
        }
    });
}

void private_mariadb::thaw() {
    if (pid_ > 0) {
        ::kill(pid_, SIGCONT);
    }
    stop_watchdog();
}

void private_mariadb::stop_watchdog() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock so the waiting predicate sees it; the notify then wakes the watchdog
        // before the join.
        frozen_ = false;
    }
    thawed_.notify_all();
    if (watchdog_.joinable()) {
        watchdog_.join();
    }
}

bool private_mariadb::stop() {
    if (pid_ <= 0) {
        return true;
    }
    // A stopped server would not act on SIGTERM until it is continued.
    thaw();
    ::kill(pid_, SIGTERM);
    bool ended = wait_exit(pid_, 30000);
    // Without an exit within 30 s, the server gets SIGKILL and 5 s more.
    if (!ended) {
        ::kill(pid_, SIGKILL);
        ended = wait_exit(pid_, 5000);
    }
    // pid_ is cleared even when the process did not end, so a second stop does nothing.
    pid_ = -1;
    return ended;
}

bool private_mariadb::start() {
    return launch() && ready();
}

bool private_mariadb::launch() {
    // A running server is kept; a new one is spawned only when none runs.
    return pid_ > 0 || spawn_server();
}

bool private_mariadb::ready() const {
    return pid_ > 0 && wait_ready(30000);
}

std::string private_mariadb::scalar(const std::string& sql) const {
    MYSQL* m = connect_root(folder_.path() + "/server.sock");
    if (!m) {
        return std::string();
    }
    std::string value;
    if (mysql_query(m, sql.c_str()) == 0) {
        if (MYSQL_RES* res = mysql_store_result(m)) {
            if (MYSQL_ROW row = mysql_fetch_row(res)) {
                // Takes the first column of the first row, with "NULL" for an SQL NULL. The result
                // is an empty string for a failed connection or query, or when there is no row.
                value = row[0] ? row[0] : "NULL";
            }
            mysql_free_result(res);
        }
    }
    mysql_close(m);
    return value;
}

}  // namespace quillet_test
