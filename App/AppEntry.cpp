#include "App/AppEntry.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>

namespace ovik {

namespace {

// When OVIK_SCREENSHOT names a file, the first top-level window is saved
// there as PNG shortly after it has been shown (used by scripts/run when no
// display is attached).
void scheduleScreenshot(QQmlApplicationEngine& engine)
{
    const QString path = qEnvironmentVariable("OVIK_SCREENSHOT");
    if (path.isEmpty())
        return;
    QTimer::singleShot(2000, &engine, [&engine, path] {
        for (QObject* root : engine.rootObjects()) {
            if (auto* window = qobject_cast<QQuickWindow*>(root)) {
                const QImage image = window->grabWindow();
                if (!image.save(path))
                    qWarning("[OvikVoice] could not save screenshot to %s", qPrintable(path));
                return;
            }
        }
    });
}

} // namespace

int runApplication(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("OVIK"));
    QGuiApplication::setOrganizationName(QStringLiteral("OVIK"));
    QGuiApplication::setDesktopFileName(QStringLiteral("ovik"));

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Ovik/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    scheduleScreenshot(engine);
    return app.exec();
}

} // namespace ovik
