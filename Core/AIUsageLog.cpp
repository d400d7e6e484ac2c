/*
 * Turns token counts and audio lengths into JSON records and appends each as a line to a ledger
 * file. Both record() forms and recordAudio() start from the same base record and end in append(),
 * which encodes it, finds the path and writes. The form that takes a reply body first sends it
 * through parseUsage() and stops when there is nothing to count. Failures are not reported to the
 * caller, and one mutex covers the writes of all threads in this process.
 */
#include "Core/AIUsageLog.h"

#include "Core/CanonicalJson.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMutex>
#include <QStandardPaths>

#include <cerrno>
#include <cmath>
#include <limits>
#include <fcntl.h>
#include <unistd.h>

namespace ovik {

namespace {

QMutex appendMutex;

// A sum of token counts from a service's reply, held at the 64-bit limits
// rather than wrapping.
qint64 plus(qint64 a, qint64 b)
{
    // The builtin reports an overflow, where a plain signed addition would be undefined. Operands
    // of opposite sign cannot overflow, so the sign of b alone tells which limit was crossed: the
    // maximum plus 1 stays at the maximum.
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

// Reads one count and gives 0 for anything but a whole number: 12.5 differs from its truncation
// and counts 0, while 12.0 counts 12. The bound of 9.2e18 keeps the value inside the 64-bit range,
// which ends near 9.22e18, before it is converted.
qint64 count(const QJsonObject& usage, const char* key)
{
    const QJsonValue value = usage.value(QLatin1String(key));
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    if (number != std::trunc(number) || std::fabs(number) > 9.2e18)
        return 0;
    return value.toInteger();
}

QJsonObject baseRecord(const QString& provider, const QString& model, const QString& source, qint64 input,
                       qint64 output)
{
    return QJsonObject{
        {QStringLiteral("timestamp"), CanonicalJson::iso8601(QDateTime::currentDateTimeUtc())},
        {QStringLiteral("provider"), provider},
        {QStringLiteral("model"), model},
        {QStringLiteral("source"), source},
        {QStringLiteral("inputTokens"), input},
        {QStringLiteral("outputTokens"), output},
        {QStringLiteral("totalTokens"), input + output},
    };
}

} // namespace

QString AIUsageLog::fileURL()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    return base + QStringLiteral("/OVIK/ai-usage.jsonl");
}

std::optional<AIUsageLog::Usage> AIUsageLog::parseUsage(const QByteArray& responseBody)
{
    const auto object = CanonicalJson::parseObject(responseBody);
    if (!object)
        return std::nullopt;
    const QJsonValue usageValue = object->value(QStringLiteral("usage"));
    if (!usageValue.isObject())
        return std::nullopt;
    const QJsonObject usage = usageValue.toObject();
    Usage result;
    // Cached tokens count as input. With input_tokens 100, cache_creation_input_tokens 20 and
    // cache_read_input_tokens 300, the input is 420; with 50 output tokens and no total_tokens,
    // the total becomes 470.
    result.input = plus(plus(count(usage, "input_tokens"), count(usage, "cache_creation_input_tokens")),
                        plus(count(usage, "cache_read_input_tokens"), count(usage, "cached_input_tokens")));
    result.output = count(usage, "output_tokens");
    const QJsonValue total = usage.value(QStringLiteral("total_tokens"));
    // A whole-number total from the service wins even when it differs from the sum; a missing,
    // fractional or non-numeric one falls back to input plus output.
    const bool totalIsInteger = total.isDouble() && total.toDouble() == std::trunc(total.toDouble());
    result.total = totalIsInteger ? count(usage, "total_tokens") : plus(result.input, result.output);
    return result;
}

void AIUsageLog::record(const QString& provider, const QString& model, const QString& source,
                        const QByteArray& responseBody)
{
    const auto usage = parseUsage(responseBody);
    if (!usage || usage->total < 1)
        return;
    append(baseRecord(provider, model, source, usage->input, usage->output));
}

void AIUsageLog::record(const QString& provider, const QString& model, const QString& source, qint64 inputTokens,
                        qint64 outputTokens)
{
    append(baseRecord(provider, model, source, inputTokens, outputTokens));
}

void AIUsageLog::recordAudio(const QString& provider, const QString& model, const QString& source,
                             double audioSeconds)
{
    if (!std::isfinite(audioSeconds) || !(audioSeconds > 0))
        return;
    QJsonObject record = baseRecord(provider, model, source, 0, 0);
    // 12.3456 seconds are stored as 12.35. The check above looks at the unrounded length, so 0.004
    // seconds still leave a record, with 0 as its length.
    record.insert(QStringLiteral("audioSeconds"), std::round(audioSeconds * 100.0) / 100.0);
    append(record);
}

void AIUsageLog::append(const QJsonObject& record)
{
    QByteArray line;
    try {
        // The newline is joined to the record here so that both go out in the same write.
        line = CanonicalJson::encode(record) + '\n';
    } catch (const std::exception&) {
        return;
    }
    const QString path = fileURL();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // One write of the whole line to a file opened for appending: the kernel
    // places it at the end as a unit, so concurrent records (from this
    // process or another) never split or overwrite each other. The mutex also
    // keeps this process's own writers in order.
    QMutexLocker lock(&appendMutex);
    // Mode 0600 takes effect only when this call creates the file, which then belongs to its owner
    // alone. O_CLOEXEC keeps the descriptor from passing to programs started with exec.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    qsizetype written = 0;
    // A write interrupted before any byte went out (EINTR) is repeated, and a short one continues
    // after the bytes already taken. Any other error ends the loop without telling the caller.
    while (written < line.size()) {
        const ssize_t n = ::write(fd, line.constData() + written, size_t(line.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    ::close(fd);
}

} // namespace ovik
