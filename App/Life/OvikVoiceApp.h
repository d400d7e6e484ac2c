#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace ovik {

class AppServices;
class ModelContainer;
class OvikLanguage;

// The application value: constructing it runs the start-up sequence on the
// main thread before any window exists: the shared language object, the key
// store (before anything reads a key), the current account's object store (a
// temporary one, with a start-up notice, when the file cannot be opened), the
// capture diagnostics into the trace log (lines "capture: …"), the import of
// the hand-edited key files, the installation of the feature folders into the
// hub, and the start of the service hub. Throws only when not even a
// temporary store can be made.
//
// Without a key store the program keeps no keys: one log line, the hub's
// key-store notice, and no import (so no failure line for every key).
class OvikVoiceApp {
public:
    using FeatureInstaller = std::function<void(AppServices&)>;
    // Installs the process's key store; returns why there is none, or an
    // empty text when it is installed.
    using KeyStoreInstaller = std::function<QString()>;

    // With the desktop's Secret Service as the key store.
    explicit OvikVoiceApp(const FeatureInstaller& installFeatures = {});
    OvikVoiceApp(const FeatureInstaller& installFeatures, const KeyStoreInstaller& installKeyStore);
    ~OvikVoiceApp();
    OvikVoiceApp(const OvikVoiceApp&) = delete;
    OvikVoiceApp& operator=(const OvikVoiceApp&) = delete;

    OvikLanguage& language() const { return m_language; }
    ModelContainer* container() const { return m_container.get(); }

private:
    OvikLanguage& m_language;
    std::unique_ptr<ModelContainer> m_container;
};

} // namespace ovik
