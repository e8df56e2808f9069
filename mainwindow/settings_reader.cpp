#include "mainwindow/settings_reader.h"

#include <wx/convauto.h>

#include <climits>
#include <map>

#include "devices/serial_number_access_code.h"
#include "link/orvex_server.h"

namespace {

// A number as the reader takes it: decimal, the default when missing, not a number or beyond an int.
int read_int(wxFileConfig& config, const wxString& key, int fallback) {
    long value = fallback;
    if (!config.Read(key, &value, fallback) || value < INT_MIN || value > INT_MAX) {
        return fallback;
    }
    return static_cast<int>(value);
}

// The device groups the reader visits: "DEVICE" + n for n below the count, in index order. Only the
// groups that exist are visited, so a huge count in the file costs nothing.
std::map<long, wxString> device_groups(wxFileConfig& config, int device_count) {
    std::map<long, wxString> groups;
    wxString group;
    long cookie = 0;
    for (bool more = config.GetFirstGroup(group, cookie); more; more = config.GetNextGroup(group, cookie)) {
        wxString digits;
        long index = 0;
        if (group.StartsWith("DEVICE", &digits) && !digits.empty() && digits.ToLong(&index) &&
            wxString::Format("%ld", index) == digits && index >= 0 && index < device_count) {
            groups[index] = group;
        }
    }
    return groups;
}

void ignore_assertion(const wxString&, int, const wxString&, const wxString&, const wxString&) {}

}  // namespace

// Every value is taken as written: a "$" in a password, a code or a name is no environment variable,
// and what is read is written back unchanged.
std::unique_ptr<wxFileConfig> open_settings(const wxString& file_name) {
    // The toolkit's parser asserts on some texts that it reads all the same (a group header given
    // twice, an entry without a name). The file is outside input: its faults must not stop the program
    // with an assertion box, so they are read the way the parser goes on after them.
    const wxAssertHandler_t previous = wxSetAssertHandler(ignore_assertion);
    auto config = std::make_unique<wxFileConfig>(wxEmptyString, wxEmptyString, file_name, wxEmptyString,
                                                 wxCONFIG_USE_LOCAL_FILE, wxConvAuto());
    wxSetAssertHandler(previous);
    config->SetExpandEnvVars(false);
    return config;
}

settings_values read_settings(wxFileConfig& config) {
    settings_values v;
    v.server_port = config.Read("/SERVER/PORT", "9756");
    v.poll_interval = read_int(config, "/COMMUNICATION/INTERVALL", 10);
    v.device_count = read_int(config, "/DEVICES/DEVICE_COUNT", 0);
    v.mysql.enabled = read_int(config, "/MYSQL/ENABLE", 0) != 0;
    v.mysql.host = config.Read("/MYSQL/HOST", "localhost");
    v.mysql.port = config.Read("/MYSQL/PORT", "3306");
    v.mysql.user = config.Read("/MYSQL/USER", "orvex_quillet");
    v.mysql.password = config.Read("/MYSQL/PW", wxEmptyString);
    v.mysql.database = config.Read("/MYSQL/DB", "orvex_quillet");
    v.serial_number_access_code = config.Read("/CELVO/SN_ACCESS_CODE", default_serial_number_access_code);
    v.orvex_server_host = config.Read("/ORVEX_SERVER/HOST", orvex_server_default_host);
    v.orvex_server_port = read_int(config, "/ORVEX_SERVER/PORT", orvex_server_default_port);

    for (const auto& entry : device_groups(config, v.device_count)) {
        const wxString group = entry.second + "/";
        settings_device d;
        d.group = entry.second;
        ConnectionSettings& s = d.settings;
        s.name = config.Read(group + "NAME", wxEmptyString);
        d.type = read_int(config, group + "TYPE", 0);
        s.interface_kind = read_int(config, group + "INTERFACE", 0);
        s.gateway_name = config.Read(group + "GATEWAY", wxEmptyString);
        s.com_port = config.Read(group + "COM", wxEmptyString);
        s.bus_id = read_int(config, group + "BUS_ID", 0);
        s.tcp_id = config.Read(group + "TCP_ID", wxEmptyString);
        s.dest_ip = config.Read(group + "DEST_IP_ADRESS", wxEmptyString);
        s.dest_port = read_int(config, group + "DEST_PORT", 0);
        s.send_to_server = read_int(config, group + "SEND_DATA_TO_ORVEX_SERVER", 0) != 0;
        v.devices.push_back(d);
    }
    return v;
}
