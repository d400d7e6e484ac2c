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

} // namespace

MainWindowPlacement::MainWindowPlacement(QObject* parent)
    : QObject(parent)
{
    m_frameWatch.setInterval(frameCheckIntervalMs);
    connect(&m_frameWatch, &QTimer::timeout, this, &MainWindowPlacement::checkFrame);
    m_saveDelay.setSingleShot(true);
    m_saveDelay.setInterval(500);
    connect(&m_saveDelay, &QTimer::timeout, this, &MainWindowPlacement::save);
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
    const std::optional<QString> stored = UserDefaults::standard().string(QString::fromLatin1(settingsKey));
    fit(stored ? parse(*stored) : std::nullopt);
    window->show();

    const auto moved = [this] {
        if (!m_placing)
            m_saveDelay.start();
    };
    connect(window, &QWindow::xChanged, this, moved);
    connect(window, &QWindow::yChanged, this, moved);
    connect(window, &QWindow::widthChanged, this, moved);
    connect(window, &QWindow::heightChanged, this, moved);
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (m_saveDelay.isActive())
            save();
    });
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
    if (!window)
        return;
    auto* watch = new QTimer(window);
    watch->setInterval(frameCheckIntervalMs);
    auto checks = std::make_shared<int>(0);
    connect(watch, &QTimer::timeout, window, [window, watch, checks] {
        if (++*checks > frameChecks || !window->isVisible()) {
            watch->stop();
            return;
        }
        if (!window->isExposed() || QGuiApplication::platformName() != QLatin1String("xcb"))
            return;
        const std::optional<QMargins> frame = X11WindowState::frameExtents(uint32_t(window->winId()));
        if (!frame)
            return;
        watch->stop();
        QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        if (!screen)
            return;
        const QRect inside = MainWindowSize::keepInside(screen->availableGeometry(), *frame, window->geometry());
        if (inside != window->geometry())
            window->setGeometry(inside);
    });
    connect(window, &QWindow::visibleChanged, watch, [watch, checks](bool visible) {
        if (!visible)
            return;
        *checks = 0;
        watch->start();
    });
    if (window->isVisible())
        watch->start();
}

QMargins MainWindowPlacement::currentFrame() const
{
    if (!m_window)
        return {};
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (const std::optional<QMargins> extents = X11WindowState::frameExtents(uint32_t(m_window->winId())))
            return *extents;
        return {};
    }
    return m_window->frameMargins();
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
    m_placing = true;
    m_window->setMinimumSize(placed.minimum);
    if (m_window->geometry() != placed.client)
        m_window->setGeometry(placed.client);
    m_placing = false;
}

void MainWindowPlacement::checkFrame()
{
    if (!m_window || ++m_frameChecks > frameChecks) {
        m_frameWatch.stop();
        return;
    }
    if (!m_window->isExposed())
        return;
    const QMargins frame = currentFrame();
    if (frame == m_frame)
        return;
    m_frame = frame;
    // Keeps what the window has now (restored or default), moved and shrunk
    // as far as the frame needs.
    fit(m_window->geometry());
}

void MainWindowPlacement::save()
{
    if (!m_window || !m_window->isVisible())
        return;
    const QWindow::Visibility visibility = m_window->visibility();
    if (visibility == QWindow::Minimized || visibility == QWindow::Maximized || visibility == QWindow::FullScreen)
        return;
    UserDefaults::standard().setString(QString::fromLatin1(settingsKey), format(m_window->geometry()));
}

} // namespace ovik
