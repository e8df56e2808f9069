// The settings file reader: any text as the settings file, read as the program reads it at start-up
// and on "Load Settings". Only the toolkit's base library is linked: no display, no GUI.
#include <unistd.h>
#include <wx/init.h>
#include <wx/log.h>

#include "fuzz/fuzz_support.h"
#include "mainwindow/settings_reader.h"

namespace {

// A toolkit assertion reached from a file's text would stop the program (or show its assert box):
// here it is a finding.
void assertion_is_a_finding(const wxString& file, int line, const wxString& func, const wxString& cond,
                            const wxString& msg) {
    std::fprintf(stderr, "wx assertion %s:%d %s: %s %s\n", static_cast<const char*>(file.utf8_str()), line,
                 static_cast<const char*>(func.utf8_str()), static_cast<const char*>(cond.utf8_str()),
                 static_cast<const char*>(msg.utf8_str()));
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    wxInitialize();
    wxSetAssertHandler(assertion_is_a_finding);
    wxLog::EnableLogging(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = write_fuzz_file("settings.ini", data, size);
    settings_values v;
    {
        std::unique_ptr<wxFileConfig> config = open_settings(path);
        v = read_settings(*config);
    }
    ::unlink(path.c_str());

    // Device groups: below the count, each at most once, in index order.
    FUZZ_CHECK(v.devices.size() <= static_cast<size_t>(std::max(v.device_count, 0)));
    long previous = -1;
    for (const settings_device& d : v.devices) {
        long index = -1;
        FUZZ_CHECK(d.group.StartsWith("DEVICE") && d.group.Mid(6).ToLong(&index));
        FUZZ_CHECK(index > previous && index < v.device_count);
        previous = index;
    }
    return 0;
}
