/*
 * Transcribes audio files with speaker labels through OpenAI's transcription endpoint. An existing
 * file goes out in one request when it is short and small enough; a longer or larger one of known
 * duration is exported as slices that are sent side by side and joined again in time order. Each
 * request builds a multipart body, and each successful reply is parsed strictly and then cleared
 * of runs of repeated text. Errors of transport, status and format become OpenAITranscriptionError
 * values. The coroutines own their arguments and share only the list of slice results.
 */
#include "Transcribe/OpenAIDiarizedTranscriber.h"

#include "Core/ApiKeyRule.h"
#include "Core/AIUsageLog.h"
#include "Core/HttpUpload.h"
#include "Core/NetworkSession.h"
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
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ovik {

// Nothing is checked here; the key is tested before each upload. The session is a borrowed pointer
// that copies of the transcriber share, so it must outlive their calls.
OpenAIDiarizedTranscriber::OpenAIDiarizedTranscriber(QString key, QString modelName, QUrl url,
                                                     QNetworkAccessManager* session)
    : apiKey(std::move(key)), model(std::move(modelName)), endpoint(std::move(url)), urlSession(session)
{
}

QUrl OpenAIDiarizedTranscriber::defaultEndpoint()
{
    QString base = UserDefaults::standard().string(QStringLiteral("openAIHost")).value_or(QString());
    if (base.isEmpty())
        base = QStringLiteral("https://api.openai.com");
    // Drops all trailing slashes, so the path appended below is joined by exactly one.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(base + QStringLiteral("/v1/audio/transcriptions"));
}

// Goes by the text after the last dot, in any letter case: "Talk.M4A" gives audio/mp4, and a name
// without a dot gives the generic type.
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

// Builds the form with the text fields first and the file last. The boundary is passed without its
// leading dashes and must equal the one in the Content-Type header, or the server cannot split the
// parts.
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
    // Without a language the field is left out altogether, and the service detects the language
    // itself.
    if (language && !language->isEmpty())
        field("language", *language);
    body += dashes + crlf;
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"" + fileName.toUtf8() + "\"" + crlf;
    body += "Content-Type: " + contentType(fileName).toUtf8() + crlf + crlf;
    // This line break belongs to the delimiter that follows, not to the file, so the audio arrives
    // byte for byte.
    body += fileData + crlf;
    body += dashes + "--" + crlf;
    return body;
}

// Reduces text that is mostly one repeated sentence to that sentence. It needs at least four equal
// sentences making up at least half of all: "Yes. Yes. Yes. Yes. No." has 4 of 5 and becomes
// "Yes.", while 4 of 9 stays as it is. Marks inside numbers split too, but that affects only the
// count, since text that is kept comes back unchanged.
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

// Merges three or more neighbouring segments with the same text and speaker into one from the
// first start to the last end. Three "Okay." segments at 1–2, 2–3 and 3–4 become one at 1–4; two
// in a row both stay.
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
        // Must come before the key is made: segments that repeat a sentence four and five times
        // then share one key and can form a run.
        segment.text = collapseRepeatedSentences(segment.text);
        const QString key = segment.text.trimmed().toLower();
        // A segment with blank text joins no run, so blank segments pass through unmerged.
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

// Prefers the message in the JSON error object, then the raw body, then a fixed text. Qt turns
// invalid UTF-8 into replacement characters, so finding one means the body is not shown as text.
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

// Lenient about absent values but strict about types: a missing or null field becomes empty,
// whereas one of the wrong type throws a decodingError for the whole reply.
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
    // Read only for the type check; both values are dropped, as the transcript is built from the
    // segments.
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
            // A missing end takes the start, so a segment with only start 4.5 spans 4.5 to 4.5.
            const double start = optionalNumber(o, "start").value_or(0);
            const double end = optionalNumber(o, "end").value_or(start);
            segments.append(Transcript::Segment{*text, start, end, std::nullopt, optionalString(o, "speaker")});
        }
        transcript.segments = collapseRepeatedSegments(segments);
    }
    return transcript;
}

// Takes the larger of the counts needed by length and by size, then cuts into equal parts. A
// recording 2.5 times singleRequestSeconds long whose size needs two slices gets three, each a
// third of it. The minimum of one keeps the division valid.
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

// The calls below run on their own copy of the transcriber (`self`), never
// on the object they were started from.

QCoro::Task<Transcript> transcribeSingleCopy(OpenAIDiarizedTranscriber self, QString fileURL, CaptureChannel channel,
                                             TranscriptHints hints)
{
    // A key that is not an OpenAI key as it stands never leaves with the audio.
    ApiKeyRule::requireSendable(self.apiKey, ApiKeyKind::openAI);
    QFile file(fileURL);
    const qint64 size = QFileInfo(fileURL).size();
    // Checked before reading, as the whole file is then held in memory twice, in data and in body.
    // Slices pass through here too, so an exported slice over the limit is also refused.
    if (size > OpenAIDiarizedTranscriber::uploadLimit)
        throw OpenAITranscriptionError::tooLarge(size, OpenAIDiarizedTranscriber::uploadLimit);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError::fromFailedOpen(file, false);
    const QByteArray data = file.readAll();
    file.close();

    // A new random boundary for each request, so it will not turn up inside the audio by chance.
    const QString boundary = QStringLiteral("ovik-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    UploadRequest request;
    request.url = self.endpoint;
    request.method = "POST";
    request.timeoutInterval = OpenAIDiarizedTranscriber::requestTimeout;
    request.headers = {{"Authorization", "Bearer " + self.apiKey.toUtf8()},
                       {"Content-Type", "multipart/form-data; boundary=" + boundary.toUtf8()}};
    // Only the first language code is sent; further ones have no effect here.
    const std::optional<QString> language =
        hints.languageCodes.isEmpty() ? std::nullopt : std::optional<QString>(hints.languageCodes.first());
    const QByteArray body =
        OpenAIDiarizedTranscriber::multipartBody(boundary, QFileInfo(fileURL).fileName(), data, self.model, language);

    UploadResult result;
    std::exception_ptr transportFailure;
    try {
        QCoro::Task<UploadResult> upload =
            HttpUpload::uploadWithCurlFallback(NetworkSession::orShared(self.urlSession), request, body);
        result = co_await upload;
    } catch (...) {
        transportFailure = std::current_exception();
    }
    if (transportFailure)
        throw OpenAITranscriptionError::transportError(localizedDescription(transportFailure));
    // Curl answered, but with no HTTP status: nothing came back over HTTP.
    if (result.response.statusCode == 0)
        throw OpenAITranscriptionError::transportError(UrlError(UrlError::badServerResponse).message());
    if (result.response.statusCode < 200 || result.response.statusCode > 299)
        throw OpenAITranscriptionError::apiError(result.response.statusCode,
                                                 OpenAIDiarizedTranscriber::apiErrorMessage(result.body));
    co_return OpenAIDiarizedTranscriber::mapResponse(result.body, channel);
}

// The outcome of one slice: once stored, it holds either a transcript or an error.
struct SliceResult {
    int index;
    double offset;
    std::optional<Transcript> transcript;
    std::exception_ptr error;
};

// Puts a failure into the sink instead of throwing it, so the caller can await all slices before
// it reports an error. The sink has no lock, so the slices must resume on one thread.
QCoro::Task<void> transcribeSlice(OpenAIDiarizedTranscriber self, QString file, CaptureChannel channel,
                                  TranscriptHints hints, int index, double offset,
                                  std::shared_ptr<std::vector<SliceResult>> sink)
{
    SliceResult r{index, offset, std::nullopt, nullptr};
    try {
        QCoro::Task<Transcript> single = transcribeSingleCopy(std::move(self), file, channel, hints);
        r.transcript = co_await single;
    } catch (...) {
        r.error = std::current_exception();
    }
    sink->push_back(std::move(r));
}

QCoro::Task<Transcript> transcribeChunkedCopy(OpenAIDiarizedTranscriber self, QString fileURL, CaptureChannel channel,
                                              TranscriptHints hints, qint64 bytes, double seconds)
{
    // Also taken for a length of 0, which transcribeCopy passes when the duration is unknown. The
    // file then goes out whole, under the size check of a single request.
    if (seconds <= 1) {
        QCoro::Task<Transcript> whole = transcribeSingleCopy(self, fileURL, channel, hints);
        Transcript t = co_await whole;
        co_return t;
    }
    const OpenAIDiarizedTranscriber::SlicePlan plan = OpenAIDiarizedTranscriber::planSlices(bytes, seconds);
    // A private folder (0700) for the slices of this call, removed with
    // everything in it when the call ends, however it ends.
    QDir().mkpath(QDir::tempPath());
    const auto folder =
        std::make_shared<QTemporaryDir>(QDir(QDir::tempPath()).filePath(QStringLiteral("ovik-chunks-XXXXXX")));
    if (!folder->isValid())
        throw FileError(FileError::fileWriteUnknown,
                        QStringLiteral("Could not create a folder for the slices: ") + folder->errorString());
    auto sliceFile = [&](int index) {
        return folder->filePath(QStringLiteral("chunk-") + QString::number(index) + QStringLiteral(".m4a"));
    };

    // Export one after another (off the caller's thread).
    QList<std::pair<int, double>> slices;
    for (int i = 0; i < plan.count; ++i) {
        if (!hints.wanted())
            co_return Transcript{channel, {}, std::nullopt};
        const double start = i * plan.length;
        // Keeps rounding from pushing the last slice past the end. With 2500 s in four slices,
        // each is 625 s long and the starts are 0, 625, 1250 and 1875.
        const double length = std::min(plan.length, seconds - start);
        auto work = [fileURL, out = sliceFile(i), start, length] {
            exportSlice(fileURL, out, start, length);
            return true;
        };
        QCoro::Task<bool> exported = runInBackground<bool>(std::move(work));
        co_await exported;
        slices.append({i, start});
    }

    // Send every slice at once, unless the recording went away meanwhile.
    if (!hints.wanted())
        co_return Transcript{channel, {}, std::nullopt};
    auto results = std::make_shared<std::vector<SliceResult>>();
    std::vector<QCoro::Task<void>> running;
    // QCoro tasks begin to run when called, so this loop starts the uploads and the next one only
    // collects them.
    for (const auto& [index, offset] : slices)
        running.push_back(transcribeSlice(self, sliceFile(index), channel, hints, index, offset, results));
    // Waits for all slices even after one has failed, because they read files from the folder that
    // goes away with this call.
    for (auto& task : running)
        co_await task;

    // The first slice to fail decides the error.
    for (const SliceResult& r : *results) {
        // The results are still in order of completion. Sorting before this loop would report the
        // failed slice with the lowest index instead.
        if (r.error)
            std::rethrow_exception(r.error);
    }
    std::sort(results->begin(), results->end(), [](const SliceResult& a, const SliceResult& b) { return a.index < b.index; });
    Transcript joined{channel, {}, std::nullopt};
    for (const SliceResult& r : *results) {
        for (Transcript::Segment s : r.transcript->segments) {
            // Slice times start at zero: a segment at 3 to 5 in the slice that begins at 625
            // becomes 628 to 630. Speaker labels are taken over as each slice gave them.
            s.start += r.offset;
            s.end += r.offset;
            joined.segments.append(s);
        }
        // The first slice in recording order that names a language decides, which relies on the
        // sort above.
        if (!joined.languageCode && r.transcript->languageCode && !r.transcript->languageCode->isEmpty())
            joined.languageCode = r.transcript->languageCode;
    }
    co_return joined;
}

// Chooses between one request and slices. With a known duration, exceeding either the length or
// the size limit leads to slices; otherwise size alone decides.
QCoro::Task<Transcript> transcribeCopy(OpenAIDiarizedTranscriber self, QString fileURL, CaptureChannel channel,
                                       TranscriptHints hints)
{
    const QFileInfo info(fileURL);
    if (!info.exists())
        throw FileError(FileError::fileReadNoSuchFile, QStringLiteral("The file \u201C") + info.fileName()
                                                  + QStringLiteral("\u201D couldn\u2019t be opened because there is no such file."));
    const qint64 bytes = info.size();
    const std::optional<double> duration = audioFileDuration(fileURL);

    // An error on any path below leaves before the usage is logged.
    Transcript transcript;
    if (duration) {
        if (*duration > OpenAIDiarizedTranscriber::singleRequestSeconds || bytes > OpenAIDiarizedTranscriber::uploadLimit) {
            QCoro::Task<Transcript> sliced = transcribeChunkedCopy(self, fileURL, channel, hints, bytes, *duration);
            transcript = co_await sliced;
        } else {
            QCoro::Task<Transcript> single = transcribeSingleCopy(self, fileURL, channel, hints);
            transcript = co_await single;
        }
    } else if (bytes <= OpenAIDiarizedTranscriber::uploadLimit) {
        QCoro::Task<Transcript> single = transcribeSingleCopy(self, fileURL, channel, hints);
        transcript = co_await single;
    } else {
        // With no duration there is nothing to cut by: the length of 0 leads back to a single
        // request, which throws tooLarge for a file of this size.
        QCoro::Task<Transcript> sliced = transcribeChunkedCopy(self, fileURL, channel, hints, bytes, 0);
        transcript = co_await sliced;
    }
    // A recording that went away before its slices were sent was not
    // billed (nor one whose slices all came back empty after it went).
    if (hints.wanted() || !transcript.segments.isEmpty())
        AIUsageLog::recordAudio(QStringLiteral("openai"), self.model, QStringLiteral("transcribe-") + toRaw(channel),
                                duration.value_or(0));
    transcript.channel = channel;
    co_return transcript;
}

} // namespace

// A plain function that returns the task. As a member coroutine it would reach its fields through
// this after a suspension; here the copy is complete before the work starts, so the caller may
// destroy the transcriber.
QCoro::Task<Transcript> OpenAIDiarizedTranscriber::transcribeSingle(QString fileURL, CaptureChannel channel,
                                                                   TranscriptHints hints) const
{
    return transcribeSingleCopy(*this, std::move(fileURL), channel, std::move(hints));
}

QCoro::Task<Transcript> OpenAIDiarizedTranscriber::transcribeChunked(QString fileURL, CaptureChannel channel,
                                                                    TranscriptHints hints, qint64 bytes,
                                                                    double seconds) const
{
    return transcribeChunkedCopy(*this, std::move(fileURL), channel, std::move(hints), bytes, seconds);
}

QCoro::Task<Transcript> OpenAIDiarizedTranscriber::transcribe(QString fileURL, CaptureChannel channel,
                                                             TranscriptHints hints) const
{
    return transcribeCopy(*this, std::move(fileURL), channel, std::move(hints));
}

} // namespace ovik
