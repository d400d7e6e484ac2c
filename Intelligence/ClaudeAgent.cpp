/*
 * Holds a conversation with the Anthropic Messages API in rounds, one streamed request each, and
 * runs the requested tools between them. run() converts chat messages to API JSON and hands them
 * to the loop in runImpl, which calls streamRound; that feeds the reply line by line to a
 * RoundAssembler and returns the finished Round. The assistant content and the tool results are
 * appended to the conversation, so the next request carries the whole history. Events reach the
 * caller while the stream is still running, and the value returned at the end is the text of all
 * rounds joined. Transport, HTTP and stream errors are thrown and end the run.
 */
#include "Intelligence/ClaudeAgent.h"
#include "Core/DeleteLater.h"

#include "Intelligence/ChatError.h"
#include "Intelligence/ClaudeChat.h"

#include "Core/ChatMessage.h"
#include "Core/NetworkSession.h"
#include "Intelligence/LlmHttp.h"
#include "Intelligence/LlmText.h"
#include "Intelligence/ReplyActivity.h"
#include "Core/ReplyErrors.h"
#include "Intelligence/SseLineReader.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>


#include <algorithm>
#include <memory>

namespace ovik {

// Sets only the fields that belong to its kind and leaves the others at their defaults. The
// factories below do the same, so a receiver has to look at `kind` first.
ClaudeAgentEvent ClaudeAgentEvent::thinking(QString piece)
{
    ClaudeAgentEvent e;
    e.kind = Kind::thinking;
    e.piece = std::move(piece);
    return e;
}

ClaudeAgentEvent ClaudeAgentEvent::text(QString piece)
{
    ClaudeAgentEvent e;
    e.kind = Kind::text;
    e.piece = std::move(piece);
    return e;
}

ClaudeAgentEvent ClaudeAgentEvent::toolStarted(QString id, QString name, QString inputJSON)
{
    ClaudeAgentEvent e;
    e.kind = Kind::toolStarted;
    e.id = std::move(id);
    e.name = std::move(name);
    e.inputJSON = std::move(inputJSON);
    return e;
}

ClaudeAgentEvent ClaudeAgentEvent::toolFinished(QString id, QString name, QString summary, bool ok)
{
    ClaudeAgentEvent e;
    e.kind = Kind::toolFinished;
    e.id = std::move(id);
    e.name = std::move(name);
    e.summary = std::move(summary);
    e.ok = ok;
    return e;
}

ClaudeAgentEvent ClaudeAgentEvent::webSearch(QString query)
{
    ClaudeAgentEvent e;
    e.kind = Kind::webSearch;
    e.query = std::move(query);
    return e;
}

// The reason is the one the API gave, or "max_rounds" when runImpl stopped on its own limit.
ClaudeAgentEvent ClaudeAgentEvent::finished(std::optional<QString> stopReason)
{
    ClaudeAgentEvent e;
    e.kind = Kind::finished;
    e.stopReason = std::move(stopReason);
    return e;
}

namespace {

// Missing and mistyped members read as an empty string.
QString stringField(const QJsonObject& object, const char* key)
{
    const QJsonValue v = object.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

// A JSON number that is a whole number.
std::optional<qint64> integerField(const QJsonObject& object, const char* key)
{
    const QJsonValue v = object.value(QLatin1String(key));
    if (!v.isDouble())
        return std::nullopt;
    // 3.0 gives 3 and 3.5 gives nothing. The range test has to stand before the cast in the
    // condition below, and its upper bound is exclusive because 2^63 is one more than the largest
    // qint64.
    const double d = v.toDouble();
    // Outside qint64's range (or not finite) the conversion itself is undefined.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0) || d != double(qint64(d)))
        return std::nullopt;
    return qint64(d);
}

// `text` parsed as a JSON object, or an empty object.
QJsonObject objectOrEmpty(const QString& text)
{
    // Empty is a normal case: a tool call without arguments may stream no input text.
    if (text.isEmpty())
        return {};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return {};
    return doc.object();
}

} // namespace

ClaudeAgent::RoundAssembler::RoundAssembler(EventHandler onEvent) : m_onEvent(std::move(onEvent)) {}

// Takes one line of the event stream and updates the block it concerns. The event's kind is read
// from the JSON itself, so "event:" lines and blank lines can be skipped. Data that cannot be read
// and unknown kinds are ignored as well; only an "error" event throws.
void ClaudeAgent::RoundAssembler::handleLine(const QString& line)
{
    if (!line.startsWith(QLatin1String("data:")))
        return;
    QString payload = line.mid(5);
    // Spaces and tabs only: other white space belongs to the payload.
    qsizetype from = 0, to = payload.size();
    while (from < to && (payload[from] == u' ' || payload[from] == u'\t'))
        ++from;
    while (to > from && (payload[to - 1] == u' ' || payload[to - 1] == u'\t'))
        --to;
    payload = payload.mid(from, to - from);

    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(payload.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return;
    const QJsonObject event = doc.object();
    if (!event.value(QLatin1String("type")).isString())
        return;
    const QString type = event.value(QLatin1String("type")).toString();

    // The handler may be empty, so every event goes through this test.
    auto report = [this](const ClaudeAgentEvent& e) {
        if (m_onEvent)
            m_onEvent(e);
    };

    // Opens a block under its index. Blocks are told apart by that index alone, and later deltas
    // and the stop event look it up.
    if (type == QLatin1String("content_block_start")) {
        const auto index = integerField(event, "index");
        const QJsonValue blockValue = event.value(QLatin1String("content_block"));
        if (!index || !blockValue.isObject())
            return;
        const QJsonObject announced = blockValue.toObject();
        if (!announced.value(QLatin1String("type")).isString())
            return;
        Block block;
        block.type = announced.value(QLatin1String("type")).toString();
        // Kept whole because finish() sends a block of a type it does not rebuild back just as it
        // was announced.
        block.raw = announced;
        if (block.type == QLatin1String("tool_use") || block.type == QLatin1String("server_tool_use")) {
            block.toolId = stringField(announced, "id");
            block.toolName = stringField(announced, "name");
        }
        m_blocks.insert(*index, block);
        // The input is still unknown here, since its JSON comes in later deltas, so the event
        // carries an empty string. A server tool is not reported at this point.
        if (block.type == QLatin1String("tool_use"))
            report(ClaudeAgentEvent::toolStarted(block.toolId, block.toolName, QString()));
    } else if (type == QLatin1String("content_block_delta")) {
        const auto index = integerField(event, "index");
        const QJsonValue deltaValue = event.value(QLatin1String("delta"));
        // A delta for an index that was never opened is dropped. The test must come before the
        // operator[] below, which would otherwise create an empty block.
        if (!index || !m_blocks.contains(*index) || !deltaValue.isObject())
            return;
        const QJsonObject delta = deltaValue.toObject();
        if (!delta.value(QLatin1String("type")).isString())
            return;
        const QString deltaType = delta.value(QLatin1String("type")).toString();
        Block& block = m_blocks[*index];
        if (deltaType == QLatin1String("text_delta")) {
            const QString piece = stringField(delta, "text");
            block.text += piece;
            report(ClaudeAgentEvent::text(piece));
        } else if (deltaType == QLatin1String("thinking_delta")) {
            const QString piece = stringField(delta, "thinking");
            block.thinking += piece;
            report(ClaudeAgentEvent::thinking(piece));
        } else if (deltaType == QLatin1String("signature_delta")) {
            // Collected without an event: the signature is of no use to a listener, but the API
            // expects it back with the thinking block.
            block.signature += stringField(delta, "signature");
        } else if (deltaType == QLatin1String("input_json_delta")) {
            // A fragment is seldom valid JSON alone, for example {"que followed by ry":"x"}, so
            // the pieces are only joined here and parsed later.
            block.inputJSON += stringField(delta, "partial_json");
        }
    } else if (type == QLatin1String("content_block_stop")) {
        const auto index = integerField(event, "index");
        if (!index || !m_blocks.contains(*index))
            return;
        const Block& block = m_blocks[*index];
        // A web search is reported at its stop because only now is the query complete. If the
        // collected input does not parse, the reported query is empty.
        if (block.type == QLatin1String("server_tool_use")
            && block.toolName == QLatin1String("web_search")) {
            report(ClaudeAgentEvent::webSearch(stringField(objectOrEmpty(block.inputJSON), "query")));
        }
    } else if (type == QLatin1String("message_delta")) {
        const QJsonValue delta = event.value(QLatin1String("delta"));
        // A null stop_reason is not a string and leaves the stored one untouched.
        if (delta.isObject() && delta.toObject().value(QLatin1String("stop_reason")).isString())
            m_stopReason = delta.toObject().value(QLatin1String("stop_reason")).toString();
    } else if (type == QLatin1String("error")) {
        const QJsonValue error = event.value(QLatin1String("error"));
        const QJsonValue message =
            error.isObject() ? error.toObject().value(QLatin1String("message")) : QJsonValue();
        // Status 0 marks an error reported inside the stream, after the HTTP status had already
        // been a success. The exception passes through streamRoundImpl and ends the round.
        throw ClaudeChatError::api(0, message.isString() ? message.toString()
                                                         : QStringLiteral("stream error"));
    }
}

// Rebuilds the assistant message from the collected blocks. `content` is what goes back to the API
// in the next round, while `text` and `toolCalls` serve runImpl.
ClaudeAgent::Round ClaudeAgent::RoundAssembler::finish() const
{
    Round round;
    round.stopReason = m_stopReason;
    for (auto it = m_blocks.cbegin(); it != m_blocks.cend(); ++it) {
        const Block& b = it.value();
        if (b.type == QLatin1String("text")) {
            round.content.append(QJsonObject{{"type", "text"}, {"text", b.text}});
            // Several text blocks are joined with nothing between them.
            round.text += b.text;
        } else if (b.type == QLatin1String("thinking")) {
            QJsonObject block{{"type", "thinking"}, {"thinking", b.thinking}};
            if (!b.signature.isEmpty())
                block.insert("signature", b.signature);
            round.content.append(block);
        } else if (b.type == QLatin1String("tool_use") || b.type == QLatin1String("server_tool_use")) {
            // The API wants "input" to be an object, so text that does not parse is sent as an
            // empty one.
            round.content.append(QJsonObject{{"type", b.type},
                                             {"id", b.toolId},
                                             {"name", b.toolName},
                                             {"input", objectOrEmpty(b.inputJSON)}});
            // A server tool is run by the API itself, so it stays in the content but never becomes
            // a call for the tool handler. The handler gets the raw input text, with "{}" standing
            // in for an empty one.
            if (b.type == QLatin1String("tool_use")) {
                round.toolCalls.append(ToolCall{b.toolId, b.toolName,
                                                b.inputJSON.isEmpty() ? QStringLiteral("{}")
                                                                      : b.inputJSON});
            }
        } else {
            round.content.append(b.raw);
        }
    }
    return round;
}

ClaudeAgent::ClaudeAgent(QString apiKey_, QString model_, QUrl endpoint_)
    : apiKey(std::move(apiKey_)), model(std::move(model_)), endpoint(std::move(endpoint_))
{
}

ClaudeAgent::ClaudeAgent(QString apiKey_, QString model_)
    : ClaudeAgent(std::move(apiKey_), std::move(model_), llm::anthropicMessagesEndpoint())
{
}

QJsonObject ClaudeAgent::roundBody(const QString& model, const QString& system,
                                   const QJsonArray& conversation,
                                   const QList<ClaudeToolSpec>& tools, bool webSearch,
                                   int thinkingBudget)
{
    QJsonArray toolList;
    for (const ClaudeToolSpec& spec : tools) {
        QJsonParseError error;
        const QJsonDocument schema = QJsonDocument::fromJson(spec.schemaJSON.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !schema.isObject())
            continue;  // an unusable schema is not offered
        toolList.append(QJsonObject{{"name", spec.name},
                                    {"description", spec.description},
                                    {"input_schema", schema.object()}});
    }
    if (webSearch) {
        // Executed on the API's side, with at most 3 searches per request; it needs no schema and
        // no handler here.
        toolList.append(QJsonObject{
            {"type", "web_search_20250305"}, {"name", "web_search"}, {"max_uses", 3}});
    }
    // The thinking budget counts towards max_tokens and must stay below it. At least 2500 tokens
    // are left for the answer: a budget of 1000 gives 4000, a budget of 8000 gives 10500.
    QJsonObject body{
        {"model", model},
        {"max_tokens", std::max(thinkingBudget + 2500, 4000)},
        {"stream", true},
        {"system", system},
        {"messages", conversation},
        {"thinking", QJsonObject{{"type", "enabled"}, {"budget_tokens", thinkingBudget}}},
    };
    // With no usable tool the key is left out instead of being sent as an empty array.
    if (!toolList.isEmpty())
        body.insert("tools", toolList);
    return body;
}

namespace {

// Performs one request and returns its Round. The agent and all arguments are copies held in the
// coroutine frame, so the caller's objects need not live until the stream ends.
QCoro::Task<ClaudeAgent::Round> streamRoundImpl(ClaudeAgent agent, QString system,
                                                QJsonArray conversation,
                                                QList<ClaudeToolSpec> tools, bool webSearch,
                                                int thinkingBudget,
                                                ClaudeAgent::EventHandler onEvent)
{
    const QJsonObject body = ClaudeAgent::roundBody(agent.model, system, conversation, tools,
                                                    webSearch, thinkingBudget);
    QNetworkRequest request = llm::anthropicRequest(agent.endpoint, agent.apiKey,
                                                    agent.timeoutMs,
                                                    llm::AnthropicBeta::interleavedThinking);

    LaterPtr<QNetworkReply> reply(NetworkSession::shared().post(request, llm::compactJson(body)));
    // Locals are destroyed in reverse order, so this watcher is let go before the reply it was
    // built on.
    const LaterPtr<ReplyActivity> activity(new ReplyActivity(reply.get()));
    SseLineReader reader;
    ClaudeAgent::RoundAssembler assembler(onEvent);

    // Waits until the reply has bytes to read or is finished.
    auto settle = [&]() -> QCoro::Task<void> {
        // The state is tested before each wait, so bytes or an end that arrived earlier are not
        // waited for again, and a wake-up without bytes just waits once more. The captures are
        // references, which holds because each call is awaited at once within this frame.
        while (reply->bytesAvailable() == 0 && !reply->isFinished())
            co_await activity->next();
    };

    // The status line first.
    while (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()
           && !reply->isFinished())
        co_await activity->next();
    const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The reply ended without an HTTP status. A transport error is reported as such; without one
    // the reply was not HTTP and counts as unreadable.
    if (!statusValue.isValid()) {
        if (reply->error() != QNetworkReply::NoError)
            llm::throwTransportError(*reply);
        throw ClaudeChatError::badResponse();
    }
    const int status = statusValue.toInt();

    if (status < 200 || status > 299) {
        // Collect the body's lines, without their breaks, up to 601 characters.
        QString collected;
        auto enough = [&] {  // 601 user-perceived characters or more
            // size() counts UTF-16 units, so it serves as a cheap first test only. 400 emoji of
            // two units each make 800 units but 400 characters: leadingCharacters returns them
            // all, and collecting goes on.
            return collected.size() >= 601 && llm::leadingCharacters(collected, 600) != collected;
        };
        while (!enough()) {
            co_await settle();
            for (const QString& line : reader.feed(reply->readAll())) {
                collected += line;
                if (enough())
                    break;
            }
            // The body is over before the limit was reached. The reader may still hold a last line
            // that had no break, and it is fetched here.
            if (!enough() && reply->isFinished() && reply->bytesAvailable() == 0) {
                for (const QString& line : reader.finish())
                    collected += line;
                break;
            }
        }
        throw ClaudeChatError::api(status, llm::leadingCharacters(collected, 300));
    }

    // Counts the raw body bytes, for the length check after the loop and to tell an empty body
    // from an unreadable one.
    qint64 received = 0;
    // Whether the body had a line of an event stream ("event:", "data:").
    bool streamLines = false;
    const auto handle = [&](const QString& line) {
        streamLines = streamLines || line.startsWith(QLatin1String("data:")) || line.startsWith(QLatin1String("event:"));
        assembler.handleLine(line);
    };
    while (true) {
        co_await settle();
        const QByteArray bytes = reply->readAll();
        received += bytes.size();
        for (const QString& line : reader.feed(bytes))
            handle(line);
        // Tested after reading, and together with the byte count, so data that arrived along with
        // the end of the reply is not lost.
        if (reply->isFinished() && reply->bytesAvailable() == 0)
            break;
    }
    // Tested only after the loop, so the events of everything that did arrive have already been
    // reported when this throws.
    if (reply->error() != QNetworkReply::NoError)
        llm::throwTransportError(*reply);
    // A stream that ended short of its announced length broke off.
    throwIfCutShort(*reply, received);
    // The reader's remainder is handled only once both checks have passed, because after a broken
    // transfer it could be half a line.
    for (const QString& line : reader.finish())
        handle(line);
    ClaudeAgent::Round round = assembler.finish();
    // Every whole message tells why it stopped before it ends. A chunked
    // stream whose connection broke can be finished by the session as if it
    // had ended there (it shows no chunks to count): without the stop reason
    // it is the half of a reply, not a reply. A reply that came whole (all
    // of its announced length) or that is no event stream at all (a JSON
    // object, a page) was not cut: it is a reply that cannot be read.
    if (!round.stopReason) {
        // With a Content-Length and no chunked encoding, the length check above has already
        // vouched for the body. A plain JSON object of announced length is thus a bad response,
        // while a chunked stream with "data:" lines and no stop reason, or an empty chunked body,
        // counts as a lost connection.
        const bool whole = reply->hasRawHeader("Content-Length")
                           && !reply->rawHeader("Transfer-Encoding").toLower().contains("chunked");
        if (whole || (received > 0 && !streamLines))
            throw ClaudeChatError::badResponse();
        throw UrlError(UrlError::networkConnectionLost,
                       QStringLiteral("the stream ended before the message told why it stopped"));
    }
    co_return round;
}

QCoro::Task<QString> runImpl(ClaudeAgent agent, QString system, QJsonArray conversation,
                             QList<ClaudeToolSpec> tools, bool webSearch, int thinkingBudget,
                             int maxRounds, ClaudeAgent::ToolHandler toolHandler,
                             ClaudeAgent::EventHandler onEvent)
{
    // Captures `onEvent` by reference; it is a parameter of this coroutine and lives as long as
    // the frame.
    auto report = [&](const ClaudeAgentEvent& e) {
        if (onEvent)
            onEvent(e);
    };
    QString fullText;
    // No request is sent, but the listener still gets its closing event.
    if (maxRounds <= 0) {
        report(ClaudeAgentEvent::finished(QStringLiteral("max_rounds")));
        co_return fullText;
    }
    for (int round = 1; round <= maxRounds; ++round) {
        const ClaudeAgent::Round result = co_await agent.streamRound(
            system, conversation, tools, webSearch, thinkingBudget, onEvent);
        // Text written before a tool call counts too, so the result can span several rounds.
        fullText += result.text;
        // Must be appended before the tool results, since each result refers by id to a tool_use
        // block in the assistant message just before it.
        conversation.append(QJsonObject{{"role", "assistant"}, {"content", result.content}});

        // Both conditions are needed. Calls under another stop reason, such as a reached token
        // limit, may have incomplete input and are not run; the stop reason without any call would
        // produce an empty user message.
        if (result.stopReason == QLatin1String("tool_use") && !result.toolCalls.isEmpty()) {
            QJsonArray results;
            // The calls run one after another in the order of the blocks, and their results go
            // back together in a single user message.
            for (const ClaudeAgent::ToolCall& call : result.toolCalls) {
                // Without a handler this default value is reported and sent, so every call still
                // gets the answer the API requires.
                ClaudeAgent::ToolResult outcome;
                if (toolHandler)
                    outcome = co_await toolHandler(call.name, call.inputJSON);
                report(ClaudeAgentEvent::toolFinished(call.id, call.name, outcome.summary, outcome.ok));
                // The limit cuts only what the model gets to read. A failed tool does not end the
                // run: is_error tells the model, which can react in the next round.
                results.append(QJsonObject{
                    {"type", "tool_result"},
                    {"tool_use_id", call.id},
                    {"content", llm::leadingCharacters(outcome.output, ClaudeAgent::toolOutputLimit)},
                    {"is_error", !outcome.ok},
                });
            }
            conversation.append(QJsonObject{{"role", "user"}, {"content", results}});
            // In the last round the tools still run and report, but their results are not sent.
            // With maxRounds 2 the order is request, tools, request, tools, end.
            if (round == maxRounds) {
                report(ClaudeAgentEvent::finished(QStringLiteral("max_rounds")));
                co_return fullText;
            }
            continue;
        }
        // Any other reason ends the run, and the API's own reason is passed on to the listener.
        report(ClaudeAgentEvent::finished(result.stopReason));
        co_return fullText;
    }
    co_return fullText;  // not reached: every round returns or continues
}

} // namespace

QCoro::Task<ClaudeAgent::Round> ClaudeAgent::streamRound(QString system, QJsonArray conversation,
                                                         QList<ClaudeToolSpec> tools,
                                                         bool webSearch, int thinkingBudget,
                                                         EventHandler onEvent) const
{
    // *this is copied during the call, so the agent may go away before the task is finished. The
    // same holds for runApiMessages.
    return streamRoundImpl(*this, std::move(system), std::move(conversation), std::move(tools),
                           webSearch, thinkingBudget, std::move(onEvent));
}

QCoro::Task<QString> ClaudeAgent::run(QString system, QList<ChatMessage> messages,
                                      QList<ClaudeToolSpec> tools, bool webSearch, int thinkingBudget,
                                      int maxRounds, ToolHandler toolHandler, EventHandler onEvent) const
{
    // The messages are converted before any coroutine starts; from here on only API JSON is passed
    // around.
    QJsonArray conversation;
    for (const ChatMessage& message : messages)
        conversation.append(ClaudeChat::apiMessage(message));
    return runApiMessages(std::move(system), std::move(conversation), std::move(tools), webSearch,
                          thinkingBudget, maxRounds, std::move(toolHandler), std::move(onEvent));
}

QCoro::Task<QString> ClaudeAgent::runApiMessages(QString system, QJsonArray conversation,
                                                 QList<ClaudeToolSpec> tools, bool webSearch,
                                                 int thinkingBudget, int maxRounds,
                                                 ToolHandler toolHandler,
                                                 EventHandler onEvent) const
{
    return runImpl(*this, std::move(system), std::move(conversation), std::move(tools), webSearch,
                   thinkingBudget, maxRounds, std::move(toolHandler), std::move(onEvent));
}

} // namespace ovik
