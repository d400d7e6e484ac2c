/*
 * Stands in for a real speech engine so that tests decide what is heard and when. startRecognition
 * hands out a Task that keeps the caller's handler and a plain pointer back to the service, so the
 * service must outlive its tasks. Audio fed to a task goes through append and endAudio to the
 * service's hooks, which answer by calling the task's handler. With no hook set, the handler is
 * never called, which is how a silent recognizer is played. The started lists are written under
 * the mutex.
 */
#pragma once

#include "Platform/SpeechService.h"

#include <functional>
#include <mutex>

namespace ovik::test {

// A scripted speech service. Every started recognition records what it was
// fed; `onAppend` / `onEnd` decide what its handler hears.
class FakeSpeechService : public SpeechService {
public:
    struct Task : SpeechRecognitionTask {
        FakeSpeechService* owner;
        int index;
        SpeechRequestOptions options;
        SpeechResultHandler handler;
        qint64 samples = 0;
        bool ended = false;
        bool cancelled = false;

        void append(std::span<const int16_t> s) override
        {
            // Counted before the hook runs, so the total it sees includes this block: a test for
            // 16000 matches once the first second at 16 kHz is in.
            samples += qint64(s.size());
            if (owner->onAppend)
                owner->onAppend(*this, s);
        }
        void endAudio() override
        {
            ended = true;
            if (owner->onEnd)
                owner->onEnd(*this);
        }
        // Only sets the flag; the handler stays in place and can still be called.
        void cancel() override { cancelled = true; }
    };

    QList<SpeechLocale> locales{SpeechLocale{QStringLiteral("en-US")}};
    SpeechAuthorization status = SpeechAuthorization::authorized;
    bool onDevice = true;
    std::function<void(Task&, std::span<const int16_t>)> onAppend;
    std::function<void(Task&)> onEnd;
    std::function<QList<SpeechResult>(const QString&, const SpeechLocale&, const SpeechRequestOptions&)> onFile;

    mutable std::mutex mutex;
    // Live and file recognitions both append here, so startedCount and Task::index count the two
    // together.
    QList<SpeechLocale> startedLocales;
    QList<SpeechRequestOptions> startedOptions;
    QList<QString> files;

    qsizetype startedCount() const
    {
        std::lock_guard lock(mutex);
        return startedLocales.size();
    }

    QList<SpeechLocale> installedLocales() const override { return locales; }
    SpeechAuthorization authorizationStatus() const override { return status; }
    SpeechAuthorization requestAuthorization() override
    {
        // An undecided status turns into a refusal; a status already decided comes back unchanged.
        if (status == SpeechAuthorization::notDetermined)
            status = SpeechAuthorization::denied;
        return status;
    }
    bool supportsOnDeviceRecognition() const override { return onDevice; }

    std::unique_ptr<SpeechRecognitionTask> startRecognition(const SpeechLocale& locale,
                                                            const SpeechRequestOptions& options,
                                                            SpeechResultHandler handler) override
    {
        auto task = std::make_unique<Task>();
        std::lock_guard lock(mutex);
        task->owner = this;
        // Taken before the locale is appended, so the first recognition gets 0.
        task->index = int(startedLocales.size());
        task->options = options;
        task->handler = std::move(handler);
        startedLocales.append(locale);
        startedOptions.append(options);
        return task;
    }

    QList<SpeechResult> recognizeFile(const QString& path, const SpeechLocale& locale,
                                      const SpeechRequestOptions& options) override
    {
        {
            // The lock ends with this block, before onFile runs, because the mutex is not
            // recursive and a hook calling startedCount would otherwise deadlock.
            std::lock_guard lock(mutex);
            files.append(path);
            startedLocales.append(locale);
            startedOptions.append(options);
        }
        return onFile ? onFile(path, locale, options) : QList<SpeechResult>{};
    }
};

// A result whose words start at the given times, each `duration` long.
inline SpeechResult speechResult(const QStringList& words, const QList<double>& starts, bool isFinal,
                                 double duration = 0.3, float confidence = 0.9f)
{
    SpeechResult r;
    r.isFinal = isFinal;
    // The word list sets the length; a word with no matching start gets 0.0 from value().
    for (qsizetype i = 0; i < words.size(); ++i)
        r.words.append(SpeechWord{words[i], starts.value(i), duration, confidence});
    return r;
}

} // namespace ovik::test
