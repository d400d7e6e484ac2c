#pragma once

#include "Core/AIUsageLog.h"

#include "AwaitTask.h"
#include "FakeHttpServer.h"
#include "ScopedEnvironment.h"
#include "TempHome.h"

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <ostream>

#include <gtest/gtest.h>

// Readable failure messages for Qt texts.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << '"' << bytes.toStdString() << '"';
}

namespace ovik::test {

inline QByteArray intelligenceData(const QString& name)
{
    QFile f(testDataDir() + QStringLiteral("/Intelligence/") + name);
    if (!f.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "missing test data " << name.toStdString();
    return f.readAll();
}

inline QJsonDocument parsedJson(const QByteArray& bytes)
{
    QJsonParseError error;
    QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n"
                                                     << bytes.toStdString();
    return doc;
}

// Compares a request body with a checked-in JSON file (key order and
// white space do not matter).
inline void expectJsonBody(const QByteArray& body, const QString& fixture)
{
    EXPECT_EQ(parsedJson(body), parsedJson(intelligenceData(fixture)))
        << "actual body:\n" << body.toStdString();
}

// A streamed reply cut into pieces of `pieceSize` bytes, each written a few
// milliseconds after the one before, so that lines and characters are split
// between network reads.
inline HttpReply streamedReply(const QByteArray& body, int pieceSize = 37, int status = 200)
{
    HttpReply r;
    r.status = status;
    r.withHeader("Content-Type", "text/event-stream");
    r.stream = true;
    for (qsizetype i = 0; i < body.size(); i += pieceSize)
        r.pieces.append({body.mid(i, pieceSize), 2});
    return r;
}

// Positions of the named headers among the received ones, in that order;
// -1 for a missing one. Names compare case-sensitively, as sent.
inline QList<int> headerPositions(const HttpRequest& request, const QList<QByteArray>& names)
{
    QList<int> out;
    for (const QByteArray& name : names) {
        int found = -1;
        for (int i = 0; i < request.headers.size(); ++i)
            if (request.headers[i].first == name) {
                found = i;
                break;
            }
        out.append(found);
    }
    return out;
}

inline bool strictlyIncreasing(const QList<int>& positions)
{
    for (int i = 0; i < positions.size(); ++i)
        if (positions[i] < 0 || (i > 0 && positions[i] <= positions[i - 1]))
            return false;
    return true;
}

// The records of the usage ledger, oldest first.
inline QList<QJsonObject> usageLines()
{
    QList<QJsonObject> out;
    QFile f(AIUsageLog::fileURL());
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (!line.isEmpty())
            out.append(QJsonDocument::fromJson(line).object());
    return out;
}

// Whether one ledger record names that provider, model, source and counts.
inline bool isUsage(const QJsonObject& record, const QString& provider, const QString& model,
                    const QString& source, qint64 input, qint64 output)
{
    return record.value("provider") == provider && record.value("model") == model
        && record.value("source") == source && record.value("inputTokens").toInteger() == input
        && record.value("outputTokens").toInteger() == output;
}

} // namespace ovik::test
