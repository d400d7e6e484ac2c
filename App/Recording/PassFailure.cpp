// What a failed pass tells the user: one sentence by what happened and what
// can be done, never the service's own words.
#include "App/Recording/PassFailure.h"

#include "Core/ApiKeyRule.h"
#include "Core/DateText.h"
#include "Core/KoreanParticle.h"
#include "Core/OvikLanguageResolver.h"
#include "Intelligence/SummarizerError.h"
#include "Transcribe/Transcriber.h"

namespace ovik {

namespace {

using Trouble = UserFacingError::Trouble;

// Both strings are complete before the choice is made, so the callers below build the Korean and
// the English text on every call and drop one. Korean is always the first argument.
QString pick(const QString& korean, const QString& english)
{
    return OvikLanguageResolver::pick(korean, english);
}

// The opening half of message(). It says what the user still has, so reason() only has to tell the
// cause and the remedy. The switch has no default; the empty string after it serves a value
// outside the three stages, and message() would then start with a space.
QString lead(PassFailure::Stage stage)
{
    switch (stage) {
    case PassFailure::Stage::transcript:
        return pick(QStringLiteral("전사를 못 했어요 — 녹음 파일은 그대로 있어요."),
                    QStringLiteral("The transcript couldn't be made — the audio is kept."));
    case PassFailure::Stage::finalTranscript:
        return pick(QStringLiteral("고품질 전사를 못 했어요 — 기기에서 만든 전사는 아래에 그대로 있어요."),
                    QStringLiteral("The high-quality transcript couldn't be made — the one your device made is "
                                   "below, as it was."));
    case PassFailure::Stage::notes:
        return pick(QStringLiteral("전사는 끝나서 저장했지만 노트는 못 만들었어요."),
                    QStringLiteral("The transcript is done and saved, but the notes couldn't be made."));
    }
    return QString();
}

// Used when a single service failed. When two failed, nextStep() gives its own shorter billing
// text, so a change to the page path or to the button's name belongs in both.
QString billing(const QString& service)
{
    // An exact, case-sensitive match. Any other name gets the OpenAI wording and address below.
    if (service == QLatin1String("Anthropic")) {
        const QString address = UserFacingError::anthropicConsoleAddress();
        return pick(QStringLiteral("Anthropic 계정의 크레딧이 다 떨어졌어요. ") + address
                        + QStringLiteral(" › Plans & Billing에서 충전한 다음 '지금 다시 시도'를 눌러 주세요."),
                    QStringLiteral("The Anthropic account is out of credit. Top up at ") + address
                        + QStringLiteral(" › Plans & Billing, then press Retry now."));
    }
    const QString address = UserFacingError::openAIPlatformAddress();
    return pick(QStringLiteral("OpenAI 계정의 크레딧이 다 떨어졌거나 사용 한도를 넘었어요. ") + address
                    + QStringLiteral(" › Billing에서 충전한 다음 '지금 다시 시도'를 눌러 주세요."),
                QStringLiteral("The OpenAI account is out of credit or over its usage limit. Top up at ") + address
                    + QStringLiteral(" › Billing, then press Retry now."));
}

// Whether nextTry is set picks the text: a time to wait for, or word that the tries have ended.
// of() doesn't fill nextTry in, so it has to be set on the failure before message() is called for
// a time to appear.
QString busy(const PassFailure& failure)
{
    const QString& service = failure.service;
    if (failure.nextTry) {
        // Converted to local time so that it agrees with the user's clock. Only the time of day is
        // kept, so a try after midnight shows no date.
        const QString at = DateText::time(failure.nextTry->toLocalTime().time());
        return pick(service + QStringLiteral(" 서버가 지금 바쁘거나 오류를 냈어요. ") + at
                        + QStringLiteral("에 자동으로 다시 시도해요 — 지금 바로 시켜도 돼요."),
                    QStringLiteral("The ") + service + QStringLiteral(" service is busy or failing right now. OVIK tries "
                                                                     "again by itself at ")
                        + at + QStringLiteral(" — or press Retry now."));
    }
    // The automatic tries are used up.
    return pick(service + QStringLiteral(" 서버가 계속 바쁘거나 오류를 내서 자동으로 다시 시도하는 건 멈췄어요. 잠시 뒤에 "
                                         "'지금 다시 시도'를 눌러 주세요."),
                QStringLiteral("The ") + service + QStringLiteral(" service kept being busy or failing, so OVIK stopped "
                                                                 "trying by itself. Press Retry now in a while."));
}

// The service could not be reached. The network's return is promised only
// where the program watches the network; a blocked host or a proxy on a
// machine that stays online is met by the timed tries alone.
QString unreachable(const PassFailure& failure)
{
    // Two conditions give four texts: a timed try is set or not, and the network is watched or
    // not. With nextTry at 14:05 and a watched network, the text offers 14:05 or the connection's
    // return; unwatched, it offers 14:05 alone.
    const QString& service = failure.service;
    if (failure.nextTry) {
        const QString at = DateText::time(failure.nextTry->toLocalTime().time());
        // Ends in a space because the sentence about the next try is appended to it. The two
        // halves go through pick() separately, so each half needs both languages.
        const QString what = pick(QStringLiteral("인터넷에 연결되지 않았거나 네트워크가 막혀서 ") + service
                                      + QStringLiteral("에 닿지 못했어요. "),
                                  QStringLiteral("OVIK couldn't reach ") + service
                                      + QStringLiteral(" — the computer is offline or the network is blocked. "));
        if (failure.networkWatched)
            return what + pick(at + QStringLiteral("에, 또는 연결이 돌아오는 대로 자동으로 다시 시도해요 — 지금 바로 시켜도 돼요."),
                               QStringLiteral("It tries again by itself at ") + at
                                   + QStringLiteral(", or as soon as the connection comes back — or press Retry now."));
        return what + pick(at + QStringLiteral("에 자동으로 다시 시도해요 — 지금 바로 시켜도 돼요."),
                           QStringLiteral("It tries again by itself at ") + at + QStringLiteral(" — or press Retry now."));
    }
    // The timed tries are used up.
    if (failure.networkWatched)
        return pick(QStringLiteral("인터넷에 연결되지 않았거나 네트워크가 막혀서 ") + service
                        + QStringLiteral("에 계속 닿지 못해 시간을 두고 다시 시도하는 건 멈췄어요. 연결이 돌아오면 자동으로 다시 "
                                         "시도해요 — 다시 연결되면 '지금 다시 시도'를 눌러도 돼요."),
                    QStringLiteral("OVIK still couldn't reach ") + service
                        + QStringLiteral(" — the computer is offline or the network is blocked — so it stopped trying "
                                         "at set times. It tries again when the connection comes back — or press Retry "
                                         "now once you're back online."));
    // Neither a timed try nor a watched network is left, so the button is the one way on that this
    // text may offer.
    return pick(QStringLiteral("인터넷에 연결되지 않았거나 네트워크가 막혀서 ") + service
                    + QStringLiteral("에 계속 닿지 못해 자동으로 다시 시도하는 건 멈췄어요. 다시 연결되면 '지금 다시 시도'를 "
                                     "눌러 주세요."),
                QStringLiteral("OVIK still couldn't reach ") + service
                    + QStringLiteral(" — the computer is offline or the network is blocked — so it stopped trying by "
                                     "itself. Press Retry now once you're back online."));
}

// What comes next, for a failure whose sentence has said what happened.
QString nextStep(const PassFailure& failure)
{
    // Called from bothFailed(), where the two services have already been described. It goes by
    // trouble, service and keyNotSent, which belong to the service asked second; the first* fields
    // play no part here.
    const QString& service = failure.service;
    switch (failure.trouble) {
    case Trouble::keyRefused:
        // A non-empty keyNotSent means the key rule stopped the key before any request, so the
        // user is told to put in a key instead of checking one the service refused.
        if (!failure.keyNotSent.isEmpty())
            return pick(QStringLiteral("설정 › API 키에 ") + service
                            + QStringLiteral(" 키를 넣어 주세요 — 새 키를 저장하면 바로 다시 시도해요."),
                        QStringLiteral("Put the ") + service
                            + QStringLiteral(" key in Settings › API Keys — saving a new key tries again right away."));
        return pick(QStringLiteral("설정 › API 키에서 ") + service
                        + QStringLiteral(" 키를 확인해 주세요 — 새 키를 저장하면 바로 다시 시도해요."),
                    QStringLiteral("Check the ") + service
                        + QStringLiteral(" key in Settings › API Keys — saving a new key tries again right away."));
    case Trouble::billing: {
        // The same exact comparison as in billing(), so both texts send a given service's user to
        // the same page.
        const bool anthropic = service == QLatin1String("Anthropic");
        const QString page = (anthropic ? UserFacingError::anthropicConsoleAddress()
                                        : UserFacingError::openAIPlatformAddress())
                             + (anthropic ? QStringLiteral(" › Plans & Billing") : QStringLiteral(" › Billing"));
        return pick(page + QStringLiteral("에서 충전한 다음 '지금 다시 시도'를 눌러 주세요."),
                    QStringLiteral("Top up at ") + page + QStringLiteral(", then press Retry now."));
    }
    case Trouble::busy:
    case Trouble::notAnswering:
    case Trouble::cutOff:
    case Trouble::offline: {
        // The connection's return is offered for offline alone. A busy failure with networkWatched
        // true and nextTry at 14:05 still reads only "at 14:05", since the service had been
        // reached and a restored network would change nothing.
        const bool watched = failure.trouble == Trouble::offline && failure.networkWatched;
        if (failure.nextTry) {
            const QString at = DateText::time(failure.nextTry->toLocalTime().time());
            if (watched)
                return pick(at + QStringLiteral("에, 또는 연결이 돌아오는 대로 자동으로 다시 시도해요 — 지금 바로 시켜도 돼요."),
                            QStringLiteral("OVIK tries again by itself at ") + at
                                + QStringLiteral(", or as soon as the connection comes back — or press Retry now."));
            return pick(at + QStringLiteral("에 자동으로 다시 시도해요 — 지금 바로 시켜도 돼요."),
                        QStringLiteral("OVIK tries again by itself at ") + at + QStringLiteral(" — or press Retry now."));
        }
        if (watched)
            return pick(QStringLiteral("시간을 두고 다시 시도하는 건 멈췄어요. 연결이 돌아오면 자동으로 다시 시도해요 — 다시 "
                                       "연결되면 '지금 다시 시도'를 눌러도 돼요."),
                        QStringLiteral("OVIK stopped trying at set times. It tries again when the connection comes back "
                                       "— or press Retry now once you're back online."));
        // No try is pending and no network event will start one, so the text must leave the next
        // move to the user.
        return pick(QStringLiteral("자동으로 다시 시도하는 건 멈췄어요. 잠시 뒤에 '지금 다시 시도'를 눌러 주세요."),
                    QStringLiteral("OVIK stopped trying by itself. Press Retry now in a while."));
    }
    case Trouble::other:
        break;
    }
    return pick(QStringLiteral("'지금 다시 시도'를 눌러 다시 해 볼 수 있어요."), QStringLiteral("Press Retry now to try again."));
}

// Both services failed: what each did, then what comes next (by the one
// asked instead, whose trouble decides the tries and the buttons).
QString bothFailed(const PassFailure& failure)
{
    // The key rule's own line replaces the general sentence when the first key was never sent;
    // saying that the service refused it would be untrue.
    const QString first = failure.firstKeyNotSent.isEmpty()
                              ? UserFacingError::troubleSentence(failure.firstTrouble, failure.firstService)
                              : failure.firstKeyNotSent;
    // firstTrouble is passed along too, so this sentence can be worded with regard to the one
    // before it.
    const QString second = failure.keyNotSent.isEmpty()
                               ? UserFacingError::insteadSentence(failure.trouble, failure.service, failure.firstTrouble)
                               : failure.keyNotSent;
    // Example: Anthropic was busy, then OpenAI refused its key. The text tells the first, then the
    // second, and ends with checking the OpenAI key, because nextStep() follows the second
    // trouble.
    return first + QLatin1Char(' ') + second + QLatin1Char(' ') + nextStep(failure);
}

// A non-empty firstService is the mark that two services failed. of() sets it only for
// SummarizersFailedError, and its name fallback keeps it from being empty there.
QString reason(const PassFailure& failure)
{
    if (!failure.firstService.isEmpty())
        return bothFailed(failure);
    const QString& service = failure.service;
    switch (failure.trouble) {
    case Trouble::keyRefused:
        if (!failure.keyNotSent.isEmpty())
            return failure.keyNotSent + QLatin1Char(' ')
                   + pick(QStringLiteral("설정 › API 키에 ") + service
                              + QStringLiteral(" 키를 넣어 주세요 — 새 키를 저장하면 바로 다시 시도해요."),
                          QStringLiteral("Put the ") + service
                              + QStringLiteral(" key in Settings › API Keys — saving a new key tries again right "
                                               "away."));
        // The Korean subject particle changes with the last sound of the name before it, so
        // koreanWithParticle() attaches it; a particle fixed in the literal would be wrong for
        // some names.
        return pick(koreanWithParticle(service, QStringLiteral("가")) + QStringLiteral(" API 키를 거절했어요. 설정 › API 키에서 ")
                        + service + QStringLiteral(" 키를 확인해 주세요 — 새 키를 저장하면 바로 다시 시도해요."),
                    service + QStringLiteral(" refused the API key. Check the ") + service
                        + QStringLiteral(" key in Settings › API Keys — saving a new key tries again right away."));
    case Trouble::billing:
        return billing(service);
    case Trouble::busy:
        return busy(failure);
    case Trouble::notAnswering:
    // The service was reached and its reply cut short: not the network
    // either.
    case Trouble::cutOff:
        // Nothing answered at the service's address while the way there
        // works: not the network, and its return would bring nothing.
        return UserFacingError::troubleSentence(failure.trouble, service) + QLatin1Char(' ') + nextStep(failure);
    case Trouble::offline:
        return unreachable(failure);
    case Trouble::other:
        break;
    }
    return pick(QStringLiteral("'지금 다시 시도'를 눌러 다시 해 볼 수 있어요."), QStringLiteral("Press Retry now to try again."));
}

} // namespace

// The error is thrown again so that the handlers can sort it by type. They are tried from top to
// bottom, so the specific ones must stay above std::exception, which would otherwise take any type
// derived from it.
PassFailure PassFailure::of(std::exception_ptr error, Stage stage)
{
    PassFailure failure;
    failure.stage = stage;
    // Taken before the handlers because it is needed after them as well: for finding a key rule's
    // line, for guessing the service and for the detail.
    const QString description = localizedDescription(error);
    try {
        // With a null pointer nothing is thrown and no handler runs; trouble keeps its initial
        // value, and the service and the detail still come from the description.
        if (error)
            std::rethrow_exception(error);
    } catch (const SummarizersFailedError& e) {
        // Told by the one asked instead, naming the first too.
        const PassFailure first = of(e.first(), stage);
        // Replaces the whole object, so the first* fields must be written after it. Example:
        // Anthropic out of credit, then OpenAI busy, gives trouble busy and service OpenAI, with
        // firstTrouble billing and firstService Anthropic.
        failure = of(e.second(), stage);
        failure.firstService = first.service;
        failure.firstTrouble = first.trouble;
        failure.firstKeyNotSent = first.keyNotSent;
        // Both parts went through withoutKeys() and simplified() in their own calls, so this
        // branch can return before those steps at the end.
        failure.detail = first.detail + QStringLiteral(" — ") + failure.detail;
        return failure;
    } catch (const KeyRuleError& e) {
        failure.trouble = Trouble::keyRefused;
        failure.service = e.service();
        failure.keyNotSent = e.line();
    } catch (const std::exception& e) {
        // A first classification, which the key rule check below may still override.
        failure.trouble = UserFacingError::trouble(e);
        // A summarizer's error names its service by its type, whatever its
        // words.
        if (dynamic_cast<const ClaudeSummarizerError*>(&e))
            failure.service = QStringLiteral("Anthropic");
        else if (dynamic_cast<const OpenAISummarizerError*>(&e))
            failure.service = QStringLiteral("OpenAI");
        // A transcriber's failure comes back inside the pipeline's own.
        if (const std::optional<KeyRuleError> key = KeyRuleError::foundIn(description)) {
            // These three change together: keyNotSent speaks of the key of service, and the texts
            // read it only under keyRefused. This runs after the type checks so that the service
            // named by the key rule wins.
            failure.trouble = Trouble::keyRefused;
            failure.service = key->service();
            failure.keyNotSent = key->line();
        }
    } catch (...) {
    }
    // The transcript goes to OpenAI; the notes to Anthropic first, and to
    // OpenAI when that is the key there is (its error is the one that
    // comes back).
    if (failure.service.isEmpty())
        failure.service = description.contains(QLatin1String("anthropic"), Qt::CaseInsensitive)
                              ? QStringLiteral("Anthropic")
                              : QStringLiteral("OpenAI");
    // One line (a reply's HTML body may hold many).
    failure.detail = UserFacingError::withoutKeys(description).simplified();
    return failure;
}

// Built anew on each call, so a changed language or nextTry shows the next time it is asked for.
// The detail is not part of it.
QString PassFailure::message() const
{
    return lead(stage) + QLatin1Char(' ') + reason(*this);
}

// Goes by the service asked last. If the first refused its key and the second was merely busy,
// this is false, although keyService() still names the first one's key.
bool PassFailure::needsTheUser() const
{
    return trouble == Trouble::keyRefused || trouble == Trouble::billing;
}

// Billing keeps the button, since its text asks for a press after topping up. A refused key goes
// without it, since its text says that saving a new key starts the next try.
bool PassFailure::offersRetry() const
{
    return trouble != Trouble::keyRefused;
}

// Derived from keyService(), so an offer to open the keys always has a service to name. It can be
// true together with offersRetry(), when only the first service's key was refused.
bool PassFailure::offersKeys() const
{
    return !keyService().isEmpty();
}

// The service asked last goes first: if both keys were refused, its name is returned, the same one
// that nextStep() tells the user to check.
QString PassFailure::keyService() const
{
    if (trouble == Trouble::keyRefused)
        return service;
    // The one asked first refused its key (or it was not sent), whatever
    // became of the one asked instead: the sentence names that key.
    if (!firstService.isEmpty() && firstTrouble == Trouble::keyRefused)
        return firstService;
    return QString();
}

// Knows two services: any name other than exactly "Anthropic" yields "Anthropic". It doesn't look
// at whether the other one has a key.
QString PassFailure::otherService() const
{
    return service == QLatin1String("Anthropic") ? QStringLiteral("OpenAI") : QStringLiteral("Anthropic");
}

// Meant for the failure of the service asked first, when the other one then made the notes. On a
// failure joined from two, service is the second one and the sentence would name the wrong maker.
// Any trouble but a refused key gives an empty string.
QString PassFailure::notesMadeInstead() const
{
    if (trouble != Trouble::keyRefused)
        return QString();
    const QString other = otherService();
    if (!keyNotSent.isEmpty())
        return keyNotSent + QLatin1Char(' ')
               + pick(QStringLiteral("이 노트는 대신 ") + koreanWithParticle(other, QStringLiteral("가"))
                          + QStringLiteral(" 만들었어요. 설정 › API 키에 ") + service + QStringLiteral(" 키를 넣어 주세요."),
                      QStringLiteral("These notes were made by ") + other + QStringLiteral(" instead. Put the ") + service
                          + QStringLiteral(" key in Settings › API Keys."));
    // The picked text ends in a space because checkKeySentence() follows it directly.
    return pick(koreanWithParticle(service, QStringLiteral("가")) + QStringLiteral(" API 키를 거절해서 이 노트는 ")
                    + koreanWithParticle(other, QStringLiteral("가")) + QStringLiteral(" 만들었어요. "),
                service + QStringLiteral(" refused the API key, so these notes were made by ") + other
                    + QStringLiteral(". "))
           + UserFacingError::checkKeySentence(service);
}

} // namespace ovik
