#pragma once

#include "ScopedEnvironment.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace ovik::test {

// Points HOME, XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME,
// XDG_RUNTIME_DIR and TMPDIR at fresh folders of one temporary directory for
// as long as it lives, and puts the old values back afterwards.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    bool isValid() const;
    QString root() const;
    QString home() const;     // $HOME
    QString dataHome() const; // $XDG_DATA_HOME
    QString configHome() const;
    QString runtimeDir() const;
    QString tempDir() const;  // $TMPDIR

    // Writes `contents` to `relativePath` below the home folder, creating folders.
    QString writeFile(const QString& relativePath, const QByteArray& contents) const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    ScopedEnvironment m_environment;  // restored before the folders go
};

// GoogleTest fixture: every test case gets its own TempHome.
class TempHomeTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    TempHome& home() { return *m_home; }

private:
    std::unique_ptr<TempHome> m_home;
};

// The folder of checked-in test data (tests/data).
QString testDataDir();

// Runs the event loop until `predicate` holds or the time is up.
template <typename Predicate>
bool waitUntil(Predicate predicate, int timeoutMs = 5000);

} // namespace ovik::test

#include <QCoreApplication>
#include <QElapsedTimer>

template <typename Predicate>
bool ovik::test::waitUntil(Predicate predicate, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!predicate()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}
