#include "App/OvikVoiceApp.h"

#include "App/AppServices.h"
#include "App/OvikLanguage.h"

namespace ovik {

OvikVoiceApp::OvikVoiceApp()
    : m_language(OvikLanguage::shared())
{
    AppServices::shared().start(m_container);
}

OvikVoiceApp::~OvikVoiceApp() = default;

ModelContainer* OvikVoiceApp::container() const
{
    return m_container;
}

} // namespace ovik
