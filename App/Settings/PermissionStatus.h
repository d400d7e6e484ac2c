#pragma once

namespace ovik::PermissionStatus {

// What this machine allows the program, asked without prompting anyone.
// Each may block briefly (a display, the session bus, the sound server):
// call them off the GUI thread.

// The screen can be captured (the capture layer's preflight).
bool screenRecording();
// The accessibility bus (AT-SPI) answers on the session bus with its address.
bool accessibility();
// The sound server offers an input source that is not a monitor of a sink.
bool microphone();

} // namespace ovik::PermissionStatus
