#pragma once

#include <memory>

namespace ovik {

class ModelContainer;
class OvikLanguage;

// The application value: constructing it runs the start-up sequence on the
// main thread before any window exists (language, store, key import, hub).
class OvikVoiceApp {
public:
    OvikVoiceApp();
    ~OvikVoiceApp();
    OvikVoiceApp(const OvikVoiceApp&) = delete;
    OvikVoiceApp& operator=(const OvikVoiceApp&) = delete;

    OvikLanguage& language() const { return m_language; }
    ModelContainer* container() const;

private:
    OvikLanguage& m_language;
    ModelContainer* m_container = nullptr;
};

} // namespace ovik
