#include "Intelligence/ReplyTags.h"

#include <QRegularExpression>

namespace ovik::ReplyTags {
namespace {

// "(*ANY)" makes every Unicode line break end a line, so "." never crosses
// one and a tag must stand on a single line.
QRegularExpression pattern(const QString& body)
{
    return QRegularExpression(QStringLiteral("(*ANY)") + body,
                              QRegularExpression::UseUnicodePropertiesOption);
}

const QRegularExpression& browserFind()
{
    static const QRegularExpression re = pattern(QStringLiteral(R"(\[BROWSER:\s*(.+?)\])"));
    return re;
}

const QRegularExpression& browserStrip()
{
    static const QRegularExpression re = pattern(QStringLiteral(R"(\[BROWSER:.*?\])"));
    return re;
}

QRegularExpression jsonStrip(const QString& word)
{
    return pattern(QStringLiteral(R"(\[)") + word + QStringLiteral(R"(:\s*\{.*\}\s*\])"));
}

QRegularExpression jsonFind(const QString& word)
{
    return pattern(QStringLiteral(R"(\[)") + word + QStringLiteral(R"(:\s*(\{.*\})\s*\])"));
}

// The JSON text of the first tag of that word: from the first "{" to the last
// "}" of the whole match.
std::optional<QByteArray> tagJson(const QString& reply, const QString& word)
{
    const QRegularExpressionMatch m = jsonFind(word).match(reply);
    if (!m.hasMatch())
        return std::nullopt;
    const QString whole = m.captured(0);
    const qsizetype open = whole.indexOf(QLatin1Char('{'));
    const qsizetype close = whole.lastIndexOf(QLatin1Char('}'));
    if (open < 0 || close < 0 || close < open)
        return std::nullopt;
    return whole.mid(open, close - open + 1).toUtf8();
}

} // namespace

std::optional<QString> browserTask(const QString& reply)
{
    const QRegularExpressionMatch m = browserFind().match(reply);
    if (!m.hasMatch())
        return std::nullopt;
    QString task = m.captured(0);
    task.remove(QStringLiteral("[BROWSER:"));
    task.remove(QLatin1Char(']'));
    return task.trimmed();
}

QString strippingBrowserTag(const QString& reply)
{
    QString text = reply;
    text.remove(browserStrip());
    return text.trimmed();
}

QString strippingTags(const QString& reply)
{
    QString text = strippingBrowserTag(reply);
    for (const char* word : {"CALENDAR", "EMAIL", "MEAL"})
        text.remove(jsonStrip(QLatin1String(word)));
    return text.trimmed();
}

std::optional<CalendarEventDraft> calendarDraft(const QString& reply)
{
    const auto json = tagJson(reply, QStringLiteral("CALENDAR"));
    if (!json)
        return std::nullopt;
    auto draft = CalendarEventDraft::fromJson(*json);
    if (!draft || draft->title.isEmpty() || !draft->startDate())
        return std::nullopt;
    return draft;
}

std::optional<CalendarEventDraft> unreadableCalendarDraft(const QString& reply)
{
    const auto json = tagJson(reply, QStringLiteral("CALENDAR"));
    if (!json)
        return std::nullopt;
    auto draft = CalendarEventDraft::fromJson(*json);
    if (!draft || draft->title.isEmpty() || draft->startDate())
        return std::nullopt;
    return draft;
}

std::optional<EmailActionDraft> emailDraft(const QString& reply)
{
    const auto json = tagJson(reply, QStringLiteral("EMAIL"));
    if (!json)
        return std::nullopt;
    auto draft = EmailActionDraft::fromJson(*json);
    if (!draft || !draft->to.contains(QLatin1Char('@')) || draft->subject.isEmpty()
        || draft->body.isEmpty())
        return std::nullopt;
    return draft;
}

std::optional<MealActionDraft> mealDraft(const QString& reply)
{
    const auto json = tagJson(reply, QStringLiteral("MEAL"));
    if (!json)
        return std::nullopt;
    auto draft = MealActionDraft::fromJson(*json);
    if (!draft || !draft->isLoggable())
        return std::nullopt;
    return draft;
}

} // namespace ovik::ReplyTags
