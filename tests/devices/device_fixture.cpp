/*
 * Builds the shared fixtures of the device tests. data_folder redirects XDG_DATA_HOME into a
 * temporary folder, so GetDataFolder and all CSV paths resolve there. log_window hosts the log
 * control in a frame that is never shown. expect_one_tw_record splits a charge controller's file
 * at CR LF and checks its header, its time range and the remaining fields. mysql_database makes a
 * private database on the test server and makes its connection the program's g_mysql_connection
 * for as long as it exists.
 */
#include "device_fixture.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "devices/device_globals.h"
#include "support/local_time.h"

namespace device_test {

data_folder::data_folder() {
    EXPECT_FALSE(root_.path().empty());
    // root_ is built before this body runs, so its path already exists when XDG_DATA_HOME is
    // pointed at it.
    setenv("XDG_DATA_HOME", root_.path().c_str(), 1);
}

data_folder::~data_folder() {
    unsetenv("XDG_DATA_HOME");
}

// Calls GetDataFolder on each use, so the result follows the XDG_DATA_HOME in effect at that
// moment.
std::string data_folder::path() const {
    return std::string(GetDataFolder().fn_str());
}

log_window::log_window() {
    frame_ = new wxFrame(nullptr, wxID_ANY, "log");
    log_ = new wxTextCtrl(frame_, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE);
}

log_window::~log_window() {
    // Destroying the frame also destroys its child text control, so log_ is not deleted
    // separately.
    frame_->Destroy();
}

// A trailing CR LF yields no empty last line: "a\r\nb\r\n" gives {"a", "b"}. The text after the
// last CR LF is kept, so "a\r\nb" gives the same. An empty string gives no lines.
std::vector<std::string> split_crlf_lines(const std::string& content) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < content.size()) {
        const size_t end = content.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(content.substr(start));
            break;
        }
        lines.push_back(content.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

void expect_one_tw_record(const std::string& content, std::time_t before, const std::string& rest) {
    const auto lines = split_crlf_lines(content);
    ASSERT_EQ(lines.size(), 2u) << content;
    // Rebuilding the content from the two lines shows there is no stray text and that the final CR
    // LF is present.
    EXPECT_EQ(content, lines[0] + "\r\n" + lines[1] + "\r\n");
    EXPECT_EQ(lines[0], tw_header_line);
    const std::string& line = lines[1];
    const size_t first = line.find(';');
    const size_t second = first == std::string::npos ? std::string::npos : line.find(';', first + 1);
    ASSERT_NE(second, std::string::npos) << line;
    // The Date and Time fields are joined with a space and must lie between `before` and the
    // moment of this check.
    EXPECT_TRUE(quillet_test::is_local_time_within(
        line.substr(0, first) + " " + line.substr(first + 1, second - first - 1), before,
        std::time(nullptr)));
    EXPECT_EQ(line.substr(second + 1), rest);
}

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

}  // namespace

// Without QUILLET_TEST_MYSQL_HOST nothing connects and conn_ stays null, so available() is false.
// The destructor then does nothing.
mysql_database::mysql_database() {
    const std::string host = env("QUILLET_TEST_MYSQL_HOST");
    if (host.empty()) {
        return;
    }
    static std::atomic<int> counter{0};
    // The process id and a process-wide counter give each instance its own database name, within
    // one run and across parallel runs.
    name_ = "quillet_test_dev_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    conn_ = mysql_init(nullptr);
    // An unset port becomes 0, which the client library takes as its default port.
    const unsigned port = static_cast<unsigned>(std::atoi(env("QUILLET_TEST_MYSQL_PORT").c_str()));
    if (!mysql_real_connect(conn_, host.c_str(), env("QUILLET_TEST_MYSQL_USER").c_str(),
                            env("QUILLET_TEST_MYSQL_PW").c_str(), nullptr, port, nullptr, 0)) {
        ADD_FAILURE() << "cannot connect to the test MariaDB: " << mysql_error(conn_);
        mysql_close(conn_);
        conn_ = nullptr;
        return;
    }
    exec("CREATE DATABASE `" + name_ + "`");
    if (mysql_select_db(conn_, name_.c_str()) != 0) {
        ADD_FAILURE() << mysql_error(conn_);
    }
    // The connection becomes the program's even when selecting the database failed; that failure
    // has already been reported.
    g_mysql_connection = conn_;
}

mysql_database::~mysql_database() {
    if (!conn_) {
        return;
    }
    // The global is cleared only while it still points at this connection.
    if (g_mysql_connection == conn_) {
        g_mysql_connection = nullptr;
    }
    exec("DROP DATABASE `" + name_ + "`");
    mysql_close(conn_);
}

void mysql_database::exec(const std::string& sql) {
    if (mysql_query(conn_, sql.c_str()) != 0) {
        ADD_FAILURE() << sql << ": " << mysql_error(conn_);
    }
}

std::vector<std::vector<std::string>> mysql_database::query(const std::string& sql) {
    std::vector<std::vector<std::string>> rows;
    if (mysql_query(conn_, sql.c_str()) != 0) {
        ADD_FAILURE() << sql << ": " << mysql_error(conn_);
        return rows;
    }
    MYSQL_RES* res = mysql_store_result(conn_);
    // A statement with no result set returns no rows without reporting a failure.
    if (!res) {
        return rows;
    }
    const unsigned fields = mysql_num_fields(res);
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        std::vector<std::string> r;
        for (unsigned i = 0; i < fields; ++i) {
            r.push_back(row[i] ? row[i] : "NULL");
        }
        rows.push_back(r);
    }
    mysql_free_result(res);
    return rows;
}

}  // namespace device_test
