/*
 * Finds new screenshots by listing a folder after the file system watcher signals a change. A
 * change starts m_batch, its timeout runs scan(), and paths missing from m_seen pass through
 * handleAdded() to a settling timer, then qualifies(), then the callback. start() has to run
 * first, since it sets the folder, fills m_seen and attaches the watcher. m_watchingFolder tells
 * scan() whether the watch sits on the folder itself or still has to be moved there.
 */
#include "App/DayLog/ScreenshotWatcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace ovik {

namespace {

// A QPointer turns null when its object is destroyed, so the destructor does not have to reset it.
QPointer<ScreenshotWatcher> g_current;

const QStringList& imageSuffixes()
{
    static const QStringList suffixes{"png", "jpg", "jpeg", "gif", "bmp", "webp", "tif", "tiff", "heic", "avif"};
    return suffixes;
}

} // namespace

ScreenshotWatcher::ScreenshotWatcher(Callback onCapture, QObject* parent)
    : QObject(parent)
    , m_onCapture(std::move(onCapture))
{
    m_batch.setSingleShot(true);
    m_batch.setInterval(batchMs);
    connect(&m_batch, &QTimer::timeout, this, &ScreenshotWatcher::scan);
    // A running timer is left alone, not restarted, so steady changes cannot put off the listing:
    // changes at 0, 0.4 and 0.9 s lead to one scan at about 1 s.
    const auto changed = [this] {
        if (!m_batch.isActive())
            m_batch.start();
    };
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, changed);
}

ScreenshotWatcher::~ScreenshotWatcher() = default;

QString ScreenshotWatcher::configuredFolder(const UserDefaults& defaults)
{
    const std::optional<QString> stored = defaults.string(QLatin1String(folderKey));
    if (stored && !stored->trimmed().isEmpty())
        return QDir::cleanPath(QDir::fromNativeSeparators(stored->trimmed()));
    return defaultFolder();
}

QString ScreenshotWatcher::defaultFolder()
{
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty())
        pictures = QDir::homePath() + QStringLiteral("/Pictures");
    return QDir::cleanPath(pictures + QStringLiteral("/Screenshots"));
}

bool ScreenshotWatcher::isImageName(const QString& fileName)
{
    if (fileName.startsWith(u'.'))
        return false;
    // The suffix is lower-cased before the lookup, so "Shot.PNG" passes as "png"; entries added to
    // the list must therefore be lower case.
    return imageSuffixes().contains(QFileInfo(fileName).suffix().toLower());
}

ScreenshotWatcher* ScreenshotWatcher::current()
{
    return g_current.data();
}

void ScreenshotWatcher::start(const QString& folder)
{
    m_folder = folder.isEmpty() ? configuredFolder() : QDir::cleanPath(folder);
    g_current = this;
    // What is there now is not new.
    for (const QString& path : candidates())
        m_seen.insert(path);
    watchFolderOrParent();
}

void ScreenshotWatcher::watchFolderOrParent()
{
    const QStringList watched = m_watcher.directories();
    if (!watched.isEmpty())
        m_watcher.removePaths(watched);
    m_watchingFolder = QFileInfo(m_folder).isDir();
    if (m_watchingFolder) {
        m_watcher.addPath(m_folder);
        return;
    }
    // The nearest existing parent, until the folder appears.
    QString parent = QFileInfo(m_folder).path();
    // The root is its own parent, which ends the climb. If /home/u/Pictures is missing too,
    // /home/u is watched, and later scans move the watch down as the folders appear.
    while (!QFileInfo(parent).isDir() && parent != QFileInfo(parent).path())
        parent = QFileInfo(parent).path();
    if (QFileInfo(parent).isDir())
        m_watcher.addPath(parent);
}

void ScreenshotWatcher::scan()
{
    if (!m_watchingFolder || !QFileInfo(m_folder).isDir()) {
        // When the folder has just appeared, control goes on to the listing, so files already in
        // it are reported.
        watchFolderOrParent();
        if (!m_watchingFolder)
            return;
    }
    QStringList added;
    for (const QString& path : candidates())
        if (!m_seen.contains(path))
            added.append(path);
    if (!added.isEmpty())
        handleAdded(added);
}

QStringList ScreenshotWatcher::candidates() const
{
    QStringList paths;
    const QDir dir(m_folder);
    if (!dir.exists())
        return paths;
    // Hidden files are left out: a tool's temporary file counts at its rename.
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& info : entries)
        if (isImageName(info.fileName()) && info.size() > 0)
            paths.append(info.absoluteFilePath());
    return paths;
}

bool ScreenshotWatcher::qualifies(const QString& path) const
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isReadable())
        return false;
    const QString real = info.canonicalFilePath();
    const QString folder = QFileInfo(m_folder).canonicalFilePath();
    // The added slash keeps a sibling such as /p/Screenshots-old from passing as inside
    // /p/Screenshots.
    if (real.isEmpty() || folder.isEmpty() || !real.startsWith(folder + u'/'))
        return false;
    const QFileInfo target(real);
    return target.isFile() && target.size() > 0;
}

void ScreenshotWatcher::handleAdded(const QStringList& paths)
{
    // Only paths that no longer exist are forgotten: forgetting a file that
    // is still there would report it again as new at the next listing.
    if (m_seen.size() > seenLimit) {
        for (auto it = m_seen.begin(); it != m_seen.end();) {
            if (QFileInfo::exists(*it))
                ++it;
            else
                it = m_seen.erase(it);
        }
    }
    int fresh = 0;
    for (const QString& path : paths) {
        if (m_seen.contains(path))
            continue;
        // Marked before the wait, so a listing within the next 0.6 s does not schedule the same
        // path twice.
        m_seen.insert(path);
        ++fresh;
        const QUrl url = QUrl::fromLocalFile(path);
        QTimer::singleShot(settleMs, this, [this, path, url] {
            if (qualifies(path) && m_onCapture)
                m_onCapture(url);
        });
    }
    if (fresh > 0)
        emit batchSeen(fresh);
}

} // namespace ovik
