#pragma once

#include "Core/OvikError.h"

#include <QString>

namespace ovik {

// The error of a chat client: an HTTP status outside 200…299 (status 0 when
// the reply was not HTTP or the stream reported an error) with an excerpt of
// the body, or a reply that could not be read. Its message is the English
// description. `prefix` names the provider in the description ("Chat failed"
// or "OpenAI chat failed"), `unreadable` is the text of the unreadable case.
class ChatErrorBase : public OvikError {
public:
    enum class Case { api = 0, badResponse = 1 };

    Case kind() const noexcept { return Case(code()); }
    int status() const noexcept { return m_status; }
    const QString& excerpt() const noexcept { return m_excerpt; }

protected:
    ChatErrorBase(const QString& domain, const QString& apiPrefix, int status, QString excerpt)
        : OvikError(domain, int(Case::api),
                    apiPrefix + QStringLiteral(" (HTTP ") + QString::number(status)
                        + QStringLiteral("): ") + excerpt),
          m_status(status), m_excerpt(std::move(excerpt))
    {
    }
    ChatErrorBase(const QString& domain, const QString& unreadable)
        : OvikError(domain, int(Case::badResponse), unreadable)
    {
    }

private:
    int m_status = 0;
    QString m_excerpt;
};

// ClaudeChat::ChatError, shared by the Anthropic chat client and the agent.
class ClaudeChatError : public ChatErrorBase {
public:
    static ClaudeChatError api(int status, QString excerpt)
    {
        return ClaudeChatError(status, std::move(excerpt));
    }
    static ClaudeChatError badResponse() { return ClaudeChatError(); }

private:
    ClaudeChatError(int status, QString excerpt)
        : ChatErrorBase(QStringLiteral("ClaudeChat.ChatError"), QStringLiteral("Chat failed"),
                        status, std::move(excerpt))
    {
    }
    ClaudeChatError()
        : ChatErrorBase(QStringLiteral("ClaudeChat.ChatError"),
                        QStringLiteral("Couldn't parse the response"))
    {
    }
};

// OpenAIChat::ChatError.
class OpenAIChatError : public ChatErrorBase {
public:
    static OpenAIChatError api(int status, QString excerpt)
    {
        return OpenAIChatError(status, std::move(excerpt));
    }
    static OpenAIChatError badResponse() { return OpenAIChatError(); }

private:
    OpenAIChatError(int status, QString excerpt)
        : ChatErrorBase(QStringLiteral("OpenAIChat.ChatError"), QStringLiteral("OpenAI chat failed"),
                        status, std::move(excerpt))
    {
    }
    OpenAIChatError()
        : ChatErrorBase(QStringLiteral("OpenAIChat.ChatError"),
                        QStringLiteral("Couldn't parse the OpenAI response"))
    {
    }
};

} // namespace ovik
