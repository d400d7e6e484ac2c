#include "App/Recording/TranscriptionPlan.h"

#include "App/Recording/TranscriptionLanguageHints.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/UserDefaults.h"
#include "Transcribe/AppleFileTranscriber.h"

#include <QLocale>

namespace ovik {

namespace {

// "로" after a vowel or ㄹ, "으로" after any other final consonant.
QString towardsParticle(const QString& word)
{
    if (word.isEmpty())
        return QStringLiteral("로");
    const char16_t last = word.back().unicode();
    if (last >= 0xAC00 && last <= 0xD7A3) {
        const int final = (last - 0xAC00) % 28;
        if (final != 0 && final != 8)
            return QStringLiteral("으로");
    }
    return QStringLiteral("로");
}

// The installed languages by name, each once, in the order of the models.
QStringList languageNames(const QList<SpeechLocale>& installed)
{
    QStringList names;
    for (const SpeechLocale& locale : installed) {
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
    if (names.isEmpty())
        return QString();
    if (korean)
        return QStringLiteral("설정 › 내 정보 › 전사 언어를 ") + names.first() + towardsParticle(names.first())
               + QStringLiteral(" 바꾸거나 ");
    return QStringLiteral("choose ") + names.join(QStringLiteral(" or "))
           + QStringLiteral(" as the transcription language in Settings › My Info, or ");
}

} // namespace

TranscriptionPlan TranscriptionPlan::decide(const QString& localeSetting, TranscriptionEngine engine,
                                            const QList<SpeechLocale>& installed)
{
    TranscriptionPlan plan;
    const QString value = localeSetting.isEmpty() ? QStringLiteral("auto") : localeSetting;
    plan.locale = SpeechLocale::fromIdentifier(
        value == QLatin1String("auto") || value == QLatin1String("ko-KR") ? QStringLiteral("ko-KR") : value);
    plan.engine = engine;
    plan.installed = installed;
    for (const SpeechLocale& model : installed)
        plan.liveAvailable = plan.liveAvailable || model.bcp47() == plan.locale.bcp47();
    plan.passAvailable = engine == TranscriptionEngine::cloudDiarized
                         || AppleFileTranscriber::bestMatch(plan.locale, installed).has_value();
    return plan;
}

TranscriptionPlan TranscriptionPlan::current(std::optional<TranscriptionEngine> engine)
{
    const QString setting =
        UserDefaults::standard().stringOr(QString::fromLatin1(transcribeLocaleKey), QStringLiteral("auto"));
    return decide(setting, engine.value_or(TranscriptionEngines::current()), SpeechService::shared()->installedLocales());
}

QString TranscriptionPlan::liveNotice() const
{
    if (liveAvailable)
        return QString();
    const QString name = transcriptionLanguageName(locale.identifier);
    const QStringList names = languageNames(installed);
    const bool korean = OvikLanguageResolver::isKorean();
    if (engine == TranscriptionEngine::cloudDiarized)
        return korean ? QStringLiteral("이 컴퓨터에서는 ") + name
                            + QStringLiteral(" 실시간 전사를 할 수 없어요 — 녹음이 끝나면 클라우드 엔진이 전사해요.")
                      : QStringLiteral("Live transcription of ") + name
                            + QStringLiteral(" isn't available on this computer — the cloud engine transcribes the "
                                             "recording when it stops.");
    if (korean)
        return QStringLiteral("이 컴퓨터에서는 ") + name + QStringLiteral(" 실시간 전사를 할 수 없어요 — 녹음은 그대로 돼요. ")
               + otherLanguageWay(names, true) + QStringLiteral("클라우드 엔진을 쓰면 전사가 나와요.");
    return QStringLiteral("Live transcription of ") + name
           + QStringLiteral(" isn't available on this computer — the recording goes on. For a transcript, ")
           + otherLanguageWay(names, false) + QStringLiteral("use the cloud engine.");
}

QString TranscriptionPlan::passBlockedMessage() const
{
    if (passAvailable)
        return QString();
    const QString name = transcriptionLanguageName(locale.identifier);
    const QStringList names = languageNames(installed);
    const bool korean = OvikLanguageResolver::isKorean();
    if (korean)
        return QStringLiteral("이 컴퓨터에서는 ") + name + QStringLiteral(" 전사를 할 수 없어서 전사가 없어요. 오디오는 그대로 있어요 — ")
               + otherLanguageWay(names, true) + QStringLiteral("클라우드 엔진을 고른 뒤 '지금 다시 시도'를 누르세요.");
    return name + QStringLiteral(" can't be transcribed on this computer, so there's no transcript. The audio is kept — ")
           + otherLanguageWay(names, false) + QStringLiteral("choose the cloud engine, then press \"Retry now\".");
}

QString TranscriptionPlan::passSource(const QList<QString>& languageHints) const
{
    if (engine == TranscriptionEngine::cloudDiarized)
        return toRaw(engine) + QLatin1Char(':') + languageHints.value(0);
    const std::optional<SpeechLocale> model = AppleFileTranscriber::bestMatch(locale, installed);
    return toRaw(engine) + QLatin1Char(':') + (model ? model->bcp47() : locale.bcp47());
}

QString transcriptionLanguageName(const QString& localeOrCode)
{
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
    if (language == QLocale::C || language == QLocale::AnyLanguage)
        return localeOrCode;
    return QLocale::languageToString(language);
}

QString onDeviceLanguagesText(const QList<SpeechLocale>& installed)
{
    const QStringList names = languageNames(installed);
    if (names.isEmpty())
        return OvikLanguageResolver::pick(QStringLiteral("없음"), QStringLiteral("none"));
    return names.join(QStringLiteral(", "));
}

QStringList onDeviceLanguageCodes()
{
    QStringList codes;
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
    const qsizetype colon = source->indexOf(QLatin1Char(':'));
    if (colon < 0)
        return QString();
    const QString engine = source->left(colon);
    const QString language = source->mid(colon + 1);
    const QString prefix = OvikLanguageResolver::pick(QStringLiteral("전사: "), QStringLiteral("Transcript: "));
    const QString named = language.isEmpty() ? QString() : transcriptionLanguageName(language);
    if (engine == QLatin1String("live") && !named.isEmpty())
        return prefix + named
               + OvikLanguageResolver::pick(QStringLiteral(" · 녹음 중 이 컴퓨터에서 실시간"),
                                            QStringLiteral(" · live, on this computer"));
    if (engine == toRaw(TranscriptionEngine::localFree) && !named.isEmpty())
        return prefix + named + OvikLanguageResolver::pick(QStringLiteral(" · 이 컴퓨터에서"), QStringLiteral(" · on this computer"));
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
