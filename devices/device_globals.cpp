/*
 * Defines the two program-wide pointers, both null until they are set elsewhere, and locates the
 * data folder, creating it when it is missing.
 */
#include "devices/device_globals.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

device* g_current_device = nullptr;
MYSQL* g_mysql_connection = nullptr;

wxString GetDataFolder() {
    wxString base;
    // XDG: a relative XDG_DATA_HOME is invalid and ignored.
    if (!wxGetEnv("XDG_DATA_HOME", &base) || base.empty() || !wxIsAbsolutePath(base)) {
        // For example, with XDG_DATA_HOME unset and the home folder /home/u, the result is
        // /home/u/.local/share/quillet/.
        base = wxFileName::GetHomeDir() + "/.local/share";
    }
    wxFileName folder = wxFileName::DirName(base);
    folder.AppendDir("quillet");
    if (!folder.DirExists()) {
        folder.Mkdir(0777, wxPATH_MKDIR_FULL);
    }
    return folder.GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR);
}
