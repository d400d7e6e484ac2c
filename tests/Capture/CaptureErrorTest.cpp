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
        OvikLanguageResolver::resetForTesting();
        TempHomeTest::TearDown();
    }
};

} // namespace

TEST_F(CaptureErrorTest, DescribesEachCase)
{
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    struct Case {
        CaptureError error;
        const char* english;
        const char* korean; // null: the same in both languages
    };
    const Case cases[] = {
        {CaptureError::withStatus(CaptureError::tapCreationFailed, -1),
         "Couldn't capture system audio (-1). Turn on OVIK under System Settings › Privacy & Security › Screen & "
         "System Audio Recording.",
         "상대방 소리(시스템 오디오)를 잡지 못했어요 (-1). 시스템 설정 › 개인정보 보호 및 보안 › 화면 및 시스템 "
         "오디오 녹음에서 OVIK를 켜주세요."},
        {CaptureError::withStatus(CaptureError::aggregateDeviceCreationFailed, 5),
         "Couldn't configure the audio device (5)", nullptr},
        {CaptureError::withStatus(CaptureError::ioProcFailed, 6), "Couldn't start audio IO (6)", nullptr},
        {CaptureError::withStatus(CaptureError::deviceStartFailed, -10), "Couldn't start the audio device (-10)",
         nullptr},
        {CaptureError::fileCreation("disk full"), "Couldn't create the recording file: disk full", nullptr},
        {CaptureError(CaptureError::microphonePermissionDenied),
         "Microphone access is required. Turn on OVIK under System Settings › Privacy & Security › Microphone.",
         "마이크 권한이 필요해요. 시스템 설정 › 개인정보 보호 및 보안 › 마이크에서 OVIK를 켜주세요."},
        {CaptureError(CaptureError::formatUnavailable), "Couldn't determine the audio format", nullptr},
    };
    for (const auto& c : cases) {
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        EXPECT_EQ(c.error.errorDescription().toStdString(), c.english);
        OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
        EXPECT_EQ(c.error.errorDescription().toStdString(), c.korean ? c.korean : c.english);
        EXPECT_EQ(c.error.domain(), "CaptureError");
    }
    EXPECT_EQ(CaptureError::withStatus(CaptureError::tapCreationFailed, -1).describe(), "tapCreationFailed(-1)");
    EXPECT_EQ(CaptureError(CaptureError::formatUnavailable).describe(), "formatUnavailable");
}
