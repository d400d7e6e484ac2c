#include "App/Look/MainWindowPlacement.h"

#include "App/Look/MainWindowSize.h"
#include "Core/UserDefaults.h"
#include "Platform/Desktop/X11WindowState.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QStringList>

#include <memory>

namespace ovik {

namespace {

// How long, after the window is shown, the frame is looked for (the window
// manager reports it once it has taken the window), and how often.
constexpr int frameCheckIntervalMs = 100;
constexpr int frameChecks = 50;

// The frame the window manager draws around `window`, once it reports one.
std::optional<QMargins> reportedFrame(const QWindow& window)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return X11WindowState::frameExtents(uint32_t(window.winId()));
    const QMargins margins = window.frameMargins();
    return margins.isNull() ? std::nullopt : std::optional<QMargins>(margins);
}

} // namespace

// Stores a window's client area under a setting half a second after its
// last move or resize (and at quit when one is still waiting), except while
// the program places the window itself and while it is minimised, maximised
// or full screen.
class WindowPlaceStore : public QObject {
public:
    WindowPlaceStore(QQuickWindow* window, const QString& settingsKey)
        : QObject(window)
        , m_window(window)
        , m_key(settingsKey)
    {
        m_delay.setSingleShot(true);
        m_delay.setInterval(500);
        connect(&m_delay, &QTimer::timeout, this, &WindowPlaceStore::save);
        const auto moved = [this] {
            if (!m_placing)
                m_delay.start();
        };
        connect(window, &QWindow::xChanged, this, moved);
        connect(window, &QWindow::yChanged, this, moved);
        connect(window, &QWindow::widthChanged, this, moved);
        connect(window, &QWindow::heightChanged, this, moved);
        connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
            if (m_delay.isActive())
                save();
        });
    }

    std::optional<QRect> stored() const
    {
        const std::optional<QString> text = UserDefaults::standard().string(m_key);
        return text ? MainWindowPlacement::parse(*text) : std::nullopt;
    }

    // Gives the window `client` as the program's own placement, not stored.
    void place(const QRect& client)
    {
        m_placing = true;
        if (m_window->geometry() != client)
            m_window->setGeometry(client);
        m_placing = false;
    }

    // Runs `change` (the program's own placement) without storing it.
    template<typename Change>
    void placing(Change change)
    {
        m_placing = true;
        change();
        m_placing = false;
    }

private:
    void save()
    {
        if (!m_window->isVisible())
            return;
        const QWindow::Visibility visibility = m_window->visibility();
        if (visibility == QWindow::Minimized || visibility == QWindow::Maximized || visibility == QWindow::FullScreen)
            return;
        UserDefaults::standard().setString(m_key, MainWindowPlacement::format(m_window->geometry()));
    }

    QQuickWindow* m_window;
    QString m_key;
    bool m_placing = false;
    QTimer m_delay;
};

namespace {

// Where a window's client area goes on a screen's available area, given its
// frame and where it is now.
using Placement = QRect (*)(const QRect& available, const QMargins& frame, const QRect& client);

// Each time `window` shows, once the window manager reports its frame, moves
// and shrinks it as `place` says: by default as far as needed to lie inside
// the available area with it (through `store` when it keeps its place, so
// that this is not stored).
void watchFrame(QQuickWindow* window, WindowPlaceStore* store, Placement place = &MainWindowSize::keepInside)
{
    auto* watch = new QTimer(window);
    watch->setInterval(frameCheckIntervalMs);
    auto checks = std::make_shared<int>(0);
    QPointer<WindowPlaceStore> guardedStore(store);
    QObject::connect(watch, &QTimer::timeout, window, [window, watch, checks, guardedStore, place] {
        if (++*checks > frameChecks || !window->isVisible()) {
            watch->stop();
            return;
        }
        if (!window->isExposed())
            return;
        const std::optional<QMargins> frame = reportedFrame(*window);
        if (!frame)
            return;
        watch->stop();
        QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        if (!screen)
            return;
        const QRect inside = place(screen->availableGeometry(), *frame, window->geometry());
        if (guardedStore)
            guardedStore->place(inside);
        else if (inside != window->geometry())
            window->setGeometry(inside);
    });
    QObject::connect(window, &QWindow::visibleChanged, watch, [watch, checks](bool visible) {
        if (!visible)
            return;
        *checks = 0;
        watch->start();
    });
    if (window->isVisible())
        watch->start();
}

} // namespace

MainWindowPlacement::MainWindowPlacement(QObject* parent)
    : QObject(parent)
{
    m_frameWatch.setInterval(frameCheckIntervalMs);
    connect(&m_frameWatch, &QTimer::timeout, this, &MainWindowPlacement::checkFrame);
}

std::optional<QRect> MainWindowPlacement::parse(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return std::nullopt;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    if (values[2] <= 0 || values[3] <= 0)
        return std::nullopt;
    return QRect(values[0], values[1], values[2], values[3]);
}

QString MainWindowPlacement::format(const QRect& rect)
{
    return QStringLiteral("%1,%2,%3,%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

void MainWindowPlacement::show(QQuickWindow* window, int notchClearance)
{
    if (!window)
        return;
    m_window = window;
    m_notchClearance = std::max(0, notchClearance);
    m_store = new WindowPlaceStore(window, QString::fromLatin1(settingsKey));
    fit(m_store->stored());
    window->show();
    m_frameChecks = 0;
    m_frameWatch.start();
}

void MainWindowPlacement::setNotchClearance(int notchClearance)
{
    notchClearance = std::max(0, notchClearance);
    if (notchClearance == m_notchClearance)
        return;
    m_notchClearance = notchClearance;
    if (m_window && m_window->isVisible())
        fit(m_window->geometry());
}

void MainWindowPlacement::keepInside(QQuickWindow* window)
{
    if (window)
        watchFrame(window, nullptr);
}

void MainWindowPlacement::keepCentred(QQuickWindow* window)
{
    if (!window)
        return;
    // Before the window manager takes it: without a frame yet.
    const auto centre = [window] {
        QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        if (screen)
            window->setGeometry(MainWindowSize::centredIn(screen->availableGeometry(), QMargins(), window->geometry()));
    };
    QObject::connect(window, &QWindow::visibleChanged, window, [centre](bool visible) {
        if (visible)
            centre();
    });
    if (window->isVisible())
        centre();
    watchFrame(window, nullptr, &MainWindowSize::centredIn);
}

void MainWindowPlacement::keepPlace(QQuickWindow* window, const QString& settingsKey)
{
    if (!window || settingsKey.isEmpty())
        return;
    auto* store = new WindowPlaceStore(window, settingsKey);
    if (const std::optional<QRect> stored = store->stored()) {
        // Inside the screen it was left on, or the primary one; the frame
        // is added once the window manager reports it.
        QScreen* screen = QGuiApplication::screenAt(stored->center());
        if (!screen)
            screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        store->place(screen ? MainWindowSize::keepInside(screen->availableGeometry(), QMargins(), *stored) : *stored);
    }
    watchFrame(window, store);
}

void MainWindowPlacement::fit(const std::optional<QRect>& wanted)
{
    if (!m_window)
        return;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (wanted)
        if (QScreen* under = QGuiApplication::screenAt(wanted->center()))
            screen = under;
    const QRect available = screen ? screen->availableGeometry() : QRect();
    const int topLimit = (screen ? screen->geometry().top() : 0) + m_notchClearance;
    const MainWindowSize::Fit placed = MainWindowSize::fit(available, m_frame, topLimit, wanted);
    m_store->placing([&] { m_window->setMinimumSize(placed.minimum); });
    m_store->place(placed.client);
}

void MainWindowPlacement::checkFrame()
{
    if (!m_window || ++m_frameChecks > frameChecks) {
        m_frameWatch.stop();
        return;
    }
    if (!m_window->isExposed())
        return;
    const QMargins frame = reportedFrame(*m_window).value_or(QMargins());
    if (frame == m_frame)
        return;
    m_frame = frame;
    // Keeps what the window has now (restored or default), moved and shrunk
    // as far as the frame needs.
    fit(m_window->geometry());
}

} // namespace ovik
