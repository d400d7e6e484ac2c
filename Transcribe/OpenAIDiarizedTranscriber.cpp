#include "Transcribe/OpenAIDiarizedTranscriber.h"

#include "Core/AIUsageLog.h"
#include "Core/HttpUpload.h"
#include "Core/UserDefaults.h"
#include "Transcribe/AudioExport.h"
#include "Core/OffThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ovik {

OpenAIDiarizedTranscriber::OpenAIDiarizedTranscriber(QString key, QString modelName, QUrl url,
                                                     std::shared_ptr<QNetworkAccessManager> session)
    : apiKey(std::move(key)), model(std::move(modelName)), endpoint(std::move(url)), urlSession(std::move(session))
{
}

QUrl OpenAIDiarizedTranscriber::defaultEndpoint()
{
    QString base = UserDefaults::standard().string(QStringLiteral("openAIHost")).value_or(QString());
    if (base.isEmpty())
        base = QStringLiteral("https://api.openai.com");
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(base + QStringLiteral("/v1/audio/transcriptions"));
}

QString OpenAIDiarizedTranscriber::contentType(const QString& fileName)
{
    static const QHash<QString, QString> types = {
        {QStringLiteral("wav"), QStringLiteral("audio/wav")},   {QStringLiteral("mp3"), QStringLiteral("audio/mpeg")},
        {QStringLiteral("m4a"), QStringLiteral("audio/mp4")},   {QStringLiteral("mp4"), QStringLiteral("audio/mp4")},
        {QStringLiteral("webm"), QStringLiteral("audio/webm")}, {QStringLiteral("flac"), QStringLiteral("audio/flac")},
        {QStringLiteral("ogg"), QStringLiteral("audio/ogg")},
    };
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
    return types.value(ext, QStringLiteral("application/octet-stream"));
}

QByteArray OpenAIDiarizedTranscriber::multipartBody(const QString& boundary, const QString& fileName,
                                                    const QByteArray& fileData, const QString& modelName,
                                                    const std::optional<QString>& language)
{
    const QByteArray crlf("\r\n");
    const QByteArray dashes = "--" + boundary.toUtf8();
    QByteArray body;
    auto field = [&](const char* name, const QString& value) {
        body += dashes + crlf;
        body += "Content-Disposition: form-data; name=\"" + QByteArray(name) + "\"" + crlf + crlf;
        body += value.toUtf8() + crlf;
    };
    field("model", modelName);
    field("response_format", QStringLiteral("diarized_json"));
    field("chunking_strategy", QStringLiteral("auto"));
    if (language && !language->isEmpty())
        field("language", *language);
    body += dashes + crlf;
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"" + fileName.toUtf8() + "\"" + crlf;
    body += "Content-Type: " + contentType(fileName).toUtf8() + crlf + crlf;
    body += fileData + crlf;
    body += dashes + "--" + crlf;
    return body;
}

QString OpenAIDiarizedTranscriber::collapseRepeatedSentences(const QString& text)
{
    static const QRegularExpression marks(QStringLiteral("[.!?\u3002]"));
    QStringList sentences;
    for (const QString& piece : text.split(marks, Qt::SkipEmptyParts)) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            sentences.append(trimmed);
    }
    if (sentences.size() < 4)
        return text;
    QHash<QString, int> counts;
    QString best;
    int bestCount = 0;
    for (const QString& s : sentences) {
        const int c = ++counts[s];
        if (c > bestCount) {
            bestCount = c;
            best = s;
        }
    }
    if (bestCount < 4 || 2 * bestCount < sentences.size())
        return text;
    return best + QLatin1Char('.');
}

QList<Transcript::Segment> OpenAIDiarizedTranscriber::collapseRepeatedSegments(QList<Transcript::Segment> segments)
{
    QList<Transcript::Segment> out;
    QList<Transcript::Segment> run;
    QString runKey;
    auto flush = [&]() {
        if (run.size() >= 3) {
            Transcript::Segment merged = run.first();
            merged.end = run.last().end;
            out.append(merged);
        } else {
            out.append(run);
        }
        run.clear();
    };
    for (Transcript::Segment& segment : segments) {
        segment.text = collapseRepeatedSentences(segment.text);
        const QString key = segment.text.trimmed().toLower();
        if (!key.isEmpty() && !run.isEmpty() && key == runKey && segment.speakerLabel == run.first().speakerLabel) {
            run.append(segment);
            continue;
        }
        if (!run.isEmpty())
            flush();
        run.append(segment);
        runKey = key;
    }
    if (!run.isEmpty())
        flush();
    return out;
}

QString OpenAIDiarizedTranscriber::apiErrorMessage(const QByteArray& body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (doc.isObject()) {
        const QJsonValue error = doc.object().value(QStringLiteral("error"));
        if (error.isObject()) {
            const QJsonValue message = error.toObject().value(QStringLiteral("message"));
            if (message.isString() && !message.toString().isEmpty())
                return message.toString();
        }
    }
    const QString text = QString::fromUtf8(body);
    if (!body.isEmpty() && !text.contains(QChar::ReplacementCharacter))
        return text;
    return QStringLiteral("Unknown error.");
}

Transcript OpenAIDiarizedTranscriber::mapResponse(const QByteArray& body, CaptureChannel channel)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    auto fail = [](const QString& why) { return OpenAITranscriptionError::decodingError(why); };
    if (parseError.error != QJsonParseError::NoError)
        throw fail(parseError.errorString());
    if (!doc.isObject())
        throw fail(QStringLiteral("The data couldn't be read because it isn't in the correct format."));
    const QJsonObject root = doc.object();
    auto optionalString = [&](const QJsonObject& o, const char* key) -> std::optional<QString> {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        if (!v.isString())
            throw fail(QStringLiteral("The value for \"%1\" is not text.").arg(QLatin1String(key)));
        return v.toString();
    };
    auto optionalNumber = [&](const QJsonObject& o, const char* key) -> std::optional<double> {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        if (!v.isDouble())
            throw fail(QStringLiteral("The value for \"%1\" is not a number.").arg(QLatin1String(key)));
        return v.toDouble();
    };
    optionalString(root, "task");
    optionalString(root, "text");
    Transcript transcript{channel, {}, optionalString(root, "language")};
    const QJsonValue segmentsValue = root.value(QStringLiteral("segments"));
    if (!segmentsValue.isUndefined() && !segmentsValue.isNull()) {
        if (!segmentsValue.isArray())
            throw fail(QStringLiteral("The value for \"segments\" is not a list."));
        QList<Transcript::Segment> segments;
        for (const QJsonValue& v : segmentsValue.toArray()) {
            if (!v.isObject())
                throw fail(QStringLiteral("A segment is not an object."));
            const QJsonObject o = v.toObject();
            const std::optional<QString> text = optionalString(o, "text");
            if (!text)
                throw fail(QStringLiteral("A segment has no \"text\"."));
            const double start = optionalNumber(o, "start").value_or(0);
            const double end = optionalNumber(o, "end").value_or(start);
            segments.append(Transcript::Segment{*text, start, end, std::nullopt, optionalString(o, "speaker")});
        }
        transcript.segments = collapseRepeatedSegments(segments);
    }
    return transcript;
}

QCoro::Task<Transcript> OpenAIDiarizedTranscriber::transcribeSingle(QString fileURL, CaptureChannel channel,
                                                                   TranscriptHints hints) const
{
    QFile file(fileURL);
    const qint64 size = QFileInfo(fileURL).size();
    if (size > uploadLimit)
        throw OpenAITranscriptionError::tooLarge(size, uploadLimit);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError::fromFailedOpen(file, false);
    const QByteArray data = file.readAll();
    file.close();

    const QString boundary = QStringLiteral("ovik-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    UploadRequest request;
    request.url = endpoint;
    request.method = "POST";
    request.timeoutInterval = requestTimeout;
    request.headers = {{"Authorization", "Bearer " + apiKey.toUtf8()},
                       {"Content-Type", "multipart/form-data; boundary=" + boundary.toUtf8()}};
    const std::optional<QString> language =
        hints.languageCodes.isEmpty() ? std::nullopt : std::optional<QString>(hints.languageCodes.first());
    const QByteArray body = multipartBody(boundary, QFileInfo(fileURL).fileName(), data, model, language);

    std::shared_ptr<QNetworkAccessManager> session = urlSession ? urlSession : std::make_shared<QNetworkAccessManager>();
    UploadResult result;
    std::exception_ptr transportFailure;
    try {
        QCoro::Task<UploadResult> upload = HttpUpload::uploadWithCurlFallback(*session, request, body);
        result = co_await upload;
    } catch (...) {
        transportFailure = std::current_exception();
    }
    if (transportFailure)
        throw OpenAITranscriptionError::transportError(localizedDescription(transportFailure));
    if (result.response.statusCode == 0)
        throw OpenAITranscriptionError::invalid();
    if (result.response.statusCode < 200 || result.response.statusCode > 299)
        throw OpenAITranscriptionError::apiError(result.response.statusCode, apiErrorMessage(result.body));
    co_return mapResponse(result.body, channel);
}

OpenAIDiarizedTranscriber::SlicePlan OpenAIDiarizedTranscriber::planSlices(qint64 bytes, double seconds)
{
    const int byDuration = int(std::ceil(seconds / singleRequestSeconds));
    const int bySize = int(std::ceil(double(bytes) / double(sliceTargetBytes)));
    SlicePlan plan;
    plan.count = std::max({byDuration, bySize, 1});
    plan.length = seconds / plan.count;
    return plan;
}

namespace {

// A private folder for the slices of one call, removed with everything in it
// when the call ends, however it ends.
class SliceFolder {
public:
    SliceFolder()
        : m_path(QDir(QDir::tempPath()).filePath(QStringLiteral("ovik-chunks-")
                                                 + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()))
    {
    }
    ~SliceFolder()
    {
        if (m_created)
            QDir(m_path).removeRecursively();
    }
    void create()
    {
        // Created private from the start: it will hold meeting audio.
        QDir().mkpath(QDir::tempPath());
        if (!QDir().mkdir(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
            throw FileError(FileError::fileWriteUnknown, QStringLiteral("Could not create the folder ") + m_path);
        m_created = true;
        QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QString file(int index) const { return m_path + QStringLiteral("/chunk-") + QString::number(index) + QStringLiteral(".m4a"); }
    const QString& path() const { return m_path; }

private:
    QString m_path;
    bool m_created = false;
};

struct SliceResult {
    int index;
    double offset;
    std::optional<Transcript> transcript;
    std::exception_ptr error;
};

} // namespace

QCoro::Task<Transcript> OpenAIDiarizedTranscriber::transcribeChunked(QString fileURL, CaptureChannel channel,
                                                                    TranscriptHints hints, qint64 bytes,
                                                                    double seconds) const
{
    if (seconds <= 1) {
        QCoro::Task<Transcript> whole = transcribeSingle(fileURL, channel, hints);
        Transcript t = co_await whole;
        co_return t;
    }
    const SlicePlan plan = planSlices(bytes, seconds);
    auto folder = std::make_shared<SliceFolder>();
    folder->create();

    // Export one after another (off the caller's thread).
    QList<std::pair<int, double>> slices;
    for (int i = 0; i < plan.count; ++i) {
        const double start = i * plan.length;
        const double length = std::min(plan.length, seconds - start);
        const QString out = folder->file(i);
        auto work = [fileURL, out, start, length] {
            exportSlice(fileURL, out, start, length);
            return true;
        };
        QCoro::Task<bool> exported = runOffThread<bool>(std::move(work));
        co_await exported;
        slices.append({i, start});
    }

    // Send every slice at once.
    auto results = std::make_shared<std::vector<SliceResult>>();
    std::vector<QCoro::Task<void>> running;
    for (const auto& [index, offset] : slices) {
        running.push_back([](const OpenAIDiarizedTranscriber* self, QString file, CaptureChannel c, TranscriptHints h,
                             int i, double off, std::shared_ptr<std::vector<SliceResult>> sink) -> QCoro::Task<void> {
            SliceResult r{i, off, std::nullopt, nullptr};
            try {
                QCoro::Task<Transcript> single = self->transcribeSingle(file, c, h);
                r.transcript = co_await single;
            } catch (...) {
                r.error = std::current_exception();
            }
            sink->push_back(std::move(r));
        }(this, folder->file(index), channel, hints, index, offset, results));
    }
    for (auto& task : running)
        co_await task;

    // The first slice to fail decides the error.
    for (const SliceResult& r : *results) {
        if (r.error)
            std::rethrow_exception(r.error);
    }
    std::sort(results->begin(), results->end(), [](const SliceResult& a, const SliceResult& b) { return a.index < b.index; });
    Transcript joined{channel, {}, std::nullopt};
    for (const SliceResult& r : *results) {
        for (Transcript::Segment s : r.transcript->segments) {
            s.start += r.offset;
            s.end += r.offset;
            joined.segments.append(s);
        }
        if (!joined.languageCode && r.transcript->languageCode && !r.transcript->languageCode->isEmpty())
            joined.languageCode = r.transcript->languageCode;
    }
    co_return joined;
}

QCoro::Task<Transcript> OpenAIDiarizedTranscriber::transcribe(QString fileURL, CaptureChannel channel,
                                                             TranscriptHints hints) const
{
    const QFileInfo info(fileURL);
    if (!info.exists())
        throw FileError(FileError::fileReadNoSuchFile, QStringLiteral("The file \u201C") + info.fileName()
                                                  + QStringLiteral("\u201D couldn\u2019t be opened because there is no such file."));
    const qint64 bytes = info.size();
    const std::optional<double> duration = audioFileDuration(fileURL);

    Transcript transcript;
    if (duration) {
        if (*duration > singleRequestSeconds || bytes > uploadLimit) {
            QCoro::Task<Transcript> sliced = transcribeChunked(fileURL, channel, hints, bytes, *duration);
            transcript = co_await sliced;
        } else {
            QCoro::Task<Transcript> single = transcribeSingle(fileURL, channel, hints);
            transcript = co_await single;
        }
    } else if (bytes <= uploadLimit) {
        QCoro::Task<Transcript> single = transcribeSingle(fileURL, channel, hints);
        transcript = co_await single;
    } else {
        QCoro::Task<Transcript> sliced = transcribeChunked(fileURL, channel, hints, bytes, 0);
        transcript = co_await sliced;
    }
    AIUsageLog::recordAudio(QStringLiteral("openai"), model, QStringLiteral("transcribe-") + toRaw(channel),
                            duration.value_or(0));
    transcript.channel = channel;
    co_return transcript;
}

} // namespace ovik
