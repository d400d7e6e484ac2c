#pragma once

// Shared set-up of the notch tests: a temporary home, English texts, a
// manual clock, a service hub of the test's own with a meeting detector, and
// a notch agent whose outside services are the test's: the recorder's phase,
// the stop and the recording it stops, the screen capture, the Anthropic key, the main window and the
// monotonic clock of the pointer look.

#include "App/AppServices.h"
#include "App/Notch/NotchAgent.h"
#include "App/Recording/MeetingDetector.h"
#include "Core/OvikCloud.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/TraceLog.h"
#include "Core/UserDefaults.h"

#include "FakeHttpServer.h"
#include "ManualClock.h"
#include "TempHome.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace ovik::test {

class NotchTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
        clock = std::make_unique<ManualClock>();
        anthropic = std::make_unique<FakeHttpServer>();
        ASSERT_TRUE(anthropic->listen());
        ASSERT_TRUE(UserDefaults::standard().setString(OvikCloud::anthropicHostKey, anthropic->baseUrl()));
        hub = std::make_unique<AppServices>(nullptr);
        detector = &hub->own(std::make_unique<MeetingDetector>());
        hub->onOpenParticipantPrep([this](const std::optional<QString>& label, const std::optional<QString>& app) {
            prepOpened.append({label, app});
        });
        agent = std::make_unique<NotchAgent>(*hub);
        NotchAgent::Services services;
        services.recorderIdle = [this] { return recorderIdle; };
        services.stopRecording = [this] { ++stops; };
        services.recordingFolder = [this] { return recordingFolder; };
        services.captureScreen = [this]() -> QCoro::Task<std::optional<JpegThumbnail>> { co_return capture; };
        services.anthropicKey = [this] { return anthropicKey; };
        services.bringToFront = [this] { ++broughtToFront; };
        services.monotonicMs = [this] { return monotonicMs; };
        services.stopNotice = [this] { return stopNotice; };
        agent->setServices(std::move(services));
    }
    void TearDown() override
    {
        agent.reset();
        hub.reset();
        anthropic.reset();
        clock.reset();
        TraceLog::resetForTesting();
        TempHomeTest::TearDown();
    }

    QStringList traceLines() const
    {
        QFile file(TraceLog::filePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.isEmpty())
                lines.append(QString::fromUtf8(line.mid(line.indexOf(' ') + 1)));
        return lines;
    }

    using Mode = NotchAgent::Mode;
    using Kind = NotchAgent::Kind;

    std::unique_ptr<ManualClock> clock;
    std::unique_ptr<FakeHttpServer> anthropic;
    std::unique_ptr<AppServices> hub;
    MeetingDetector* detector = nullptr;
    std::unique_ptr<NotchAgent> agent;

    bool recorderIdle = true;
    int stops = 0;
    // The folder name of the recording a stop stops.
    QString recordingFolder = QStringLiteral("F00D-1");
    int broughtToFront = 0;
    qint64 monotonicMs = 100000;
    // What the stop says when the recording will not be transcribed.
    QString stopNotice;
    std::optional<JpegThumbnail> capture;
    std::optional<QString> anthropicKey;
    QList<QPair<std::optional<QString>, std::optional<QString>>> prepOpened;
};

} // namespace ovik::test
