/*
 * Puts the interface language and the section list before the views. Every text goes through
 * OvikLanguageResolver, which holds the stored language, while the object here holds the choice
 * and the generation counter that makes windows rebuild. A change passes through setChoice, whose
 * order of signals and writes matters. The sections all come from one table, which gives their raw
 * names, their titles and their order.
 */
#include "App/Shared/OvikLanguage.h"

#include "Core/DateText.h"
#include "Core/KoreanParticle.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QVariantMap>


namespace ovik {

namespace {

OvikLanguage* g_override = nullptr;

// The instance is created at first use and never deleted, so no destructor runs for it while the
// process exits.
OvikLanguage& lazyShared()
{
    static OvikLanguage* instance = [] {
        auto* language = new OvikLanguage(nullptr);  // lives for the whole process
        return language;
    }();
    return *instance;
}

struct SectionInfo {
    OvikSection section;
    const char* raw;
    const char* korean;
    const char* english;
};

// The order of the rows is the order of allCases() and so of the sidebar. A new OvikSection value
// needs a row here: without one, sectionInfo() falls back to the first row and the section shows
// up as home.
const SectionInfo kSections[] = {
    {OvikSection::home, "home", "홈", "Home"},
    {OvikSection::condition, "condition", "컨디션", "Condition"},
    {OvikSection::tasks, "tasks", "할 일", "Tasks"},
    {OvikSection::memory, "memory", "메모리", "Memory"},
    {OvikSection::day, "day", "하루", "Day"},
    {OvikSection::wiki, "wiki", "위키", "Wiki"},
    {OvikSection::library, "library", "라이브러리", "Library"},
    {OvikSection::skills, "skills", "스킬", "Skills"},
    {OvikSection::shop, "shop", "상점", "Shop"},
};

const SectionInfo& sectionInfo(OvikSection section)
{
    for (const SectionInfo& info : kSections)
        if (info.section == section)
            return info;
    return kSections[0];
}

} // namespace

OvikLanguage& OvikLanguage::shared()
{
    // The override is looked up at every call, so a test can install or remove one at any time.
    // References taken earlier keep pointing to the old object.
    if (g_override)
        return *g_override;
    return lazyShared();
}

void OvikLanguage::setSharedForTesting(OvikLanguage* instance)
{
    g_override = instance;
}

OvikLanguage::OvikLanguage(QObject* parent)
    : QObject(parent)
    , m_choice(OvikLanguageResolver::choice())
{
}

void OvikLanguage::setChoice(OvikLanguageChoice choice)
{
    if (choice == m_choice)
        return;
    m_choice = choice;
    // At this signal the resolver still has the old language, so pick() and isKorean() change
    // their answers only by generationChanged.
    emit choiceChanged();
    OvikLanguageResolver::setChoice(choice);  // before the rebuild, so new views read the new language
    ++m_generation;
    emit generationChanged();
}

void OvikLanguage::setChoiceRaw(const QString& raw)
{
    // A raw value that matches no choice leaves the language and the generation as they are.
    if (const auto choice = fromRaw<OvikLanguageChoice>(raw))
        setChoice(*choice);
}

QString OvikLanguage::pick(const QString& korean, const QString& english) const
{
    return OvikLanguageResolver::pick(korean, english);
}

QString OvikLanguage::withParticle(const QString& word, const QString& particle) const
{
    return koreanWithParticle(word, particle);
}

QString OvikLanguage::formatShortDay(const QDateTime& date) const
{
    // The conversion to local time comes before the date is taken, because the day can differ:
    // 20:00 UTC on 16 December is 05:00 on the 17th at UTC+9.
    return DateText::shortDay(date.toLocalTime().date());
}

QString OvikLanguage::formatShortDayWithYear(const QDateTime& date) const
{
    return DateText::shortDayWithYear(date.toLocalTime().date());
}

QString OvikLanguage::formatDay(const QDateTime& date) const
{
    return DateText::day(date.toLocalTime().date());
}

QString OvikLanguage::formatDayWithYear(const QDateTime& date) const
{
    return DateText::dayWithYear(date.toLocalTime().date());
}

QString OvikLanguage::formatTime(const QDateTime& date) const
{
    return DateText::time(date.toLocalTime().time());
}

QString OvikLanguage::formatShortDayTime(const QDateTime& date) const
{
    return DateText::shortDayTime(date);
}

QVariantList OvikLanguage::sections() const
{
    QVariantList list;
    // The titles are picked while the list is built, so a list fetched before a language change
    // keeps its old titles until sections() is called again.
    for (OvikSection section : allCases<OvikSection>())
        list.append(QVariantMap{{QStringLiteral("id"), toRaw(section)}, {QStringLiteral("title"), title(section)}});
    return list;
}

OvikLanguage* OvikLanguage::create(QQmlEngine*, QJSEngine*)
{
    OvikLanguage* language = &shared();
    // The QML engine would otherwise take ownership of a singleton from create() and delete it
    // with itself, although C++ code goes on using it through shared().
    QJSEngine::setObjectOwnership(language, QJSEngine::CppOwnership);
    return language;
}

QString toRaw(OvikSection section)
{
    return QString::fromLatin1(sectionInfo(section).raw);
}

template <>
std::optional<OvikSection> fromRaw<OvikSection>(const QString& raw)
{
    // The comparison is exact, letter case included: "tasks" gives the section, "Tasks" gives
    // nothing.
    for (const SectionInfo& info : kSections)
        if (raw == QLatin1String(info.raw))
            return info.section;
    return std::nullopt;
}

template <>
QList<OvikSection> allCases<OvikSection>()
{
    QList<OvikSection> all;
    for (const SectionInfo& info : kSections)
        all.append(info.section);
    return all;
}

QString title(OvikSection section)
{
    const SectionInfo& info = sectionInfo(section);
    return OvikLanguageResolver::pick(QString::fromUtf8(info.korean), QString::fromUtf8(info.english));
}

} // namespace ovik
