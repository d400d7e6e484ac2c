#pragma once

namespace ovik {

// Makes SIGTERM and SIGINT (the desktop session ending, a service manager
// stopping the program, Ctrl+C in a terminal) end the event loop the normal
// way, so that the program leaves through its usual exit path with code 0
// and closes its store cleanly; every quit first lets a running recording be
// saved (OrderlyQuit). A write past a file-size limit fails like one on a
// full disk instead of killing the program. Call once, after the application
// object exists.
void quitOnTerminationSignals();

} // namespace ovik
