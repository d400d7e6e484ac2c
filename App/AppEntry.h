#pragma once

namespace ovik {

class AppServices;

// Runs the whole application: creates the GUI application, installs the
// feature folders into the hub, loads the main window and enters the event
// loop. Returns the process exit code.
int runApplication(int argc, char** argv, void (*installFeatures)(AppServices&));

} // namespace ovik
