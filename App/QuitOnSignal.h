#pragma once

namespace ovik {

// Makes SIGTERM and SIGINT (the desktop session ending, a service manager
// stopping the program, Ctrl+C in a terminal) end the event loop the normal
// way, so that the program leaves through its usual exit path with code 0
// and closes its store cleanly. Call once, after the application object
// exists.
void quitOnTerminationSignals();

} // namespace ovik
