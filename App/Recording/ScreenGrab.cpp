/*
 * Grabs the screen or the area of a meeting window from X11 and returns it as a JPEG thumbnail. A
 * capture is written to a new PNG, scaled and compressed from that file, and the file is deleted.
 * The two public coroutines check what they need first, then hand the blocking work to
 * runOffThread. The consent functions pass straight through to ScreenCaptureConsent, while the
 * access-requested flag is a plain global without a lock.
 */
#include "App/Recording/ScreenGrab.h"

#include "Platform/Desktop/X11Screen.h"
#include "Core/OffThread.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QUuid>

#include <fcntl.h>
#include <unistd.h>

namespace ovik::ScreenGrab {

namespace {

bool g_accessRequested = false;

constexpr double jpegCompression = 0.7;

// Removes the file when it goes out of scope, whatever path the capture took.
class TemporaryFile {
public:
    // The file need not exist yet: the guard takes the path before the capture creates it, so a
    // half-written PNG is removed as well.
    explicit TemporaryFile(QString path) : m_path(std::move(path)) {}
    ~TemporaryFile() { removeFile(m_path); }
    // A copy would delete the file as soon as the first of the two went out of scope, while the
    // other still relied on it.
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    const QString& path() const { return m_path; }

private:
    QString m_path;
};

// Captures into a new temporary PNG and converts it; the PNG is gone when
// this returns.
std::optional<JpegThumbnail> captureToJpeg(const QString& prefix, std::optional<uint32_t> window,
                                           double maxDimension)
{
    const TemporaryFile png(temporaryPngPath(prefix));
    if (!writeCapture(png.path(), window) || !QFile::exists(png.path()))
        return std::nullopt;
    return jpegThumbnail(png.path(), maxDimension, jpegCompression);
}

// Checks neither the consent nor the display, so a caller has to do that before it awaits this.
QCoro::Task<std::optional<JpegThumbnail>> captureScreenNow(double maxDimension)
{
    auto job = [maxDimension] { return captureToJpeg(QStringLiteral("ovik-screen-"), std::nullopt, maxDimension); };
    co_return co_await runOffThread<std::optional<JpegThumbnail>>(std::move(job));
}

} // namespace

bool screenCaptureAccessRequested()
{
    return g_accessRequested;
}

void setScreenCaptureAccessRequested(bool requested)
{
    g_accessRequested = requested;
}

bool userAllowsCapture()
{
    return ScreenCaptureConsent::userAllows();
}

void setUserAllowsCapture(bool allowed)
{
    ScreenCaptureConsent::setUserAllows(allowed);
}

bool displayCanCapture()
{
    return ScreenCaptureConsent::displayCanCapture();
}

bool preflightAccess()
{
    return ScreenCaptureConsent::granted();
}

bool requestAccess()
{
    return preflightAccess();
}

QCoro::Task<std::optional<JpegThumbnail>> captureScreen(double maxDimension)
{
    if (!displayCanCapture())
        co_return std::nullopt;
    co_return co_await captureScreenNow(maxDimension);
}

QCoro::Task<std::optional<JpegThumbnail>> captureMeetingWindow(double maxDimension)
{
    if (!preflightAccess())
        co_return std::nullopt;
    struct Outcome {
        bool foundWindow = false;
        std::optional<JpegThumbnail> jpeg;
    };
    auto job = [maxDimension] {
        // The search and the grab run in one job, which keeps both off the calling thread and
        // leaves little time for the window to change in between.
        const std::optional<uint32_t> window = findMeetingWindow();
        if (!window)
            return Outcome{};
        return Outcome{true, captureToJpeg(QStringLiteral("ovik-meet-"), window, maxDimension)};
    };
    const Outcome outcome = co_await runOffThread<Outcome>(std::move(job));
    if (outcome.jpeg)
        co_return outcome.jpeg;
    // No meeting window, or its capture failed: the whole screen instead.
    co_return co_await captureScreenNow(maxDimension);
}

bool isMeetingWindow(const X11Screen::Window& window)
{
    if (window.layer != 0 || !window.name || window.name->isEmpty())
        return false;
    // Both limits are exclusive: 500 by 350 fails, 501 by 351 passes.
    if (window.bounds.width() <= 500 || window.bounds.height() <= 350)
        return false;
    // The words are lower case and may stand anywhere in the name, so the name is folded first;
    // "Zoom Meeting" already matches on "meet".
    const QString name = window.name->toLower();
    static const QString words[] = {QStringLiteral("meet"), QStringLiteral("zoom"), QStringLiteral("webex"),
                                    QStringLiteral("huddle"), QStringLiteral("화상")};
    for (const QString& word : words)
        if (name.contains(word))
            return true;
    return false;
}

std::optional<uint32_t> findMeetingWindow(const QList<X11Screen::Window>& frontToBack)
{
    for (const X11Screen::Window& window : frontToBack)
        if (isMeetingWindow(window))
            return window.id;
    return std::nullopt;
}

std::optional<uint32_t> findMeetingWindow()
{
    return findMeetingWindow(X11Screen::onScreenWindows());
}

bool writeCapture(const QString& pngPath, std::optional<uint32_t> window)
{
    const std::optional<QImage> image = window ? X11Screen::grabWindowArea(*window) : X11Screen::grabScreen();
    if (!image || image->isNull())
        return false;
    // Opened by hand so that the mode 0600 holds from the moment the file exists. O_EXCL makes the
    // call fail on a path that is already there, a symbolic link included.
    const int fd = ::open(QFile::encodeName(pngPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    QFile file;
    // QFile closes the descriptor itself only after a successful open, so the failure path closes
    // it here.
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    // The flush brings out write errors still held back by buffering, such as a full disk, before
    // success is reported.
    const bool written = image->save(&file, "PNG") && file.flush();
    file.close();
    return written;
}

void removeFile(const QString& path)
{
    QFile::remove(path);
}

QString temporaryPngPath(const QString& prefix)
{
    return QDir(QDir::tempPath())
        .filePath(prefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".png"));
}

} // namespace ovik::ScreenGrab
