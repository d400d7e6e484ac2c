/*
 * Builds a throwaway directory tree and points the process environment at it, so that code under
 * test reads and writes there and not in the user's own folders. The fixture makes one tree before
 * a test body runs and drops it afterwards. The path getters only join names to the root, so they
 * are of use only when the directory is valid.
 */
#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ovik::test {

TempHome::TempHome()
{
    // Made under the real temporary folder before TMPDIR is redirected.
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/ovik-test-XXXXXX"));
    // Returning here leaves the environment as it was; callers find out through isValid().
    if (!m_dir->isValid())
        return;
    const QString r = m_dir->path();
    for (const QString& sub : {QStringLiteral("home"), QStringLiteral("home/.local/share"),
                               QStringLiteral("home/.config"), QStringLiteral("home/.cache"),
                               QStringLiteral("runtime"), QStringLiteral("tmp")})
        QDir().mkpath(r + QLatin1Char('/') + sub);
    // The XDG rules ask for a runtime folder that only its owner can enter, mode 0700.
    QFile::setPermissions(r + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_environment.set("HOME", QFile::encodeName(home()));
    m_environment.set("XDG_DATA_HOME", QFile::encodeName(dataHome()));
    m_environment.set("XDG_CONFIG_HOME", QFile::encodeName(configHome()));
    m_environment.set("XDG_CACHE_HOME", QFile::encodeName(r + QStringLiteral("/home/.cache")));
    m_environment.set("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir()));
    m_environment.set("TMPDIR", QFile::encodeName(tempDir()));
}

TempHome::~TempHome() = default;

bool TempHome::isValid() const { return m_dir && m_dir->isValid(); }
QString TempHome::root() const { return m_dir->path(); }
QString TempHome::home() const { return root() + QStringLiteral("/home"); }
QString TempHome::dataHome() const { return root() + QStringLiteral("/home/.local/share"); }
QString TempHome::configHome() const { return root() + QStringLiteral("/home/.config"); }
QString TempHome::runtimeDir() const { return root() + QStringLiteral("/runtime"); }
QString TempHome::tempDir() const { return root() + QStringLiteral("/tmp"); }

// Writing `a/b.txt` first creates `home/a`, since QFile makes no folders itself. An existing file
// is replaced. The path is returned even when the file could not be opened.
QString TempHome::writeFile(const QString& relativePath, const QByteArray& contents) const
{
    const QString path = home() + QLatin1Char('/') + relativePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(contents);
    return path;
}

void TempHomeTest::SetUp()
{
    m_home = std::make_unique<TempHome>();
    // A fatal failure in SetUp() makes GoogleTest skip the test body, so home() is not used on an
    // invalid tree.
    ASSERT_TRUE(m_home->isValid());
}

void TempHomeTest::TearDown()
{
    m_home.reset();
}

QString testDataDir()
{
    // An unset and an empty variable are treated alike: both fall back to the folder compiled in.
    const QString dir = qEnvironmentVariable("OVIK_TEST_DATA");
    return dir.isEmpty() ? QStringLiteral(OVIK_TEST_DATA_DEFAULT) : dir;
}

} // namespace ovik::test
