/*
 * Starts a final pass, with an engine picked by name, for recordings that need a transcript, and
 * reports progress through the trace log. recoverUnfinishedSessions marks and starts them, saves
 * the marks, then leaves a watch coroutine running. That coroutine asks the store again after each
 * sleep and ends when no recording needs a transcript or the context is gone.
 */
#include "App/Recording/LaunchRecovery.h"

#include "App/Shared/OwnerName.h"
#include "App/Recording/FinalPassRunner.h"
#include "App/Recording/TranscriptionLanguageHints.h"
#include "Core/Clock.h"
#include "Core/TraceLog.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"

#include <QPointer>

namespace ovik {

namespace {

constexpr double kWatchInterval = 10;

QString shortName(const RecordingSession* session)
{
    return session->directoryName().left(8);
}

// Parameters are taken by value because the coroutine outlives its caller's locals; the QPointers
// turn null if their objects are deleted while it sleeps.
QCoro::Task<> watch(int started, QPointer<ModelContext> context, QList<QPointer<RecordingSession>> queued)
{
    int last = started;
    while (last > 0) {
        if (!context)
            co_return;
        QCoro::Task<> waiting = Clock::shared().sleep(kWatchInterval, context);
        co_await waiting;
        if (!context)
            co_return;
        const QList<RecordingSession*> remaining = FinalPassRunner::sessionsNeedingTranscript(context);
        const int count = int(remaining.size());
        // Only a changed count is traced: with 3 started and 1 remaining at the first look, the
        // finished ones are listed and `last` becomes 1; another look that finds 1 stays silent.
        if (count != last) {
            for (const QPointer<RecordingSession>& session : queued) {
                if (!session || remaining.contains(session.data()))
                    continue;
                trace(QStringLiteral("recover: DONE ") + shortName(session) + QStringLiteral(" segments=")
                      + QString::number(session->segments().size()) + QStringLiteral(" title=") + session->title());
            }
            trace(QStringLiteral("recover: remaining ") + QString::number(count));
        }
        if (count <= 0)
            break;
        last = count;
    }
    trace(QStringLiteral("recover: ALL DONE"));
}

} // namespace

TranscriptionEngine recoveryEngine(const QString& name)
{
    // Case is ignored, so "PAID" picks the cloud engine; any other name, even an empty one, falls
    // back to the local engine.
    return name.toLower() == QLatin1String("paid") ? TranscriptionEngine::cloudDiarized
                                                   : TranscriptionEngine::localFree;
}

void recoverUnfinishedSessions(const QString& engineName, ModelContainer* container)
{
    if (!container)
        return;
    const TranscriptionEngine engine = recoveryEngine(engineName);
    ModelContext* context = container->mainContext();
    const QList<RecordingSession*> needing = FinalPassRunner::sessionsNeedingTranscript(context);
    // The cast drops the fraction: 150 seconds are traced as 2min, and 59 as 0min.
    const qint64 minutes = qint64(FinalPassRunner::billableAudioSeconds(needing) / 60);
    trace(QStringLiteral("recover: engine=") + toRaw(engine) + QStringLiteral(" sessions=")
          + QString::number(needing.size()) + QStringLiteral(" audio=") + QString::number(minutes)
          + QStringLiteral("min"));
    for (const RecordingSession* session : needing)
        trace(QStringLiteral("recover: queued ") + shortName(session) + QLatin1Char(' ')
              + QString::number(qint64(session->duration())) + QStringLiteral("s ") + session->title());

    const QString ownerName = resolvedOwnerName();
    const QList<QString> hints = transcriptionLanguageHints();
    int started = 0;
    for (RecordingSession* session : FinalPassRunner::sessionsNeedingTranscript(context)) {
        // Set before the start and whatever its result, so the save below also covers recordings
        // for which no pass began.
        session->setQualityPassPending(true);
        if (FinalPassRunner::startFinalPass(session, ownerName, hints, engine))
            ++started;
    }
    // A failed save does not stop the recovery: passes already started go on and are still
    // watched.
    try {
        context->save();
    } catch (...) {
    }
    trace(QStringLiteral("recover: started ") + QString::number(started));

    QList<QPointer<RecordingSession>> queued;
    for (RecordingSession* session : needing)
        queued.append(session);
    // With nothing started there is nothing to wait for, so the closing line is traced at once.
    if (started <= 0) {
        trace(QStringLiteral("recover: ALL DONE"));
        return;
    }
    watch(started, context, queued);
}

} // namespace ovik
