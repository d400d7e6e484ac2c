#pragma once

// The client shared by the forced-tool generators: the tool schemas, the
// request, and the checks every generator makes of the reply. Included by
// the generators' source files only.

#include "Intelligence/ForcedTool.h"
#include "Intelligence/LlmHttp.h"
#include "Intelligence/LlmText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace ovik::llm {

// The tool definition kept as the resource
// ":/ovik/intelligence/tools/<name>.json", parsed once.
QJsonObject toolSchema(const QString& name);

// The error domain of a generator's error type ("MeetingRosterReader.RosterError").
QString generatorDomain(const char* name);
// prefix + status + "): " + bodyText, the text of a generator's api error.
QString generatorApiText(const char* prefix, int status, const QString& bodyText);

// Posts a forced-tool request with the generator's headers and time-out.
// `log`, when set, hears that the request is sent and that a reply came.
QCoro::Task<HttpResult> postForcedTool(QUrl endpoint, QString apiKey, double timeoutSeconds,
                                       ContentTypeSpelling spelling, QJsonObject body,
                                       std::function<void(const QString&)> log);

// Sends a forced-tool request; a status outside 200…299 (or a reply that is
// not HTTP) throws the generator's api error made by `apiError` from the
// status and the first `excerptLength` characters of the body; a success
// records usage under `source` (none when empty) and returns the parsed
// reply.
template <typename ApiError>
QCoro::Task<QJsonDocument> sendForcedTool(QUrl endpoint, QString apiKey, QString model, double timeoutSeconds,
                                          ContentTypeSpelling spelling, QJsonObject body, QString source,
                                          ApiError apiError, int excerptLength,
                                          std::function<void(const QString&)> log = {})
{
    const HttpResult reply = co_await postForcedTool(std::move(endpoint), std::move(apiKey), timeoutSeconds,
                                                     spelling, std::move(body), std::move(log));
    if (!reply.isSuccess())
        throw apiError(reply.status.value_or(0), bodyExcerpt(reply.body, excerptLength));
    if (!source.isEmpty())
        recordUsage(QStringLiteral("anthropic"), model, source, reply.body);
    co_return parseJsonReply(reply.body);
}

// The tool input as an object; a non-object (or absent) input throws `orElse`.
template <typename Error>
QJsonObject inputObject(const std::optional<QJsonValue>& input, Error orElse)
{
    if (!input || !input->isObject())
        throw orElse;
    return input->toObject();
}

} // namespace ovik::llm
