#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <tuple>

namespace ovik {

// Append-only ledger of language-model and transcription requests: one
// compact JSON object per line in ai-usage.jsonl, in the folder OVIK of the
// data folder (the same file for every account). Never throws and reports
// nothing: a record that cannot be written is dropped. Safe from any thread;
// records written at the same moment each land as one whole line.
class AIUsageLog {
public:
    struct Usage {
        qint64 input = 0;
        qint64 output = 0;
        qint64 total = 0;
        friend bool operator==(const Usage&, const Usage&) = default;
    };

    // Records the usage found in a reply body when its total is at least 1.
    static void record(const QString& provider, const QString& model, const QString& source,
                       const QByteArray& responseBody);
    // Records the given counts, always.
    static void record(const QString& provider, const QString& model, const QString& source, qint64 inputTokens,
                       qint64 outputTokens);
    // Records seconds of audio sent for transcription (rounded to two
    // decimals) when finite and above zero; token counts are 0.
    static void recordAudio(const QString& provider, const QString& model, const QString& source,
                            double audioSeconds);

    // The `usage` object of a reply: input = input_tokens +
    // cache_creation_input_tokens + cache_read_input_tokens +
    // cached_input_tokens, output = output_tokens, total = total_tokens or
    // input + output. A count that is absent or not an integer counts 0.
    static std::optional<Usage> parseUsage(const QByteArray& responseBody);

    // Appends one record as one line.
    static void append(const QJsonObject& record);

    static QString fileURL();
};

} // namespace ovik
