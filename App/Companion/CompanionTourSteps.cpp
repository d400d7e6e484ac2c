/*
 * Builds the guided tour as a fixed sequence of steps and turns a step into a map for the views.
 * Each text is resolved to one language while the list is built, so a list already made keeps its
 * language after a switch and has to be built again. The caller influences the name in the
 * greeting and, through the recording texts, two of the bodies.
 */
#include "App/Companion/CompanionTourSteps.h"

#include "Core/KoreanParticle.h"
#include "Core/OvikLanguageResolver.h"

namespace ovik {

QVariantMap TourStep::toVariant() const
{
    // An absent section or button label becomes an empty string, so a view finds all four keys but
    // cannot tell an absent label from an empty one.
    return {{QStringLiteral("section"), section ? toRaw(*section) : QString()},
            {QStringLiteral("title"), title},
            {QStringLiteral("body"), body},
            {QStringLiteral("cta"), cta.value_or(QString())}};
}

QList<TourStep> companionTourSteps(const QString& name, const TourRecordingTexts& recording)
{
    const auto pick = [](const char* korean, const char* english) {
        return OvikLanguageResolver::pick(QString::fromUtf8(korean), QString::fromUtf8(english));
    };
    // The tour's own text is an argument, so it is resolved even when the replacement wins.
    const auto orOwn = [](const QString& replacement, const QString& own) {
        return replacement.isEmpty() ? own : replacement;
    };
    QList<TourStep> steps;
    // The Korean title is put together at run time because the form of the particle depends on how
    // the name ends.
    steps.append({std::nullopt,
                  OvikLanguageResolver::pick(QStringLiteral("안녕, 저 ") + koreanWithParticle(name, QStringLiteral("이에요")),
                                             QStringLiteral("Hi, I'm ") + name),
                  pick("1분만 같이 둘러볼까요? 제가 앞장설게요 — 언제든 건너뛸 수 있어요.",
                       "Want a one-minute walk-through? I'll lead — skip anytime."),
                  std::nullopt});
    steps.append({OvikSection::home, pick("홈 — 제가 사는 곳", "Home — where I live"),
                  pick("큰 저를 누르면 바로 녹음이 시작돼요. 밑에는 오늘 기억한 것들과 할 일이 모여요. 저는 가끔 간식도 먹고 코드도 두드려요.",
                       "Tap the big me to start recording. Below are today's memories and to-dos. I snack and type sometimes."),
                  std::nullopt});
    steps.append({OvikSection::memory, pick("메모리 — 제 머릿속", "Memory — my head"),
                  pick("회의·대화에서 배운 것들이 색깔 캐릭터로 살아요. 하나를 누르면 전문과 연결된 생각이 보이고, '인사이트 엮기'로 숨은 연결을 찾아요.",
                       "What I learn lives here as little characters. Click one for the full text and its links; 'Weave insights' finds hidden connections."),
                  std::nullopt});
    steps.append({OvikSection::day, pick("하루 — 오늘의 흐름", "Day — how today went"),
                  pick("화면 기록을 허용하면 5분마다 살짝 보고, 저녁에 하루 리포트를 써드려요.",
                       "With Screen Recording allowed I glance every five minutes and write tonight's report."),
                  std::nullopt});
    steps.append({OvikSection::wiki, pick("위키 — 당신에 대한 책", "Wiki — the book on you"),
                  pick("기억이 쌓이면 여기서 한 번에 정리해요. 옵시디언이 없어도 ~/Documents/OVIK에 마크다운으로 남아요.",
                       "As memory grows I write it up here. It's also plain markdown in ~/Documents/OVIK."),
                  std::nullopt});
    // The two recording texts are replaced independently: with just libraryBody set, this step
    // changes and the last one keeps its own body.
    steps.append({OvikSection::library, pick("라이브러리 — 회의록", "Library — your notes"),
                  orOwn(recording.libraryBody,
                        pick("모든 녹음의 전사와 요약이 여기 있어요. 노트 안에서 복사·전송·공유하고, 저와 그 회의에 대해 대화할 수 있어요.",
                             "Every recording's transcript and notes. Copy, send, share from inside a note, or talk to me about it.")),
                  std::nullopt});
    // Shares the library section with the step before, so a section does not identify a step.
    steps.append({OvikSection::library, pick("한 번 해볼까요?", "Shall we try one?"),
                  orOwn(recording.firstRecordingBody,
                        pick("30초만 아무 말이나 해보세요 — 오늘 할 일이나 방금 회의 내용. 정지하면 제가 TL;DR·결정·액션 아이템으로 정리해 드릴게요.",
                             "Talk for 30 seconds — today's plan, the last meeting. Stop, and I'll write the TL;DR, decisions and action items.")),
                  pick("첫 녹음 시작", "Start first recording")});
    return steps;
}

} // namespace ovik
