#include <QDir>
#include <QFile>
#include <QObject>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

#include "App/Look/OvikStyle.h"

// The static QML plugins of the modules under test, listed by the build.
#include "ovik_qml_plugins.h"

class OvikQmlTestSetup : public QObject {
    Q_OBJECT
public:
    OvikQmlTestSetup()
    {
        // The views read settings and files: give them a home of their own.
        const QString root = m_root.path();
        for (const char* sub : {"home", "data", "config", "cache", "runtime", "tmp"})
            QDir(root).mkpath(QString::fromLatin1(sub));
        qputenv("HOME", QFile::encodeName(root + "/home"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(root + "/data"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + "/config"));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(root + "/cache"));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root + "/runtime"));
        QFile::setPermissions(root + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

public slots:
    void applicationAvailable()
    {
        // The views are tested in the program's own look.
        ovik::installOvikStyle();
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    }

private:
    QTemporaryDir m_root;
};

QUICK_TEST_MAIN_WITH_SETUP(ovik_app, OvikQmlTestSetup)

#include "qmltest_main.moc"
