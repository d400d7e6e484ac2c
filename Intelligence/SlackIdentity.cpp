#include "Intelligence/SlackIdentity.h"

#include "Core/TextCharacters.h"
#include "Core/UserDefaults.h"

#include <QSet>

#include <algorithm>

namespace ovik::SlackIdentity {

namespace {

QString lowered(const QString& text)
{
    return text.trimmed().toLower();
}

// Short self names and "me" would match far too much to be a mention or a
// search.
bool isSearchableName(const QString& lowerName)
{
    return TextCharacters::count(lowerName) >= 2 && lowerName != QLatin1String("me");
}

} // namespace

const QStringList& searchPhrases()
{
    static const QStringList phrases{
        QStringLiteral("확인 부탁"), QStringLiteral("처리 부탁"), QStringLiteral("해줘"),
        QStringLiteral("보내줘"),    QStringLiteral("답장 부탁"), QStringLiteral("핑"),
        QStringLiteral("please check"), QStringLiteral("can you"), QStringLiteral("could you"),
        QStringLiteral("need your"), QStringLiteral("for you"),
    };
    return phrases;
}

const QStringList& actionKeywords()
{
    static const QStringList keywords{
        QStringLiteral("확인"),   QStringLiteral("처리"),   QStringLiteral("부탁"), QStringLiteral("해줘"),
        QStringLiteral("보내"),   QStringLiteral("답장"),   QStringLiteral("핑"),   QStringLiteral("급"),
        QStringLiteral("회의"),   QStringLiteral("일정"),   QStringLiteral("check"), QStringLiteral("please"),
        QStringLiteral("can you"), QStringLiteral("could you"), QStringLiteral("need"), QStringLiteral("reply"),
        QStringLiteral("send"),   QStringLiteral("review"), QStringLiteral("urgent"), QStringLiteral("todo"),
        QStringLiteral("to-do"),
    };
    return keywords;
}

QStringList identityList(const std::optional<QString>& text)
{
    QStringList out;
    QString piece;
    for (const QChar c : text.value_or(QString())) {
        if (c == QLatin1Char(',') || c == QLatin1Char('\n') || c == QLatin1Char(' ')) {
            if (!piece.isEmpty())
                out.append(piece);
            piece.clear();
        } else {
            piece.append(c);
        }
    }
    if (!piece.isEmpty())
        out.append(piece);
    return out;
}

QStringList configuredHandles()
{
    return identityList(UserDefaults::standard().string(QLatin1String(mentionHandlesKey)));
}

QStringList configuredSelfNames()
{
    const UserDefaults defaults = UserDefaults::standard();
    QStringList names = identityList(defaults.string(QLatin1String(selfNamesKey)));
    names.append(defaults.string(QLatin1String(ownerNameKey)).value_or(QStringLiteral("Me")));
    QStringList out;
    QSet<QString> seen;
    for (const QString& name : names) {
        const QString trimmed = name.trimmed();
        if (seen.contains(trimmed))
            continue;
        seen.insert(trimmed);
        out.append(trimmed);
    }
    return out;
}

QStringList searchQueries(const QString& day)
{
    QStringList tokens;
    for (const QString& handle : configuredHandles()) {
        tokens.append(QLatin1Char('@') + handle);
        tokens.append(handle);
    }
    for (const QString& name : configuredSelfNames())
        if (isSearchableName(name.toLower()))
            tokens.append(name);
    tokens.append(searchPhrases());
    tokens.removeDuplicates();
    // Code-point order: ASCII before Hangul, so the Korean phrases go first
    // when there are too many tokens.
    std::sort(tokens.begin(), tokens.end(), [](const QString& a, const QString& b) {
        const QList<uint> left = a.toUcs4();
        const QList<uint> right = b.toUcs4();
        return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
    });
    if (tokens.size() > 14)
        tokens = tokens.mid(0, 14);
    QStringList queries;
    for (const QString& token : tokens)
        queries.append(QLatin1Char('"') + token + QStringLiteral("\" after:") + day);
    return queries;
}

bool isSelfAuthor(const QString& author)
{
    const QString a = lowered(author);
    if (a.isEmpty())
        return false;
    for (const QString& name : configuredSelfNames()) {
        const QString m = lowered(name);
        if (!m.isEmpty() && a.contains(m))
            return true;
    }
    return false;
}

bool textMentionsUser(const QString& text)
{
    for (const QString& handle : configuredHandles()) {
        const QString m = lowered(handle);
        // Containing the bare handle covers the one with "@" before it.
        if (!m.isEmpty() && text.contains(m))
            return true;
    }
    for (const QString& name : configuredSelfNames()) {
        const QString m = lowered(name);
        if (isSearchableName(m) && text.contains(m))
            return true;
    }
    return false;
}

bool textLooksActionable(const QString& text)
{
    for (const QString& keyword : actionKeywords())
        if (text.contains(lowered(keyword)))
            return true;
    return false;
}

} // namespace ovik::SlackIdentity
