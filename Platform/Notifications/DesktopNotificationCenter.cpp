#include "Platform/Notifications/DesktopNotificationCenter.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <limits>
#include <optional>

#include <QCoro/QCoroDBusPendingCall>

namespace ovik {

namespace {

constexpr const char* interfaceName = "org.freedesktop.Notifications";

NotificationCenter* g_current = nullptr;

// Receives the server's NotificationClosed signal for one centre.
class ClosedListener : public QObject {
    Q_OBJECT
public:
    std::function<void(uint)> onClosed;

public slots:
    void notificationClosed(uint id, uint reason)
    {
        Q_UNUSED(reason);
        if (onClosed)
            onClosed(id);
    }
};

// Hint values the notification protocol can carry: texts, numbers and
// booleans pass as they are; anything else goes as its text.
QVariantMap hintsFor(const NotificationContent& content)
{
    QVariantMap hints;
    for (auto it = content.userInfo.constBegin(); it != content.userInfo.constEnd(); ++it) {
        const QVariant& value = it.value();
        switch (value.typeId()) {
        case QMetaType::QString:
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
            hints.insert(it.key(), value);
            break;
        default:
            hints.insert(it.key(), value.toString());
        }
    }
    hints.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(DesktopNotificationCenter::desktopEntry));
    if (!content.playsSound)
        hints.insert(QStringLiteral("suppress-sound"), true);
    return hints;
}

NotificationError errorFrom(const QDBusMessage& reply)
{
    const QString name = reply.errorName();
    const bool missing = name == QDBusError::errorString(QDBusError::ServiceUnknown)
        || name == QDBusError::errorString(QDBusError::NoServer)
        || name == QDBusError::errorString(QDBusError::Disconnected)
        || name == QDBusError::errorString(QDBusError::NoReply)
        || name == QDBusError::errorString(QDBusError::Timeout)
        || name == QDBusError::errorString(QDBusError::TimedOut)
        || name == QDBusError::errorString(QDBusError::UnknownObject);
    return NotificationError(missing ? NotificationError::notAvailable : NotificationError::refused,
                             name + QStringLiteral(": ") + reply.errorMessage());
}

} // namespace

struct DesktopNotificationCenter::State {
    QDBusConnection bus;
    QString service;
    QString memoryFile;
    // The server's number of each identifier posted, the least recently
    // posted first.
    QList<QPair<QString, uint>> ids;
    // The server process the numbers belong to: the bus's id and the
    // unique name of the service's owner when they were given.
    QString idsServer;
    // The owner of the service when the centre last looked; none before.
    std::optional<QString> owner;
    std::optional<QString> busId;
    // Whether the server reads the body as markup ("body-markup" among its
    // capabilities); asked of each owner once, and again once a post found
    // the server gone.
    std::optional<bool> bodyMarkup;
    ClosedListener listener;

    State(const QDBusConnection& connection, const QString& name, const QString& file)
        : bus(connection), service(name), memoryFile(file)
    {
        load();
    }

    QDBusMessage call(const QString& method) const
    {
        return QDBusMessage::createMethodCall(service, QString::fromLatin1(objectPath),
                                              QString::fromLatin1(interfaceName), method);
    }

    uint idOf(const QString& identifier) const
    {
        for (const auto& [name, id] : ids)
            if (name == identifier)
                return id;
        return 0;
    }

    bool forget(const QString& identifier)
    {
        return ids.removeIf([&](const QPair<QString, uint>& entry) { return entry.first == identifier; }) > 0;
    }

    void remember(const QString& identifier, uint id)
    {
        forget(identifier);
        ids.append({identifier, id});
        while (ids.size() > rememberedAtMost)
            ids.removeFirst();
        save();
    }

    void forgetNumber(uint id)
    {
        if (ids.removeIf([&](const QPair<QString, uint>& entry) { return entry.second == id; }) > 0)
            save();
    }

    // The file holds {"server": …, "notifications": [{"identifier", "id"}, …]}.
    // One that cannot be read counts as empty: it only repeats what the
    // server knows.
    void load()
    {
        if (memoryFile.isEmpty())
            return;
        QFile file(memoryFile);
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QJsonObject root = QJsonDocument::fromJson(file.read(64 * 1024)).object();
        idsServer = root.value(QStringLiteral("server")).toString();
        for (const QJsonValue& value : root.value(QStringLiteral("notifications")).toArray()) {
            const QJsonObject entry = value.toObject();
            const QString identifier = entry.value(QStringLiteral("identifier")).toString();
            const qint64 id = entry.value(QStringLiteral("id")).toInteger();
            if (!identifier.isEmpty() && id > 0 && id <= qint64(std::numeric_limits<uint>::max()) && !idOf(identifier))
                ids.append({identifier, uint(id)});
        }
        while (ids.size() > rememberedAtMost)
            ids.removeFirst();
        if (idsServer.isEmpty())
            ids.clear();
    }

    void save() const
    {
        if (memoryFile.isEmpty())
            return;
        if (ids.isEmpty()) {
            QFile::remove(memoryFile);
            return;
        }
        QJsonArray list;
        for (const auto& [identifier, id] : ids)
            list.append(QJsonObject{{QStringLiteral("identifier"), identifier}, {QStringLiteral("id"), qint64(id)}});
        const QJsonObject root{{QStringLiteral("server"), idsServer}, {QStringLiteral("notifications"), list}};
        QDir().mkpath(QFileInfo(memoryFile).absolutePath());
        QSaveFile file(memoryFile);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(QJsonDocument(root).toJson(QJsonDocument::Compact));
        if (file.commit())
            QFile::setPermissions(memoryFile, QFile::ReadOwner | QFile::WriteOwner);
    }
};

namespace {

QDBusMessage busCall(const QString& method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                          QStringLiteral("org.freedesktop.DBus"), method);
}

// The first argument of a reply as text; empty for an error.
QString textOf(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().toString();
}

// The unique name of the process owning the service now; empty when none
// does (a server the bus can start is not running yet).
QCoro::Task<QString> ownerOf(std::shared_ptr<DesktopNotificationCenter::State> state)
{
    QDBusMessage message = busCall(QStringLiteral("GetNameOwner"));
    message << state->service;
    const QDBusPendingCall pending = state->bus.asyncCall(message);
    const QDBusMessage reply = co_await pending;
    co_return textOf(reply);
}

QString serverKey(const DesktopNotificationCenter::State& state, const QString& owner)
{
    return owner.isEmpty() ? QString() : state.busId.value_or(QString()) + QLatin1Char('/') + owner;
}

// Looks who owns the service now. Another owner than last time is another
// server: it is asked its capabilities afresh, and the numbers a different
// process gave are dropped (its successor numbers its own notifications).
QCoro::Task<> meetServer(std::shared_ptr<DesktopNotificationCenter::State> state)
{
    if (!state->busId) {
        const QDBusPendingCall pending = state->bus.asyncCall(busCall(QStringLiteral("GetId")));
        const QDBusMessage reply = co_await pending;
        state->busId = textOf(reply);
    }
    QCoro::Task<QString> asking = ownerOf(state);
    const QString owner = co_await std::move(asking);
    if (state->owner != owner) {
        state->owner = owner;
        state->bodyMarkup.reset();
    }
    const QString server = serverKey(*state, owner);
    if (server != state->idsServer) {
        const bool had = !state->ids.isEmpty();
        state->ids.clear();
        state->idsServer = server;
        if (had)
            state->save();
    }
}

QCoro::Task<bool> serverAnswers(std::shared_ptr<DesktopNotificationCenter::State> state)
{
    if (!state->bus.isConnected())
        co_return false;
    const QDBusPendingCall pending = state->bus.asyncCall(state->call(QStringLiteral("GetServerInformation")));
    const QDBusMessage reply = co_await pending;
    co_return reply.type() == QDBusMessage::ReplyMessage;
}

// Whether the server reads bodies as markup, asked once per server. A
// server that does not answer is taken to read plain text, and is asked
// again next time.
QCoro::Task<bool> readsBodyMarkup(std::shared_ptr<DesktopNotificationCenter::State> state)
{
    if (state->bodyMarkup)
        co_return *state->bodyMarkup;
    const QDBusPendingCall pending = state->bus.asyncCall(state->call(QStringLiteral("GetCapabilities")));
    const QDBusMessage reply = co_await pending;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return false;
    state->bodyMarkup = reply.arguments().first().toStringList().contains(QStringLiteral("body-markup"));
    co_return *state->bodyMarkup;
}

QCoro::Task<> post(std::shared_ptr<DesktopNotificationCenter::State> state, NotificationRequest request)
{
    if (!state->bus.isConnected())
        throw NotificationError(NotificationError::notAvailable, QStringLiteral("no session bus"));
    QCoro::Task<> meeting = meetServer(state);
    co_await std::move(meeting);
    const bool notRunning = state->owner->isEmpty();
    QCoro::Task<bool> asking = readsBodyMarkup(state);
    const bool markup = co_await std::move(asking);
    if (notRunning) {
        // The question may have started a server the bus activates: the
        // answer and the numbers from now on are that process's.
        QCoro::Task<QString> owning = ownerOf(state);
        const QString owner = co_await std::move(owning);
        state->owner = owner;
        state->idsServer = serverKey(*state, owner);
    }
    // As markup, "&", "<", ">" and '"' become entities: the server shows
    // the text as written.
    const QString body = markup ? request.content.body.toHtmlEscaped() : request.content.body;
    QDBusMessage message = state->call(QStringLiteral("Notify"));
    const uint replaces = state->idOf(request.identifier);
    message << QString::fromLatin1(DesktopNotificationCenter::applicationName) << replaces
            << QString::fromLatin1(DesktopNotificationCenter::iconName) << request.content.title << body
            << QStringList() << hintsFor(request.content) << int(-1);
    const QDBusPendingCall pending = state->bus.asyncCall(message);
    const QDBusMessage reply = co_await pending;
    if (reply.type() != QDBusMessage::ReplyMessage) {
        NotificationError error = errorFrom(reply);
        if (error.code() == NotificationError::notAvailable)
            state->bodyMarkup.reset();
        throw error;
    }
    const QList<QVariant> arguments = reply.arguments();
    const uint id = arguments.isEmpty() ? 0 : arguments.first().toUInt();
    if (id != 0 && !state->idsServer.isEmpty())
        state->remember(request.identifier, id);
}

QCoro::Task<> withdraw(std::shared_ptr<DesktopNotificationCenter::State> state, QStringList identifiers)
{
    const bool known = std::any_of(identifiers.cbegin(), identifiers.cend(),
                                   [&](const QString& identifier) { return state->idOf(identifier) != 0; });
    if (!known || !state->bus.isConnected())
        co_return;
    // Only numbers the server running now gave are closed.
    QCoro::Task<> meeting = meetServer(state);
    co_await std::move(meeting);
    QList<uint> closing;
    for (const QString& identifier : identifiers) {
        if (const uint id = state->idOf(identifier)) {
            state->forget(identifier);
            closing.append(id);
        }
    }
    if (closing.isEmpty())
        co_return;
    state->save();
    for (const uint id : closing) {
        QDBusMessage message = state->call(QStringLiteral("CloseNotification"));
        message << id;
        const QDBusPendingCall pending = state->bus.asyncCall(message);
        // A notification closed meanwhile answers with an error: nothing to do.
        co_await pending;
    }
}

} // namespace

DesktopNotificationCenter::DesktopNotificationCenter(const QDBusConnection& bus, const QString& service,
                                                     const QString& memoryFile)
    : m_state(std::make_shared<State>(bus, service, memoryFile))
{
    State* state = m_state.get();
    state->listener.onClosed = [state](uint id) { state->forgetNumber(id); };
    if (state->bus.isConnected())
        state->bus.connect(service, QString::fromLatin1(objectPath), QString::fromLatin1(interfaceName),
                           QStringLiteral("NotificationClosed"), &state->listener,
                           SLOT(notificationClosed(uint, uint)));
}

DesktopNotificationCenter::~DesktopNotificationCenter()
{
    if (m_state->bus.isConnected())
        m_state->bus.disconnect(m_state->service, QString::fromLatin1(objectPath),
                                QString::fromLatin1(interfaceName), QStringLiteral("NotificationClosed"),
                                &m_state->listener, SLOT(notificationClosed(uint, uint)));
}

QCoro::Task<bool> DesktopNotificationCenter::isAuthorized()
{
    return serverAnswers(m_state);
}

QCoro::Task<> DesktopNotificationCenter::add(NotificationRequest request)
{
    return post(m_state, std::move(request));
}

QCoro::Task<> DesktopNotificationCenter::removeDelivered(QStringList identifiers)
{
    return withdraw(m_state, std::move(identifiers));
}

uint DesktopNotificationCenter::notificationId(const QString& identifier) const
{
    return m_state->idOf(identifier);
}

QString DesktopNotificationCenter::defaultMemoryFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/OvikVoice/notifications.json");
}

NotificationCenter& NotificationCenter::current()
{
    if (g_current)
        return *g_current;
    static NotificationCenter* desktop = new DesktopNotificationCenter(
        QDBusConnection::sessionBus(), QString::fromLatin1(DesktopNotificationCenter::serviceName),
        DesktopNotificationCenter::defaultMemoryFile());  // lives until the process ends
    return *desktop;
}

void NotificationCenter::setCurrentForTesting(NotificationCenter* center)
{
    g_current = center;
}

} // namespace ovik

#include "DesktopNotificationCenter.moc"
