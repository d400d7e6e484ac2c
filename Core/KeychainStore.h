#pragma once

#include "Core/OvikError.h"
#include "Core/RawEnum.h"

#include <QString>

#include <optional>

namespace ovik {

// The kinds of secret keys kept in the key store.
enum class ApiKeyKind { openAI, anthropic, github, composio };

QString toRaw(ApiKeyKind kind);
template <>
std::optional<ApiKeyKind> fromRaw<ApiKeyKind>(const QString& raw);
template <>
QList<ApiKeyKind> allCases<ApiKeyKind>();

class KeychainError : public OvikError {
public:
    enum Code { encodingFailed = 1, unexpectedStatus = 2 };

    static KeychainError makeEncodingFailed();
    // `platformMessage` is the key store's own text for the status, if any.
    static KeychainError makeUnexpectedStatus(int status, const QString& platformMessage);

    Code kind() const { return Code(code()); }
    int status() const { return m_status; }
    // "Could not encode the API key as UTF-8." or "Keychain operation
    // failed: " and the key store's text (or "OSStatus " and the status).
    QString description() const { return message(); }

private:
    KeychainError(Code code, int status, const QString& text)
        : OvikError(QStringLiteral("KeychainError"), code, text), m_status(status) {}
    int m_status;
};

// The user's secret keys, one key-store item per account and kind, under the
// service `service()`. A read never fails: whatever the key store does not
// give falls back, for the default account only, to the hand-edited key files
// and otherwise to an absent key; failed lookups are written to
// keychain-trace.log. Saving throws KeychainError. Nothing is ever kept in
// the clear when the key store is not reachable. Safe from any thread.
class KeychainStore {
public:
    KeychainStore() = delete;

    static constexpr const char* defaultService = "com.quillmere.ovik.voice";

    static QString service();
    // The kind's raw text for the default account, else "<id>.<raw>".
    static QString accountAttribute(ApiKeyKind kind, const QString& accountId);

    // The kept key without the blanks and line ends around it.
    static std::optional<QString> read(ApiKeyKind kind, const QString& accountId);
    static std::optional<QString> read(ApiKeyKind kind);
    static void save(const QString& key, ApiKeyKind kind, const QString& accountId);
    static void save(const QString& key, ApiKeyKind kind);
    static void remove(ApiKeyKind kind);
    static void remove(ApiKeyKind kind, const QString& accountId);

    // The service a key typed for `kind` plainly belongs to when that is
    // another one, by the shapes the services give their keys
    // (`ApiKeyRule::issuerOf`): an Anthropic key ("sk-ant-…") typed for
    // OpenAI, a GitHub token ("ghp_…") typed for Composio. Absent whenever
    // the key may be the kind's own (its own shape, or none known). Blanks
    // around the key are not looked at.
    static std::optional<ApiKeyKind> belongsElsewhere(const QString& key, ApiKeyKind kind);

    // The key files' value for the default account; absent for any other.
    static std::optional<QString> fileFallback(ApiKeyKind kind, const QString& accountId);

    // Secrets of their own that are not API keys (they have no file
    // fallback); `name` takes the place of the kind's raw text in the
    // account attribute. A missing item is not traced.
    static std::optional<QString> readItem(const QString& name, const QString& accountId);
    static void saveItem(const QString& secret, const QString& name, const QString& accountId);
    static void removeItem(const QString& name, const QString& accountId);

    // Appends one line to keychain-trace.log; never fails.
    static void trace(const QString& message);
    static QString tracePath();
    // Cuts keychain-trace.log to its last `keep` bytes when it holds more
    // than `threshold`, holding the lock of `trace`; whether it was cut.
    static bool trimTrace(qint64 threshold, qint64 keep);

    // Lets a test keep its items apart from every other process's.
    static void setServiceForTesting(const std::optional<QString>& service);

private:
    static QString attribute(const QString& name, const QString& accountId);
    static std::optional<QString> lookup(const QString& name, const QString& accountId, bool traceMissing);
    static void store(const QString& secret, const QString& name, const QString& accountId);
};

} // namespace ovik
