#pragma once

namespace ovik {

class AppServices;

// Imports the QML module of every feature folder built into the program and
// hands each feature's engines and start steps to the hub. Defined by the
// build (library ovik_app_features), which knows the feature folders.
void installFeatures(AppServices& hub);

} // namespace ovik
