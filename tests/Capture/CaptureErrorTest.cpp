/*
 * Checks the messages of capture errors in English and Korean, along with their domain and their
 * short description. Each error is built once and then read under both languages, so the text has
 * to follow the choice in force when it is asked for. That choice is shared by the whole process,
 * which is why the fixture resets it after the test.
 */
#include "Capture/CaptureError.h"

#include "Core/OvikLanguageResolver.h"

#include "TempHome.h"

#include <gtest/gtest.h>

using namespace ovik;
using namespace ovik::test;

namespace {

class CaptureErrorTest : public TempHomeTest {
protected:
    void TearDown() override
    {
        // The test leaves Korean selected, and without this reset later tests in the same process
        // would start with it.
        OvikLanguageResolver::resetForTesting();
        TempHomeTest::TearDown();
    }
};

} // namespace

TEST_F(CaptureErrorTest, DescribesEachCase)
{
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    // A status appears in parentheses after the message, so -10 reads "(-10)" in both languages.
    // The detail of a file creation error, here "disk full", is inserted untranslated.
    struct Case {
        CaptureError error;
        const char* english;
        const char* korean;
    };
    // The texts name what a Linux desktop has: the sound server, the
    // default output's monitor source, the sound settings.
    const Case cases[] = {
        {CaptureError::withStatus(CaptureError::tapCreationFailed, -1),
         "Couldn't capture system audio (-1). Check that the sound server (PulseAudio or PipeWire) is running and "
         "that the default output in the sound settings has a monitor source.",
         "상대방 소리(시스템 오디오)를 잡지 못했어요 (-1). 사운드 서버(PulseAudio 또는 PipeWire)가 실행 중인지, 소리 "
         "설정의 기본 출력 장치에 모니터 소스가 있는지 확인해 주세요."},
        {CaptureError::withStatus(CaptureError::aggregateDeviceCreationFailed, 5),
         "Couldn't configure the audio device (5)", "오디오 장치를 설정하지 못했어요 (5)"},
        {CaptureError::withStatus(CaptureError::ioProcFailed, 6), "Couldn't start audio IO (6)",
         "오디오 입출력을 시작하지 못했어요 (6)"},
        {CaptureError::withStatus(CaptureError::deviceStartFailed, -10), "Couldn't start the audio device (-10)",
         "오디오 장치를 시작하지 못했어요 (-10)"},
        {CaptureError::fileCreation("disk full"), "Couldn't create the recording file: disk full",
         "녹음 파일을 만들지 못했어요: disk full"},
        {CaptureError(CaptureError::microphonePermissionDenied),
         "A microphone is required. Check that the sound server is running and that a microphone is connected, "
         "switched on and not muted in the sound settings.",
         "마이크가 필요해요. 사운드 서버가 실행 중인지, 마이크가 연결되어 소리 설정에서 켜져 있고 음소거되지 "
         "않았는지 확인해 주세요."},
        {CaptureError(CaptureError::formatUnavailable), "Couldn't determine the audio format",
         "오디오 형식을 알아내지 못했어요"},
    };
    for (const auto& c : cases) {
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        EXPECT_EQ(c.error.errorDescription().toStdString(), c.english);
        OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
        EXPECT_EQ(c.error.errorDescription().toStdString(), c.korean);
        EXPECT_EQ(c.error.domain(), "CaptureError");
    }
    // Korean is still selected here, yet describe gives the plain case name: it doesn't depend on
    // the language. A status is appended in parentheses, and a case without one has no
    // parentheses.
    EXPECT_EQ(CaptureError::withStatus(CaptureError::tapCreationFailed, -1).describe(), "tapCreationFailed(-1)");
    EXPECT_EQ(CaptureError(CaptureError::formatUnavailable).describe(), "formatUnavailable");
}
