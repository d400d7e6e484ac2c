#pragma once

#include "Core/UserDefaults.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <functional>

namespace ovik {

// Notices the screenshots the user takes with the desktop's own tool while
// the program runs, and reports each new one once, as a file URL.
//
// It watches the screenshots folder (setting "screenshotFolder", else the
// Screenshots folder of the XDG Pictures folder; while that does not exist,
// its nearest existing parent is watched until it appears). Changes are
// gathered for a second and the folder is then listed; the files present
// at the start count as seen. A visible image file that is new is reported
// 0.6 s later if it is then still a readable, non-empty regular file whose
// real path lies inside the folder (so a link to a file elsewhere never
// is). A hidden temporary file counts once it is renamed to its visible
// name. Image data is never read. Everything runs on the main thread.
class ScreenshotWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr const char* folderKey = "screenshotFolder";
    static constexpr int batchMs = 1000;
    static constexpr int settleMs = 600;
    static constexpr int seenLimit = 2000;

    using Callback = std::function<void(const QUrl&)>;

    explicit ScreenshotWatcher(Callback onCapture, QObject* parent = nullptr);
    ~ScreenshotWatcher() override;

    // The folder of the settings, else the default one.
    static QString configuredFolder(const UserDefaults& defaults = UserDefaults::standard());
    // $XDG_PICTURES_DIR (the user-dirs file), else ~/Pictures, + "/Screenshots".
    static QString defaultFolder();
    // Whether a file name is of a kind screenshots are saved as.
    static bool isImageName(const QString& fileName);

    // Watches `folder` (the configured one when empty). Called once.
    void start(const QString& folder = QString());
    QString folder() const { return m_folder; }
    // The most recently started watcher; none once it is gone.
    static ScreenshotWatcher* current();

    // Takes up newly listed paths: every path not yet seen is reported after
    // the settling time when it qualifies then. Beyond 2000 seen paths the
    // ones whose files are gone are forgotten; a file still in the folder
    // stays seen at any folder size.
    void handleAdded(const QStringList& paths);
    qsizetype seenCount() const { return m_seen.size(); }

signals:
    // A batch held new paths (before they settle).
    void batchSeen(int count);

private:
    void watchFolderOrParent();
    void scan();
    QStringList candidates() const;
    bool qualifies(const QString& path) const;

    Callback m_onCapture;
    QString m_folder;
    QFileSystemWatcher m_watcher;
    QTimer m_batch;
    QSet<QString> m_seen;
    bool m_watchingFolder = false;
};

} // namespace ovik
