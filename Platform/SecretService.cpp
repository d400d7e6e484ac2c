// libsecret (through GLib) must come before any Qt header: GLib's D-Bus
// headers use the word "signals", which Qt defines as a macro.
#include <libsecret/secret.h>

#include "Platform/SecretService.h"

#include <QMutex>
#include <QMutexLocker>

namespace ovik {

namespace {

// The entry with a null name ends the attribute list. Storing, finding and removing all go through
// this one schema; with no flags set its name takes part in matching too, so changing the name or
// an attribute would hide items already stored.
const SecretSchema* schema()
{
    static const SecretSchema s = {
        SecretServiceBackend::schemaName,
        SECRET_SCHEMA_NONE,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}

// The last failure text per status, for `statusMessage`.
QMutex& messageMutex()
{
    // Made on first use, which C++ guarantees happens once even when several threads arrive
    // together.
    static QMutex mutex;
    return mutex;
}

// Hands out a reference to shared text, so a caller holds messageMutex() for as long as it uses
// it.
QString& lastFailure()
{
    static QString text;
    return text;
}

// Takes ownership of `error` and frees it, so the text is copied out first. A null error stores an
// empty text, which makes statusMessage() fall back to its general sentence.
int failure(GError* error)
{
    const QString text = error && error->message ? QString::fromUtf8(error->message) : QString();
    if (error)
        g_error_free(error);
    QMutexLocker lock(&messageMutex());
    lastFailure() = text;
    return SecretStatus::notAvailable;
}

} // namespace

SecretBackend::Lookup SecretServiceBackend::find(const QString& service, const QString& account)
{
    // Named locals keep the UTF-8 bytes alive; the pointers passed below must stay valid until the
    // call returns.
    const QByteArray s = service.toUtf8();
    const QByteArray a = account.toUtf8();
    GError* error = nullptr;
    // Blocks until the service answers. The attributes are passed as name and value pairs, and the
    // closing nullptr ends that variable list.
    SecretValue* value = secret_password_lookup_binary_sync(schema(), nullptr, &error, "service", s.constData(),
                                                            "account", a.constData(), nullptr);
    // The error is tested before the value, because a null value without an error simply means
    // that no item matches.
    if (error) {
        if (value)
            secret_value_unref(value);
        return {failure(error), {}};
    }
    if (!value)
        return {SecretStatus::itemNotFound, {}};
    gsize length = 0;
    // The bytes belong to `value`, so they are copied before it is released. Copying by length
    // keeps zero bytes inside the secret.
    const gchar* bytes = secret_value_get(value, &length);
    Lookup result{SecretStatus::success, QByteArray(bytes, qsizetype(length))};
    secret_value_unref(value);
    return result;
}

int SecretServiceBackend::store(const QString& service, const QString& account, const QByteArray& data)
{
    const QByteArray s = service.toUtf8();
    const QByteArray a = account.toUtf8();
    // The Secret Service requires a label; it names the item, never its data.
    const QByteArray label = s + '/' + a;
    SecretValue* value = secret_value_new(data.constData(), data.size(), "text/plain");
    GError* error = nullptr;
    // An item already stored under the same attributes is replaced, not doubled.
    const gboolean ok = secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(),
                                                          value, nullptr, &error, "service", s.constData(),
                                                          "account", a.constData(), nullptr);
    // Released before the result is looked at, so that both outcomes free it.
    secret_value_unref(value);
    if (!ok || error)
        return failure(error);
    return SecretStatus::success;
}

int SecretServiceBackend::remove(const QString& service, const QString& account)
{
    const QByteArray s = service.toUtf8();
    const QByteArray a = account.toUtf8();
    GError* error = nullptr;
    const gboolean removed = secret_password_clear_sync(schema(), nullptr, &error, "service", s.constData(),
                                                        "account", a.constData(), nullptr);
    if (error)
        return failure(error);
    // FALSE without an error means that nothing matched.
    return removed ? SecretStatus::success : SecretStatus::itemNotFound;
}

QString SecretServiceBackend::statusMessage(int status) const
{
    switch (status) {
    case SecretStatus::itemNotFound:
        return QStringLiteral("The item could not be found in the key ring.");
    case SecretStatus::notAvailable: {
        // Held across both reads, so the text cannot change between the test and its use. It is
        // the latest failure of any operation in the process.
        QMutexLocker lock(&messageMutex());
        return lastFailure().isEmpty() ? QStringLiteral("The Secret Service is not available.")
                                       : QStringLiteral("The Secret Service is not available (%1).").arg(lastFailure());
    }
    default:
        return QString();
    }
}

void installSecretServiceBackend()
{
    installSecretBackend(std::make_shared<SecretServiceBackend>());
}

QString installSecretServiceBackendIfAvailable()
{
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (!service) {
        QString reason = error && error->message ? QString::fromUtf8(error->message)
                                                 : QStringLiteral("no answer on the session bus");
        if (error)
            g_error_free(error);
        return reason;
    }
    if (error)
        g_error_free(error);
    // The reference served only to prove that a session opens; the backend's own calls pass no
    // service object.
    g_object_unref(service);
    installSecretServiceBackend();
    return QString();
}

} // namespace ovik
