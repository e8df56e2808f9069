/*
 * Opens the MySQL logging connection with bounded time-outs and sends statements through
 * g_mysql_link. A connection-class error on the watched handle marks it down. From then on,
 * statements on that handle fail at once until next_try_ passes, when send closes and reopens the
 * handle before sending. Statements on any other connection go straight to mysql_real_query.
 */
#include "devices/mysql_link.h"

#include <errmsg.h>

mysql_link g_mysql_link;

MYSQL* mysql_open(MYSQL* handle, const mysql_login& login) {
    mysql_init(handle);
    mysql_options(handle, MYSQL_OPT_CONNECT_TIMEOUT, &mysql_connect_timeout_s);
    mysql_options(handle, MYSQL_OPT_READ_TIMEOUT, &mysql_read_timeout_s);
    mysql_options(handle, MYSQL_OPT_WRITE_TIMEOUT, &mysql_write_timeout_s);
    return mysql_real_connect(handle, login.host.c_str(), login.user.c_str(), login.password.c_str(),
                              login.database.c_str(), login.port, nullptr, 0);
}

bool mysql_connection_error(unsigned error_number) {
    switch (error_number) {
        case CR_CONNECTION_ERROR:
        case CR_CONN_HOST_ERROR:
        case CR_SERVER_GONE_ERROR:
        case CR_SERVER_LOST:
        case CR_SERVER_LOST_EXTENDED:
        case CR_ERR_NET_READ:
        case CR_ERR_NET_WRITE:
            return true;
        default:
            return false;
    }
}

void mysql_link::watch(MYSQL* handle, const mysql_login& login) {
    handle_ = handle;
    login_ = login;
    down_ = false;
}

void mysql_link::forget() {
    handle_ = nullptr;
    login_ = mysql_login();
    down_ = false;
}

bool mysql_link::send(MYSQL* connection, const std::string& statement, std::string* error, bool* reopened) {
    // Both a match and a non-null handle_ are needed, so after forget a null connection is not
    // taken as the watched one.
    const bool watched = connection == handle_ && handle_;
    if (watched && down_) {
        if (clock::now() < next_try_) {
            // No call since the loss: the handle still holds its error.
            if (error) {
                *error = mysql_error(handle_);
            }
            return false;
        }
        // next_try_ moves before the reopen, so a reopen that fails also waits a full interval: a
        // failure at t seconds leaves statements failing at once until t + 60 s.
        next_try_ = clock::now() + retry_interval_;
        // Frees the lost connection before mysql_open runs mysql_init again on the same MYSQL
        // struct in place.
        mysql_close(handle_);
        if (!mysql_open(handle_, login_)) {
            if (error) {
                *error = mysql_error(handle_);
            }
            return false;
        }
        down_ = false;
        if (reopened) {
            *reopened = true;
        }
    }
    if (mysql_real_query(connection, statement.data(), statement.size()) == 0) {
        return true;
    }
    if (error) {
        *error = mysql_error(connection);
    }
    // A statement the server refused leaves the link up, so the next statement is sent as usual;
    // only a lost connection starts the retry interval.
    if (watched && mysql_connection_error(mysql_errno(connection))) {
        down_ = true;
        next_try_ = clock::now() + retry_interval_;
    }
    return false;
}
