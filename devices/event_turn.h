// One turn of a wait loop that must keep the link alive: timers, sockets and pending events are
// served while the caller waits for a device.
#pragma once

// Handles what has arrived. A yield cannot be entered while another runs (a wait reached from inside
// one), so then the native events and our pending events are dispatched directly.
void handle_events_once();
