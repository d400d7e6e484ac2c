/*
 * Decides what can become of a recording from the locale setting, the engine, the installed speech
 * models and the keys, and words it for the user in Korean or English. decide() fills the plan,
 * current() feeds it the live settings, and outcome() reduces it to four cases. The text methods
 * choose their wording by that outcome or by the plan's flags; an empty string means the plan has
 * nothing to say in that place. passSource() writes a short "engine:language" text that
 * transcriptSourceText() later turns into words.
 */
#include "App/Recording/TranscriptionPlan.h"

#include "App/Recording/FinalPassRunner.h"
#include "App/Recording/TranscriptionLanguageHints.h"
#include "Core/KoreanParticle.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/UserDefaults.h"
#include "Transcribe/AppleFileTranscriber.h"

#include <QLocale>

namespace ovik {

namespace {

QString pick(const char* korean, const char* english)
{
    // The literals hold Korean text in UTF-8, which fromLatin1 would garble.
    return OvikLanguageResolver::pick(QString::fromUtf8(korean), QString::fromUtf8(english));
}

// The installed languages by name, each once, in the order of the models.
QStringList languageNames(const QList<SpeechLocale>& installed)
{
    QStringList names;
    for (const SpeechLocale& locale : installed) {
        // Names are compared, not identifiers, so models for "en-US" and "en-GB" give a single
        // "English". The order matters because the Korean wording below uses only the first name.
        const QString name = transcriptionLanguageName(locale.identifier);
        if (!names.contains(name))
            names << name;
    }
    return names;
}

// "choose English as the transcription language …" when the device has another
// language; nothing when it has none.
QString otherLanguageWay(const QStringList& names, bool korean)
{
    // The empty result lets callers join this in without a test. A non-empty one ends in "or" (or
    // its Korean counterpart), so the caller must always put another way after it.
    if (names.isEmpty())
        return QString();
    // A Korean particle depends on how the word before it ends, so the name goes through
    // koreanWithParticle instead of having a fixed particle appended. This wording names one
    // language, while the English one joins them all with "or".
    if (korean)
        return QStringLiteral("설정 › 내 정보 › 전사 언어를 ") + koreanWithParticle(names.first(), QStringLiteral("로"))
               + QStringLiteral(" 바꾸거나 ");
    return QStringLiteral("choose ") + names.join(QStringLiteral(" or "))
           + QStringLiteral(" as the transcription language in Settings › My Info, or ");
}

} // namespace

// Works from its arguments alone and reads no settings. It does not touch hasSummarizerKey;
// current() fills that in afterwards.
TranscriptionPlan TranscriptionPlan::decide(const QString& localeSetting, TranscriptionEngine engine,
                                            const QList<SpeechLocale>& installed, bool hasOpenAIKey)
{
    TranscriptionPlan plan;
    // An empty setting counts as "auto", and "auto" means "ko-KR". transcriptionLocaleIdentifier()
    // applies the same mapping, so the two have to change together.
    const QString value = localeSetting.isEmpty() ? QStringLiteral("auto") : localeSetting;
    plan.locale = SpeechLocale::fromIdentifier(
        value == QLatin1String("auto") || value == QLatin1String("ko-KR") ? QStringLiteral("ko-KR") : value);
    plan.engine = engine;
    plan.installed = installed;
    plan.hasOpenAIKey = hasOpenAIKey;
    // Live transcription needs an installed model with exactly the plan's language tag. The pass
    // after the recording asks bestMatch() instead, so the two answers are found separately and
    // one can hold without the other.
    for (const SpeechLocale& model : installed)
        plan.liveAvailable = plan.liveAvailable || model.bcp47() == plan.locale.bcp47();
    // languageOnDevice() reads the plan's locale and installed models, so both must be set by now.
    // The chosen engine alone counts: with the cloud engine and no key this is false even when the
    // device knows the language.
    plan.passAvailable = engine == TranscriptionEngine::cloudDiarized ? hasOpenAIKey : plan.languageOnDevice();
    return plan;
}

TranscriptionPlan TranscriptionPlan::current(std::optional<TranscriptionEngine> engine)
{
    const QString setting =
        UserDefaults::standard().stringOr(QString::fromLatin1(transcribeLocaleKey), QStringLiteral("auto"));
    // A given engine replaces the stored one for this plan only, so a choice can be described
    // without saving it.
    TranscriptionPlan plan = decide(setting, engine.value_or(TranscriptionEngines::current()),
                                    SpeechService::shared()->installedLocales(), FinalPassRunner::hasOpenAIKey());
    // Set after decide(), which has no argument for it; a plan taken straight from decide() keeps
    // the field's initial value.
    plan.hasSummarizerKey = FinalPassRunner::hasSummarizerKey();
    return plan;
}

bool TranscriptionPlan::languageOnDevice() const
{
    // Searched again on each call, so the answer follows the plan's locale and models if they are
    // changed.
    return AppleFileTranscriber::bestMatch(locale, installed).has_value();
}

TranscriptionPlan::Outcome TranscriptionPlan::outcome() const
{
    // The engine is judged first: the cloud case depends only on the OpenAI key, the device case
    // only on the models. Neither looks at liveAvailable or hasSummarizerKey, which is why the
    // texts below test those separately.
    if (engine == TranscriptionEngine::cloudDiarized)
        return hasOpenAIKey ? Outcome::cloud : Outcome::waitsForKey;
    return languageOnDevice() ? Outcome::onDevice : Outcome::waitsForLanguage;
}

// Empty only when the chosen engine can run and live transcription works too. settingsNote()
// relies on that, so a new empty result here would change what it shows.
QString TranscriptionPlan::liveNotice() const
{
    const QString name = transcriptionLanguageName(locale.identifier);
    const QStringList names = languageNames(installed);
    const bool korean = OvikLanguageResolver::isKorean();
    switch (outcome()) {
    case Outcome::onDevice:
        // The pass will still run, so without live transcription the text only tells the user that
        // the words come later.
        if (liveAvailable)
            return QString();
        return korean ? QStringLiteral("이 컴퓨터에서는 ") + name
                            + QStringLiteral(" 실시간 전사를 할 수 없어요 — 녹음은 그대로 되고, 끝나면 이 컴퓨터에서 전사해요.")
                      : QStringLiteral("Live transcription of ") + name
                            + QStringLiteral(" isn't available on this computer — the recording goes on, and it's "
                                             "transcribed on this computer when it stops.");
    case Outcome::cloud:
        if (liveAvailable)
            return QString();
        return korean ? QStringLiteral("이 컴퓨터에서는 ") + name
                            + QStringLiteral(" 실시간 전사를 할 수 없어요 — 녹음이 끝나면 클라우드 엔진이 전사해요.")
                      : QStringLiteral("Live transcription of ") + name
                            + QStringLiteral(" isn't available on this computer — the cloud engine transcribes the "
                                             "recording when it stops.");
    case Outcome::waitsForLanguage:
        if (korean)
            return QStringLiteral("이 컴퓨터에서는 ") + name + QStringLiteral(" 실시간 전사를 할 수 없어요 — 녹음은 그대로 돼요. ")
                   + otherLanguageWay(names, true)
                   + (hasOpenAIKey ? QStringLiteral("클라우드 엔진을 쓰면 전사가 나와요.")
                                   : QStringLiteral("OpenAI 키를 넣고 클라우드 엔진을 쓰면 전사가 나와요."));
        // With Japanese chosen, English installed and no key, the end reads "For a transcript,
        // choose English as the transcription language in Settings › My Info, or add an OpenAI key
        // and use the cloud engine." With no model installed, the part about English drops out and
        // the sentence still holds.
        return QStringLiteral("Live transcription of ") + name
               + QStringLiteral(" isn't available on this computer — the recording goes on. For a transcript, ")
               + otherLanguageWay(names, false)
               + (hasOpenAIKey ? QStringLiteral("use the cloud engine.")
                               : QStringLiteral("add an OpenAI key and use the cloud engine."));
    case Outcome::waitsForKey:
        // Unlike the two cases above, this one speaks up even when live transcription works,
        // because the chosen engine can't run after the recording.
        if (liveAvailable)
            return pick("클라우드 엔진은 OpenAI 키가 없어서 아직 못 써요 — 녹음이 끝나면 실시간 전사만 남아요. 설정 › API 키에 "
                        "OpenAI 키를 넣거나 전사 엔진을 '기기에서 (무료)'로 바꾸세요.",
                        "The cloud engine can't run without an OpenAI key — the recording keeps only its live "
                        "transcript. Add an OpenAI key in Settings › API Keys, or choose \"On this device (free)\" as "
                        "the transcription engine.");
        return korean ? QStringLiteral("이 컴퓨터에서는 ") + name
                            + QStringLiteral(" 실시간 전사를 할 수 없고, 클라우드 엔진은 OpenAI 키가 없어서 아직 못 써요 — "
                                             "녹음은 그대로 돼요. 설정 › API 키에 OpenAI 키를 넣으면 전사가 나와요.")
                      : QStringLiteral("Live transcription of ") + name
                            + QStringLiteral(" isn't available on this computer, and the cloud engine can't run "
                                             "without an OpenAI key — the recording goes on. For a transcript, add an "
                                             "OpenAI key in Settings › API Keys.");
    }
    // The switch has no default, so a compiler that warns about unhandled enum values points here
    // when an outcome is added. This return only serves a value outside the enum.
    return QString();
}

// Speaks only when the pass can't run. A missing live transcription alone stays silent here, while
// liveNotice() reports it.
QString TranscriptionPlan::startNotice() const
{
    switch (outcome()) {
    case Outcome::onDevice:
    case Outcome::cloud:
        return QString();
    case Outcome::waitsForLanguage: {
        const QString name = transcriptionLanguageName(locale.identifier);
        return OvikLanguageResolver::isKorean()
                   ? QStringLiteral("이 컴퓨터에서는 ") + koreanWithParticle(name, QStringLiteral("를"))
                         + QStringLiteral(" 전사할 수 없어요 — 오디오만 녹음해요")
                   : name + QStringLiteral(" can't be transcribed on this computer — recording the audio only");
    }
    case Outcome::waitsForKey:
        // Without the key the live transcript is all that remains, so the text depends on whether
        // there will be one.
        return liveAvailable ? pick("OpenAI 키가 없어서 실시간 전사만 남아요", "No OpenAI key — only the live transcript is kept")
                             : pick("OpenAI 키가 없어서 전사하지 않아요 — 오디오만 녹음해요",
                                    "No OpenAI key, so no transcript — recording the audio only");
    }
    return QString();
}

QString TranscriptionPlan::notchLabel() const
{
    // Tests the same cases as startNotice() in shorter words; a change to the conditions of one
    // belongs in the other too.
    switch (outcome()) {
    case Outcome::onDevice:
    case Outcome::cloud:
        return QString();
    case Outcome::waitsForLanguage: {
        const QString name = transcriptionLanguageName(locale.identifier);
        return OvikLanguageResolver::isKorean()
                   ? QStringLiteral("녹음 중 · ") + koreanWithParticle(name, QStringLiteral("는"))
                         + QStringLiteral(" 여기서 전사 못 해요")
                   : QStringLiteral("Recording · ") + name + QStringLiteral(" can't be transcribed here");
    }
    case Outcome::waitsForKey:
        return liveAvailable ? pick("듣고 있어요 · 키가 없어 요약 없음", "Listening · no key, no summary")
                             : pick("녹음 중 · OpenAI 키가 없어 전사 없음", "Recording · no OpenAI key, no transcript");
    }
    return QString();
}

QString TranscriptionPlan::stopNotice() const
{
    // In a plan from decide() this holds exactly for the outcomes onDevice and cloud. With a
    // summarizer key everything is on its way and nothing needs saying.
    if (passAvailable)
        return hasSummarizerKey ? QString()
                                : pick("녹음을 저장했어요 — 전사는 곧 나와요. 요약은 설정 › API 키에 Anthropic이나 OpenAI 키가 "
                                       "있어야 만들어요",
                                       "Recording saved — the transcript is on its way. A summary needs an Anthropic "
                                       "or OpenAI key in Settings › API Keys");
    // The one blocked case that still leaves text behind. What falls through to the last message
    // is a language the device lacks, or a missing key without live transcription.
    if (outcome() == Outcome::waitsForKey && liveAvailable)
        return pick("녹음과 실시간 전사를 저장했어요 — 요약은 아직 없어요. 방법은 녹음 페이지에 있어요",
                    "Recording saved with its live transcript — no summary yet. Its page says how to get one");
    return pick("녹음을 저장했어요 — 전사와 요약은 아직 없어요. 방법은 녹음 페이지에 있어요",
                "Recording saved — no transcript or summary yet. Its page says how to get them");
}

// Empty means that nothing in the plan blocks the pass. The wording is for a recording already
// made, so it says that the audio is kept and what would get it transcribed.
QString TranscriptionPlan::passBlockedMessage() const
{
    const QString name = transcriptionLanguageName(locale.identifier);
    const QStringList names = languageNames(installed);
    const bool korean = OvikLanguageResolver::isKorean();
    switch (outcome()) {
    case Outcome::onDevice:
    case Outcome::cloud:
        return QString();
    case Outcome::waitsForLanguage:
        if (korean)
            return QStringLiteral("이 컴퓨터에서는 ") + name
                   + QStringLiteral(" 전사를 할 수 없어서 전사가 없어요. 오디오는 그대로 있어요 — ") + otherLanguageWay(names, true)
                   + (hasOpenAIKey ? QStringLiteral("클라우드 엔진을 고르면 바로 전사해요.")
                                   : QStringLiteral("OpenAI 키를 넣고 클라우드 엔진을 고르면 바로 전사해요."));
        // The way to another language ends in "or", so the cloud engine closes the sentence in
        // either form. With a key in place only the engine has to be chosen; without one the key
        // is named first.
        return name + QStringLiteral(" can't be transcribed on this computer, so there's no transcript. The audio is kept — ")
               + otherLanguageWay(names, false)
               + (hasOpenAIKey ? QStringLiteral("choose the cloud engine, and it's transcribed right away.")
                               : QStringLiteral("add an OpenAI key and choose the cloud engine, and it's transcribed "
                                                "right away."));
    case Outcome::waitsForKey:
        // Only a key helps a language the device does not know; for one it
        // knows, the on-device engine is the other way.
        if (languageOnDevice())
            return FinalPassRunner::noKeyMessage();
        return pick("클라우드 엔진은 OpenAI 키가 있어야 해서 아직 전사하지 못했어요. 오디오는 그대로 있어요 — 설정 › API 키에 "
                    "OpenAI 키를 넣으면 바로 전사해요.",
                    "The cloud engine needs an OpenAI key, so there's no transcript yet. The audio is kept — add an "
                    "OpenAI key in Settings › API Keys and it's transcribed right away.");
    }
    return QString();
}

QString TranscriptionPlan::retryDescription() const
{
    // Transcribing on the device needs no network, so this is the one outcome whose text does not
    // wait for a connection.
    if (outcome() == Outcome::onDevice)
        return pick("오디오는 이 기기에 그대로 있어요. 이 컴퓨터에서 다시 전사해요 — 비용 0원, 네트워크 없이. 지금 바로 시켜도 돼요.",
                    "The audio is still on this device. It's transcribed again on this computer — free, no network. "
                    "Start it now if you like.");
    return pick("오디오는 이 기기에 그대로 있어요. 연결되면 자동으로 다시 시도하고, 지금 바로 시켜도 돼요.",
                "The audio is still on this device. OVIK retries automatically once it can reach the network — or "
                "start it now.");
}

QString TranscriptionPlan::settingsNote() const
{
    // An obstacle goes before the plain description. Once the notice is empty, the outcome can
    // only be cloud or onDevice with live transcription working, so the last text needs no test of
    // its own.
    const QString notice = liveNotice();
    if (!notice.isEmpty())
        return notice;
    if (outcome() == Outcome::cloud)
        return pick("녹음이 끝나면 클라우드 엔진(OpenAI)이 전사해요 — 오디오 분 단위로 과금돼요.",
                    "The cloud engine (OpenAI) transcribes each recording when it stops — billed per minute of audio.");
    return pick("녹음이 끝나면 이 컴퓨터에서 전사해요 — 비용 0원, 네트워크 없이.",
                "Recordings are transcribed on this computer when they stop — free, no network.");
}

QString TranscriptionPlan::transcriptionFooter() const
{
    // Depends on live transcription only, not on the engine or the keys, since the setting it
    // explains concerns what runs after the recording.
    if (liveAvailable)
        return pick("녹음 중에는 언제나 기기에서 무료로 전사해요 — 와이파이가 없어도 글자는 남습니다. 여기서 고르는 건 녹음이 "
                    "끝난 뒤의 마무리 패스예요.",
                    "While recording, OVIK always transcribes on-device for free — the words survive even with no "
                    "network. This setting picks what runs after the recording ends.");
    const QString name = transcriptionLanguageName(locale.identifier);
    const QStringList names = languageNames(installed);
    if (OvikLanguageResolver::isKorean())
        return (names.isEmpty() ? QStringLiteral("이 컴퓨터에는 녹음 중 실시간 전사가 없어요 — ")
                                : QStringLiteral("녹음 중 실시간 전사는 이 컴퓨터에서 ") + names.join(QStringLiteral(", "))
                                      + QStringLiteral("만 돼요 — "))
               + name
               + QStringLiteral(" 녹음은 끝난 뒤 클라우드 엔진이 전사해요(OpenAI 키 필요). 여기서 고르는 건 녹음이 끝난 뒤의 "
                                "마무리 패스예요.");
    // With Korean and English installed and Japanese chosen, this begins "Live transcription on
    // this computer knows Korean and English only — Japanese recordings are transcribed by the
    // cloud engine". With no models the first half says there is no live transcription at all.
    return (names.isEmpty() ? QStringLiteral("This computer has no live transcription — ")
                            : QStringLiteral("Live transcription on this computer knows ")
                                  + names.join(QStringLiteral(" and ")) + QStringLiteral(" only — "))
           + name
           + QStringLiteral(" recordings are transcribed by the cloud engine after they stop (it needs an OpenAI key). "
                            "This setting picks what runs after the recording ends.");
}

namespace {

// What a recording made under `plan` keeps when it stops, and the way to
// what it lacks, as one sentence (the idle line's and the tour's).
QString afterStopSentence(const TranscriptionPlan& plan)
{
    const bool korean = OvikLanguageResolver::isKorean();
    // Both callers return early when writesSummary() holds, so a plan that gets here with a
    // working pass is one whose summary is still missing, and the text explains that.
    if (plan.passAvailable)
        return pick("끝나면 이 컴퓨터에서 전사해요 — 요약은 설정 › API 키에 Anthropic이나 OpenAI 키가 있어야 만들어요.",
                    "When you stop, it's transcribed on this computer — a summary needs an Anthropic or OpenAI key "
                    "in Settings › API Keys.");
    // A plan from decide() reaches this switch only with one of the two waiting outcomes; the
    // other two are listed at the end to keep the switch complete.
    switch (plan.outcome()) {
    case TranscriptionPlan::Outcome::waitsForLanguage: {
        const QString name = transcriptionLanguageName(plan.locale.identifier);
        // Only the transcript waits for the OpenAI key when a summarizer
        // already has its key.
        if (korean)
            return QStringLiteral("이 컴퓨터에서는 ") + koreanWithParticle(name, QStringLiteral("를"))
                   + QStringLiteral(" 전사할 수 없어 오디오만 녹음돼요 — ")
                   + (plan.hasOpenAIKey        ? QStringLiteral("설정에서 클라우드 엔진을 고르면 전사와 요약이 나와요.")
                      : plan.hasSummarizerKey ? QStringLiteral("설정 › API 키에 OpenAI 키를 넣고 클라우드 엔진을 쓰면 전사가 "
                                                               "나오고, 요약은 전사가 생기면 바로 만들어요.")
                                              : QStringLiteral("설정 › API 키에 OpenAI 키를 넣고 클라우드 엔진을 쓰면 전사와 "
                                                               "요약이 나와요."));
        // In English the language the device knows is named as a way too.
        const QString way = otherLanguageWay(languageNames(plan.installed), false);
        const QString start = name + QStringLiteral(" can't be transcribed on this computer, so only the audio is recorded — ");
        const QString cloud = QStringLiteral("add an OpenAI key in Settings › API Keys and use the cloud engine");
        // The key is already there, so only the choice of engine is missing and the sentence
        // leaves out the part about adding one.
        if (plan.hasOpenAIKey)
            return start + QStringLiteral("for a transcript and summary, ") + way
                   + QStringLiteral("choose the cloud engine in Settings.");
        if (plan.hasSummarizerKey)
            return start + QStringLiteral("for a transcript, ") + way + cloud
                   + QStringLiteral("; a summary follows once it's transcribed.");
        // With no other language to offer, the OpenAI key and the cloud engine are the single way
        // to both transcript and summary, so one clause covers the two.
        if (way.isEmpty())
            return start + QStringLiteral("for a transcript and summary, ") + cloud + QStringLiteral(".");
        // Switching to a language the device knows gives a transcript without any key, but no
        // summary. That is why the summary gets its own clause here instead of sharing the
        // transcript's.
        return start + QStringLiteral("for a transcript, ") + way + cloud
               + QStringLiteral("; a summary needs an Anthropic or OpenAI key.");
    }
    case TranscriptionPlan::Outcome::waitsForKey:
        // The live transcript survives without the key, so only the summary is described as
        // missing.
        if (plan.liveAvailable)
            return pick("끝나면 실시간 전사가 남아요 — 요약은 설정 › API 키에 OpenAI 키를 넣으면 나와요.",
                        "When you stop, its live transcript is kept — a summary needs an OpenAI key in Settings › "
                        "API Keys.");
        return pick("OpenAI 키가 없어 오디오만 녹음돼요 — 설정 › API 키에 넣으면 전사와 요약이 나와요.",
                    "With no OpenAI key only the audio is recorded — add one in Settings › API Keys for a "
                    "transcript and summary.");
    case TranscriptionPlan::Outcome::onDevice:
    case TranscriptionPlan::Outcome::cloud:
        break;
    }
    return QString();
}

} // namespace

// Goes through the same cases as afterStopSentence(), worded as an invitation and without a final
// full stop. A change in what a plan can deliver has to reach both.
QString TranscriptionPlan::firstMeetingQuest() const
{
    if (writesSummary())
        return QString();
    if (passAvailable)
        return pick("첫 회의를 녹음해보세요 — 끝나면 전사가 도착해요 (요약은 API 키가 있어야 해요)",
                    "Record your first meeting — a transcript lands when it ends (a summary needs an API key)");
    switch (outcome()) {
    case Outcome::waitsForLanguage: {
        const QString name = transcriptionLanguageName(locale.identifier);
        // Only the transcript waits for the OpenAI key when a summarizer
        // already has its key.
        if (OvikLanguageResolver::isKorean())
            return QStringLiteral("첫 회의를 녹음해보세요 — 오디오가 녹음돼요. ") + name
                   + (hasOpenAIKey        ? QStringLiteral(" 전사와 요약은 클라우드 엔진을 고르면 나와요")
                      : hasSummarizerKey ? QStringLiteral(" 전사는 OpenAI 키를 넣고 설정에서 클라우드 엔진을 골라야 나오고, "
                                                          "요약은 전사가 생기면 나와요")
                                         : QStringLiteral(" 전사와 요약은 OpenAI 키를 넣고 설정에서 클라우드 엔진을 골라야 "
                                                          "나와요"));
        // In English the language the device knows is named as a way too.
        const QString way = otherLanguageWay(languageNames(installed), false);
        const QString start = QStringLiteral("Record your first meeting — the audio is recorded. ");
        // The two forms are built differently. With English installed it reads "For a transcript
        // and summary, choose English as the transcription language in Settings › My Info, or the
        // cloud engine for Japanese": the verb comes from the other-language text, so it isn't
        // repeated.
        if (hasOpenAIKey)
            return start
                   + (way.isEmpty() ? QStringLiteral("Choose the cloud engine to transcribe ") + name
                                          + QStringLiteral(" and summarize")
                                    : QStringLiteral("For a transcript and summary, ") + way
                                          + QStringLiteral("the cloud engine for ") + name);
        // A key alone changes nothing: the engine stays as chosen until the
        // cloud one is picked in Settings.
        const QString keyAndEngine = QStringLiteral("add an OpenAI key and choose the cloud engine in Settings for ");
        // The shared text ends in "for ", so the language name has to follow it directly before
        // anything else is added.
        if (hasSummarizerKey)
            return start + QStringLiteral("For a transcript, ") + way + keyAndEngine + name
                   + QStringLiteral("; a summary follows once it's transcribed");
        if (way.isEmpty())
            return start + QStringLiteral("Transcribing ") + name
                   + QStringLiteral(" and summarizing need an OpenAI key and the cloud engine, chosen in Settings");
        return start + QStringLiteral("For a transcript, ") + way + keyAndEngine + name
               + QStringLiteral("; a summary needs an Anthropic or OpenAI key");
    }
    case Outcome::waitsForKey:
        // Both forms need the same key; they differ in whether a live transcript or only the audio
        // is left until it is there.
        return liveAvailable ? pick("첫 회의를 녹음해보세요 — 실시간 전사가 남아요 (요약은 OpenAI 키가 있어야 해요)",
                                    "Record your first meeting — its live transcript is kept (a summary needs an "
                                    "OpenAI key)")
                             : pick("첫 회의를 녹음해보세요 — 오디오가 녹음돼요. 전사와 요약은 OpenAI 키가 있어야 해요",
                                    "Record your first meeting — the audio is recorded. A transcript and summary "
                                    "need an OpenAI key");
    // Not reached by a plan from decide(), where these outcomes go with passAvailable and have
    // returned above.
    case Outcome::onDevice:
    case Outcome::cloud:
        break;
    }
    return QString();
}

QString TranscriptionPlan::storyEarsHint() const
{
    const QString name = transcriptionLanguageName(locale.identifier);
    const bool korean = OvikLanguageResolver::isKorean();
    switch (outcome()) {
    case Outcome::cloud:
        return QString();
    case Outcome::onDevice:
        // A key does not change the engine by itself, so both texts also name the choice in
        // Settings. They differ in whether the key is confirmed as kept or offered as an option.
        return hasOpenAIKey ? pick("OpenAI 키를 보관했어요 — 설정에서 클라우드 엔진을 고르면 다중 화자 분리가 켜져요",
                                   "Your OpenAI key is kept — choose the cloud engine in Settings to turn on "
                                   "multi-speaker separation")
                            : pick("선택: OpenAI 키를 넣고 설정에서 클라우드 엔진을 고르면 다중 화자 분리가 켜져요",
                                   "Optional: an OpenAI key, with the cloud engine chosen in Settings, turns on "
                                   "multi-speaker separation");
    case Outcome::waitsForLanguage:
        if (korean)
            return QStringLiteral("이 컴퓨터에서는 ") + koreanWithParticle(name, QStringLiteral("를"))
                   + QStringLiteral(" 전사할 수 없어서 녹음은 오디오만 남아요 — ")
                   + (hasOpenAIKey ? QStringLiteral("OpenAI 키는 보관했어요. 설정에서 클라우드 엔진을 고르면 전사하고 화자도 "
                                                    "나눠요")
                                   : QStringLiteral("여기에 OpenAI 키를 넣고 설정에서 클라우드 엔진을 고르면 전사하고 화자도 "
                                                    "나눠요"));
        // In English the language the device knows is named as a way too,
        // as the first quest names it.
        {
            // The braces around this part are required: without them the next case label would
            // jump past the initialization of these variables, which C++ does not allow.
            const QString way = otherLanguageWay(languageNames(installed), false);
            const QString start =
                name + QStringLiteral(" can't be transcribed on this computer, so recordings keep only their audio — ");
            if (way.isEmpty())
                return start
                       + (hasOpenAIKey ? QStringLiteral("your OpenAI key is kept; choose the cloud engine in Settings to "
                                                        "transcribe them and tell speakers apart")
                                       : QStringLiteral("add an OpenAI key here and choose the cloud engine in Settings "
                                                        "to transcribe them and tell speakers apart"));
            // When the key is kept, that is said as a sentence of its own first, so that the other
            // language and the cloud engine can follow as two equal ways to a transcript.
            return start
                   + (hasOpenAIKey ? QStringLiteral("your OpenAI key is kept. For a transcript, ") + way
                                         + QStringLiteral("choose the cloud engine in Settings, which also tells "
                                                          "speakers apart")
                                   : QStringLiteral("for a transcript, ") + way
                                         + QStringLiteral("add an OpenAI key here and choose the cloud engine in "
                                                          "Settings, which also tells speakers apart"));
        }
    case Outcome::waitsForKey:
        // The engine is already chosen, so the key is the only step named; the last sentence says
        // what recordings hold until then.
        return liveAvailable
                   ? pick("클라우드 엔진을 골라 뒀어요 — 여기에 OpenAI 키를 넣으면 전사하고 화자도 나눠요. 그 전에는 "
                          "실시간 전사만 남아요",
                          "The cloud engine is chosen — add an OpenAI key here and recordings are transcribed with "
                          "speakers told apart. Until then only their live transcript is kept")
                   : pick("클라우드 엔진을 골라 뒀어요 — 여기에 OpenAI 키를 넣으면 전사하고 화자도 나눠요. 그 전에는 "
                          "오디오만 남아요",
                          "The cloud engine is chosen — add an OpenAI key here and recordings are transcribed with "
                          "speakers told apart. Until then only their audio is kept");
    }
    return QString();
}

QString TranscriptionPlan::storyEarsDetail() const
{
    // Has to be tested before passAvailable, which is true for the cloud outcome as well. After
    // this return a working pass means the device, where no separation of speakers is promised.
    if (outcome() == Outcome::cloud)
        return pick("여러 사람이 말해도 누가 말했는지 가려내고, TL;DR·결정·액션 아이템으로 정리해요.",
                    "Tells speakers apart in a room, then writes the TL;DR, decisions, and action items.");
    if (passAvailable)
        return hasSummarizerKey
                   ? pick("이 컴퓨터에서 회의를 전사하고, TL;DR·결정·액션 아이템으로 정리해요.",
                          "Transcribes meetings on this computer, then writes the TL;DR, decisions, and action items.")
                   : pick("이 컴퓨터에서 회의를 전사해요 — TL;DR·결정·액션 아이템은 Anthropic이나 OpenAI 키가 있어야 "
                          "정리해요.",
                          "Transcribes meetings on this computer — the TL;DR, decisions, and action items need an "
                          "Anthropic or OpenAI key.");
    // Here the live transcript is kept without a write-up; the remaining plans fall through to the
    // text about audio only.
    if (outcome() == Outcome::waitsForKey && liveAvailable)
        return pick("회의를 녹음하고 실시간 전사를 남겨요 — 지금은 정리하지 못해요.",
                    "Records meetings and keeps their live transcript — no write-up for now.");
    return pick("회의를 녹음해요 — 지금은 오디오만 남아요.", "Records meetings — for now only their audio is kept.");
}

QString TranscriptionPlan::storyEarsBadge() const
{
    // The tests run from the most a plan can deliver to the least, and the first that holds wins.
    // A device plan that can transcribe but not summarize stops at "TRANSCRIPT ONLY". The steps
    // match storyEarsDetail(), so badge and detail should change together.
    if (writesSummary())
        return pick("깨어남", "AWAKE");
    if (passAvailable)
        return pick("전사만", "TRANSCRIPT ONLY");
    if (outcome() == Outcome::waitsForKey && liveAvailable)
        return pick("실시간 전사만", "LIVE TRANSCRIPT ONLY");
    return pick("오디오만", "AUDIO ONLY");
}

QString TranscriptionPlan::recordIdleLine() const
{
    if (writesSummary())
        return QString();
    // Both opening sentences end in a space because the sentence about what happens after the stop
    // is joined straight on.
    return pick("OVIK를 누르면 바로 듣기 시작해요. ", "Tap OVIK and it starts listening. ") + afterStopSentence(*this);
}

QString TranscriptionPlan::tourLibraryBody() const
{
    if (writesSummary())
        return QString();
    // One text serves every plan without a summary: it promises transcript and notes only once
    // they are made, so the outcome needs no test.
    return pick("모든 녹음이 여기 있어요 — 전사와 요약이 생기면 함께요. 노트 안에서 복사·전송·공유하고, 저와 그 회의에 대해 "
                "대화할 수 있어요.",
                "Every recording, with its transcript and notes once they're made. Copy, send, share from inside a "
                "note, or talk to me about it.");
}

QString TranscriptionPlan::tourFirstRecordingBody() const
{
    if (writesSummary())
        return QString();
    return pick("30초만 아무 말이나 해보세요 — 오늘 할 일이나 방금 회의 내용. ",
                "Talk for 30 seconds — today's plan, the last meeting. ")
           + afterStopSentence(*this);
}

QString TranscriptionPlan::passSource(const QList<QString>& languageHints) const
{
    // value(0) gives an empty string when there are no hints, so an automatic language is written
    // as "cloudDiarized:" with nothing after the colon. transcriptSourceText() reads that as a
    // language found by the service.
    if (engine == TranscriptionEngine::cloudDiarized)
        return toRaw(engine) + QLatin1Char(':') + languageHints.value(0);
    const std::optional<SpeechLocale> model = AppleFileTranscriber::bestMatch(locale, installed);
    // Records the tag of the model that matched, which need not be the one in the setting. Without
    // a match the wanted locale stands in, for example "localFree:ja-JP".
    return toRaw(engine) + QLatin1Char(':') + (model ? model->bcp47() : locale.bcp47());
}

QString transcriptionLanguageName(const QString& localeOrCode)
{
    // Takes full identifiers and bare codes alike. When no language code can be read from the
    // input, the input itself in lower case is tried as the code.
    const QString code = SpeechLocale::fromIdentifier(localeOrCode).languageCode().isEmpty()
                             ? localeOrCode.toLower()
                             : SpeechLocale::fromIdentifier(localeOrCode).languageCode().toLower();
    if (code == QLatin1String("ko"))
        return OvikLanguageResolver::pick(QStringLiteral("한국어"), QStringLiteral("Korean"));
    if (code == QLatin1String("en"))
        return OvikLanguageResolver::pick(QStringLiteral("영어"), QStringLiteral("English"));
    if (code == QLatin1String("ja"))
        return OvikLanguageResolver::pick(QStringLiteral("일본어"), QStringLiteral("Japanese"));
    if (code == QLatin1String("zh"))
        return OvikLanguageResolver::pick(QStringLiteral("중국어"), QStringLiteral("Chinese"));
    const QLocale::Language language = QLocale(code).language();
    // QLocale falls back to the C locale for a code it doesn't know. Its name would mean nothing
    // to a user, so the text passed in is shown as it came.
    if (language == QLocale::C || language == QLocale::AnyLanguage)
        return localeOrCode;
    // Qt returns this name in English whatever the language of the program, so a code outside the
    // four above, such as "fr", shows "French" in Korean texts too.
    return QLocale::languageToString(language);
}

QString onDeviceLanguagesText(const QList<SpeechLocale>& installed)
{
    const QStringList names = languageNames(installed);
    // An empty list gets a word of its own, so that the text is never blank.
    if (names.isEmpty())
        return OvikLanguageResolver::pick(QStringLiteral("없음"), QStringLiteral("none"));
    return names.join(QStringLiteral(", "));
}

QStringList onDeviceLanguageCodes()
{
    QStringList codes;
    // Asks the speech service on every call, so newly installed models show up. Regions are
    // dropped: "en-US" and "en-GB" give one "en", and a model without a language code is left out.
    for (const SpeechLocale& locale : SpeechService::shared()->installedLocales()) {
        const QString code = locale.languageCode().toLower();
        if (!code.isEmpty() && !codes.contains(code))
            codes << code;
    }
    return codes;
}

QString transcriptSourceText(const std::optional<QString>& source)
{
    if (!source)
        return QString();
    // Splits at the first colon. A source that is absent or has no colon gives an empty text
    // rather than a guess.
    const qsizetype colon = source->indexOf(QLatin1Char(':'));
    if (colon < 0)
        return QString();
    const QString engine = source->left(colon);
    const QString language = source->mid(colon + 1);
    const QString prefix = OvikLanguageResolver::pick(QStringLiteral("전사: "), QStringLiteral("Transcript: "));
    const QString named = language.isEmpty() ? QString() : transcriptionLanguageName(language);
    // "live" is not one of the engines; it marks text written during the recording. This case and
    // the device engine need a language to name, so with nothing after the colon they end in the
    // empty text below.
    if (engine == QLatin1String("live") && !named.isEmpty())
        return prefix + named
               + OvikLanguageResolver::pick(QStringLiteral(" · 녹음 중 이 컴퓨터에서 실시간"),
                                            QStringLiteral(" · live, on this computer"));
    if (engine == toRaw(TranscriptionEngine::localFree) && !named.isEmpty())
        return prefix + named + OvikLanguageResolver::pick(QStringLiteral(" · 이 컴퓨터에서"), QStringLiteral(" · on this computer"));
    // The cloud engine may have no language recorded: "cloudDiarized:" becomes "Transcript:
    // language found by the service · cloud with speaker separation", while "cloudDiarized:ko"
    // names Korean instead.
    if (engine == toRaw(TranscriptionEngine::cloudDiarized))
        return prefix
               + (named.isEmpty() ? OvikLanguageResolver::pick(QStringLiteral("언어 자동 감지"),
                                                               QStringLiteral("language found by the service"))
                                  : named)
               + OvikLanguageResolver::pick(QStringLiteral(" · 클라우드 화자분리"),
                                            QStringLiteral(" · cloud with speaker separation"));
    return QString();
}

} // namespace ovik
