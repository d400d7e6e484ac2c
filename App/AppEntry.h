#pragma once

namespace ovik {

// Runs the whole application: creates the GUI application, loads the main
// window and enters the event loop. Returns the process exit code.
int runApplication(int argc, char** argv);

} // namespace ovik
