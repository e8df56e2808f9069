// The tool as build/quillet runs it, except that the first device's own Modbus TCP server port comes
// from the first argument: test programs run side by side and cannot all listen on 502.
#include <wx/app.h>

#include <cstdlib>

#include "app/app.h"

int main(int argc, char** argv) {
    frame_options options;
    if (argc > 1) {
        options.first_device_port = std::atoi(argv[1]);
        for (int i = 1; i + 1 < argc; ++i) {
            argv[i] = argv[i + 1];
        }
        argv[--argc] = nullptr;
    }
    wxApp::SetInstance(new tarnwellApp(options));
    return wxEntry(argc, argv);
}
