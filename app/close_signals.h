// SIGTERM and SIGINT close the main window as its close box does (settings written, devices
// released), so a logout or a service stop loses nothing.
#pragma once

class tarnwellFrame;

// From then on each of the two signals asks `frame` to close. The signal handler only writes a byte
// to a pipe; the event loop reads it and closes the window on the GUI thread.
void watch_close_signals(tarnwellFrame* frame);
void unwatch_close_signals();
