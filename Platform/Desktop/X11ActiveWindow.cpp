#include "Platform/Desktop/X11ActiveWindow.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QStringList>

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace ovik {

namespace {

xcb_atom_t internAtom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The raw value of a window property; empty when it is missing.
QByteArray windowProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 1024), nullptr);
    QByteArray value;
    if (reply && reply->type != XCB_ATOM_NONE) {
        const int length = xcb_get_property_value_length(reply);
        if (length > 0)
            value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)), length);
    }
    std::free(reply);
    return value;
}

struct Connection {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;

    bool open(const QByteArray& display)
    {
        const QByteArray name = display.isEmpty() ? qgetenv("DISPLAY") : display;
        if (name.isEmpty())
            return false;
        int screenNumber = 0;
        c = xcb_connect(name.constData(), &screenNumber);
        if (xcb_connection_has_error(c)) {
            close();
            return false;
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; i < screenNumber && it.rem; ++i)
            xcb_screen_next(&it);
        if (!it.rem) {
            close();
            return false;
        }
        root = it.data->root;
        return true;
    }
    void close()
    {
        if (c)
            xcb_disconnect(c);
        c = nullptr;
        root = XCB_WINDOW_NONE;
    }
};

} // namespace

struct X11ActiveWindow::Impl {
    QByteArray display;
    // Events arrive on one connection; queries go through another, so that
    // a reply never leaves events queued behind the socket notifier's back.
    Connection events;
    Connection queries;
    xcb_atom_t activeAtom = XCB_ATOM_NONE;
    xcb_atom_t pidAtom = XCB_ATOM_NONE;
    bool hasScreensaver = false;
    std::unique_ptr<QSocketNotifier> notifier;

    void close()
    {
        notifier.reset();
        events.close();
        queries.close();
        hasScreensaver = false;
    }

    bool openQueries()
    {
        if (queries.c && !xcb_connection_has_error(queries.c))
            return true;
        queries.close();
        if (!queries.open(display))
            return false;
        activeAtom = internAtom(queries.c, "_NET_ACTIVE_WINDOW");
        pidAtom = internAtom(queries.c, "_NET_WM_PID");
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(queries.c, &xcb_screensaver_id);
        hasScreensaver = ext && ext->present;
        return true;
    }
};

X11ActiveWindow::X11ActiveWindow(QByteArray display, QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Impl>())
{
    d->display = std::move(display);
}

X11ActiveWindow::~X11ActiveWindow()
{
    d->close();
}

bool X11ActiveWindow::start()
{
    stop();
    if (!d->openQueries() || !d->events.open(d->display)) {
        d->close();
        return false;
    }
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(d->events.c, d->events.root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(d->events.c);
    d->notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(d->events.c), QSocketNotifier::Read);
    connect(d->notifier.get(), &QSocketNotifier::activated, this, [this] {
        xcb_connection_t* c = d->events.c;
        if (!c)
            return;
        bool changed = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY
                && reinterpret_cast<xcb_property_notify_event_t*>(event)->atom == d->activeAtom)
                changed = true;
            std::free(event);
        }
        if (xcb_connection_has_error(c)) {
            qWarning("[OvikVoice] daylog: lost the X11 connection");
            d->close();
        }
        if (changed)
            emit activeWindowChanged();
    });
    return true;
}

void X11ActiveWindow::stop()
{
    d->close();
}

bool X11ActiveWindow::isRunning() const
{
    return d->events.c != nullptr;
}

std::optional<X11ActiveWindow::Window> X11ActiveWindow::activeWindow()
{
    if (!d->openQueries())
        return std::nullopt;
    xcb_connection_t* c = d->queries.c;
    const QByteArray active = windowProperty(c, d->queries.root, d->activeAtom, XCB_ATOM_WINDOW);
    if (active.size() < 4)
        return std::nullopt;
    const xcb_window_t id = *reinterpret_cast<const quint32*>(active.constData());
    if (id == XCB_WINDOW_NONE || id == d->queries.root)
        return std::nullopt;
    Window window;
    window.id = id;
    // WM_CLASS is "instance\0class\0".
    const QList<QByteArray> names = windowProperty(c, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).split('\0');
    if (names.size() >= 2)
        window.windowClass = QString::fromLocal8Bit(names.at(1));
    if (window.windowClass.isEmpty() && !names.isEmpty())
        window.windowClass = QString::fromLocal8Bit(names.at(0));
    const QByteArray pid = windowProperty(c, id, d->pidAtom, XCB_ATOM_CARDINAL);
    if (pid.size() >= 4)
        window.pid = qint64(*reinterpret_cast<const quint32*>(pid.constData()));
    if (xcb_connection_has_error(c)) {
        d->queries.close();
        return std::nullopt;
    }
    return window;
}

std::optional<double> X11ActiveWindow::idleSeconds()
{
    if (!d->openQueries() || !d->hasScreensaver)
        return std::nullopt;
    xcb_connection_t* c = d->queries.c;
    xcb_screensaver_query_info_reply_t* info =
        xcb_screensaver_query_info_reply(c, xcb_screensaver_query_info(c, d->queries.root), nullptr);
    if (!info)
        return std::nullopt;
    const double seconds = double(info->ms_since_user_input) / 1000.0;
    std::free(info);
    return seconds;
}

namespace {

struct DesktopEntry {
    QString startupClass;
    QHash<QString, QString> names;  // "" for the plain Name
};

DesktopEntry readDesktopEntry(const QString& path)
{
    DesktopEntry entry;
    QFile file(path);
    // Lines end at "\n"; the "\r" of a "\r\n" ending goes with the trimming.
    // Text mode would drop a carriage return inside a line in some parts of
    // the file and keep it in others.
    if (!file.open(QIODevice::ReadOnly))
        return entry;
    bool inMain = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            inMain = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMain || line.startsWith(u'#'))
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        // A value holding control characters is malformed; a name that
        // shows where the program's name goes must not carry any.
        const bool malformed = std::any_of(value.begin(), value.end(),
                                           [](QChar c) { return c.category() == QChar::Other_Control; });
        if (key == QLatin1String("StartupWMClass"))
            entry.startupClass = value;
        else if (malformed)
            continue;
        else if (key == QLatin1String("Name"))
            entry.names.insert(QString(), value);
        else if (key.startsWith(QLatin1String("Name[")) && key.endsWith(u']'))
            entry.names.insert(key.mid(5, key.size() - 6), value);
    }
    return entry;
}

QString localizedName(const DesktopEntry& entry, const QString& language)
{
    // Name[ll_CC], then Name[ll], then Name.
    QString locale = language.section(u'.', 0, 0).section(u'@', 0, 0);
    if (!locale.isEmpty() && entry.names.contains(locale))
        return entry.names.value(locale);
    const QString ll = locale.section(u'_', 0, 0);
    if (!ll.isEmpty() && entry.names.contains(ll))
        return entry.names.value(ll);
    return entry.names.value(QString());
}

QStringList applicationFolders()
{
    QStringList folders;
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty())
        home = QDir::homePath() + QStringLiteral("/.local/share");
    folders << home + QStringLiteral("/applications");
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& dir : dirs.split(u':', Qt::SkipEmptyParts))
        folders << dir + QStringLiteral("/applications");
    return folders;
}

} // namespace

std::optional<QString> desktopEntryName(const QString& windowClass, const QString& language)
{
    if (windowClass.isEmpty())
        return std::nullopt;
    const QStringList folders = applicationFolders();
    std::optional<QString> byFileName;
    for (const QString& folder : folders) {
        const QStringList files = QDir(folder).entryList({QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable);
        for (const QString& fileName : files) {
            const QString base = fileName.chopped(8);
            const DesktopEntry entry = readDesktopEntry(QDir(folder).filePath(fileName));
            const QString name = localizedName(entry, language);
            if (name.isEmpty())
                continue;
            if (!entry.startupClass.isEmpty() && entry.startupClass.compare(windowClass, Qt::CaseInsensitive) == 0)
                return name;
            if (!byFileName && (base.compare(windowClass, Qt::CaseInsensitive) == 0
                                || base.section(u'.', -1).compare(windowClass, Qt::CaseInsensitive) == 0))
                byFileName = name;
        }
    }
    return byFileName;
}

std::optional<QString> processName(qint64 pid)
{
    if (pid <= 0)
        return std::nullopt;
    QFile file(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString name = QString::fromLocal8Bit(file.readAll()).trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

} // namespace ovik
