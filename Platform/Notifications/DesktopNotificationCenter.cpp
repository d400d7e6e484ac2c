#include "Platform/Notifications/DesktopNotificationCenter.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QHash>
#include <QObject>
#include <QStringList>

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
    QHash<QString, uint> ids;
    // Whether the server reads the body as markup ("body-markup" among its
    // capabilities); asked before the first post and kept until the server
    // is found gone, so that a server started later is asked afresh.
    std::optional<bool> bodyMarkup;
    ClosedListener listener;

    State(const QDBusConnection& connection, const QString& name) : bus(connection), service(name) {}

    QDBusMessage call(const QString& method) const
    {
        return QDBusMessage::createMethodCall(service, QString::fromLatin1(objectPath),
                                              QString::fromLatin1(interfaceName), method);
    }
};

namespace {

QCoro::Task<bool> serverAnswers(std::shared_ptr<DesktopNotificationCenter::State> state)
{
    if (!state->bus.isConnected())
        co_return false;
    const QDBusPendingCall pending = state->bus.asyncCall(state->call(QStringLiteral("GetServerInformation")));
    const QDBusMessage reply = co_await pending;
    co_return reply.type() == QDBusMessage::ReplyMessage;
}

// Whether the server reads bodies as markup, asked once. A server that does
// not answer is taken to read plain text, and is asked again next time.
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
    QCoro::Task<bool> asking = readsBodyMarkup(state);
    const bool markup = co_await std::move(asking);
    // As markup, "&", "<", ">" and '"' become entities: the server shows
    // the text as written.
    const QString body = markup ? request.content.body.toHtmlEscaped() : request.content.body;
    QDBusMessage message = state->call(QStringLiteral("Notify"));
    const uint replaces = state->ids.value(request.identifier, 0);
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
    if (id != 0)
        state->ids.insert(request.identifier, id);
}

} // namespace

DesktopNotificationCenter::DesktopNotificationCenter(const QDBusConnection& bus, const QString& service)
    : m_state(std::make_shared<State>(bus, service))
{
    State* state = m_state.get();
    state->listener.onClosed = [state](uint id) {
        for (auto it = state->ids.begin(); it != state->ids.end();) {
            if (it.value() == id)
                it = state->ids.erase(it);
            else
                ++it;
        }
    };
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

uint DesktopNotificationCenter::notificationId(const QString& identifier) const
{
    return m_state->ids.value(identifier, 0);
}

NotificationCenter& NotificationCenter::current()
{
    if (g_current)
        return *g_current;
    static NotificationCenter* desktop = new DesktopNotificationCenter();  // lives until the process ends
    return *desktop;
}

void NotificationCenter::setCurrentForTesting(NotificationCenter* center)
{
    g_current = center;
}

} // namespace ovik

#include "DesktopNotificationCenter.moc"
