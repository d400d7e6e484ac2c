/*
 * Runs the program under test as a child process in a temporary home with its own session bus, and
 * observes it from outside. A case first sets up its surroundings (clock, screen, window manager,
 * settings, fake servers); start() or doubleStart() then launch through prepareLaunch(), and
 * stop() ends the launch with SIGTERM. What happened is read back from the log of standard error,
 * the trace log, the SQLite store and the probe, a list of the items on screen that the running
 * program writes when a second launch hands it a URL. The wait helpers poll these sources.
 * TearDown() releases the program before the services it uses, and the home last.
 */
#include "Harness.h"

#include "SessionBus.h"
#include "Wait.h"
#include "XDisplay.h"

#include "FakeNotificationServer.h"
#include "QmlWarnings.h"
#include "ScopedEnvironment.h"

#include "Core/AccountDefaults.h"
#include "Core/AccountStore.h"
#include "Core/OvikCloud.h"

#include <QBuffer>
#include <QDBusConnection>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QThread>

#include <sqlite3.h>

#include <X11/keysym.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <sys/prctl.h>

#ifndef OVIK_EXECUTABLE
#error "OVIK_EXECUTABLE must name the program under test"
#endif

namespace ovik::e2e {

namespace {

// A file that is missing or cannot be read gives the same empty result as an empty one, so callers
// can poll for a file that does not exist yet. With `from` the reading starts at that byte, which
// is how one launch's part of a shared log is picked out.
QByteArray readAll(const QString& path, qint64 from = 0)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(from))
        return {};
    return file.readAll();
}

// Has to be called before the process starts, because the modifier runs in the child between fork
// and exec.
void endWithTheTestProcess(QProcess& process)
{
    // Both settings outlive the exec that follows: the kernel sends the child SIGTERM when its
    // parent dies, so a test process that crashes leaves no servers or programs behind, and an
    // ignored signal stays ignored. Code here runs in a forked child, so it must keep to plain
    // system calls.
    process.setChildProcessModifier([] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // A file-size limit a case sets on the program (to fill its disk)
        // makes its writes fail as on a full disk instead of killing it.
        ::signal(SIGXFSZ, SIG_IGN);
    });
}

// A zone whose clock now reads between noon and one: a case then runs inside
// one calendar day wherever and whenever it is run, and what it seeds for
// "today" (a day folder, a timeline of the last minutes) is still today when
// the program reads it. Whole hours only, so the Etc zones cover every hour.
QByteArray zoneAtNoon()
{
    // At 09:20 UTC this is 3 and Etc/GMT-3 reads 12:20; at 23:20 UTC it is -11 and Etc/GMT+11
    // reads 12:20 as well. In both cases the local date is the UTC date.
    const int hoursAhead = 12 - QDateTime::currentDateTimeUtc().time().hour();  // -11 … 12
    if (hoursAhead == 0)
        return QByteArrayLiteral("Etc/GMT");
    // The Etc zones' signs are POSIX's: Etc/GMT-5 is five hours ahead of UTC.
    return QByteArrayLiteral("Etc/GMT") + (hoursAhead > 0 ? "-" : "+") + QByteArray::number(std::abs(hoursAhead));
}

// Writes an offset in the form a POSIX TZ string wants, sign first and two digits for each part:
// 19800 seconds east (five and a half hours) becomes -05:30:00, and 0 becomes +00:00:00.
QByteArray posixOffset(qint64 secondsEast)
{
    // POSIX counts west of Greenwich as positive.
    const qint64 west = -secondsEast;
    // The sign is written separately, so the divisions and remainders below work on a number that
    // is not negative.
    const qint64 a = std::abs(west);
    return (west < 0 ? QByteArray("-") : QByteArray("+"))
           + QByteArray::number(a / 3600).rightJustified(2, '0') + ':'
           + QByteArray::number(a / 60 % 60).rightJustified(2, '0') + ':'
           + QByteArray::number(a % 60).rightJustified(2, '0');
}

QByteArray posixTime(const QTime& time)
{
    return time.toString(QStringLiteral("HH:mm:ss")).toLatin1();
}

// GoogleTest has no current test outside a running case, hence the fallback name. The result
// becomes part of a screenshot's file name.
QString caseName()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info ? QString::fromLatin1(info->test_suite_name()) + QLatin1Char('.') + QString::fromLatin1(info->name())
                : QStringLiteral("case");
}

} // namespace

// An X screen of a chosen size of its own; DISPLAY points there while it
// lives.
class PrivateScreen {
public:
    // Returns once the server has reported its display number, or with m_failure set. DISPLAY is
    // changed only on success, so after a failure it still names whatever it named before.
    explicit PrivateScreen(const QSize& size)
    {
        // Needed only until the number has been read; the file is removed when the constructor
        // returns.
        QTemporaryFile displayFile;
        if (!displayFile.open()) {
            m_failure = QStringLiteral("no temporary file");
            return;
        }
        m_xvfb.setProgram(QStringLiteral("sh"));
        // With -displayfd the server picks a free display by itself and writes its number to
        // descriptor 3, which the shell has opened on the temporary file. The exec makes the
        // server take over the shell's process id, so that terminate() in the destructor reaches
        // the server and not a shell around it.
        m_xvfb.setArguments({QStringLiteral("-c"),
                             QStringLiteral("exec Xvfb -displayfd 3 -screen 0 %1x%2x24 -nolisten tcp -noreset 3>'%3'")
                                 .arg(size.width())
                                 .arg(size.height())
                                 .arg(displayFile.fileName())});
        endWithTheTestProcess(m_xvfb);
        m_xvfb.start();
        QByteArray number;
        // A generous limit: on a busy machine the server takes its time.
        waitFor(
            [&] {
                // Empty until the server is ready. The server ends the number with a line break,
                // which must not get into DISPLAY.
                number = readAll(displayFile.fileName()).trimmed();
                return !number.isEmpty() || m_xvfb.state() == QProcess::NotRunning;
            },
            kStartTimeoutMs);
        if (number.isEmpty()) {
            m_failure = QStringLiteral("Xvfb did not start: ") + QString::fromUtf8(m_xvfb.readAllStandardError());
            return;
        }
        m_env.set("DISPLAY", ":" + number);
    }
    // Asks the server to end, kills it after five seconds, and waits once more so that the process
    // is gone before the QProcess member is destroyed. The last wait returns at once if the first
    // one succeeded.
    ~PrivateScreen()
    {
        m_xvfb.terminate();
        if (!m_xvfb.waitForFinished(5000))
            m_xvfb.kill();
        m_xvfb.waitForFinished(5000);
    }
    // Empty when the screen is up; withScreen() turns anything else into its own failure.
    QString failure() const { return m_failure; }

private:
    // Declared first and therefore destroyed last, after the server has been ended.
    test::ScopedEnvironment m_env;
    QProcess m_xvfb;
    QString m_failure;
};

// ---- StoreFile ---------------------------------------------------------------

StoreFile::StoreFile(const QString& path)
{
    if (!QFileInfo::exists(path)) {
        m_error = QStringLiteral("no file at %1").arg(path);
        return;
    }
    // Opened for reading only, so looking at the store cannot change it, even while the program
    // has it open.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // After a failed open SQLite normally still returns a handle that carries the message, and
        // that handle has to be closed. It is null only when there was no memory for it.
        m_error = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
        sqlite3_close(m_db);
        m_db = nullptr;
    }
}

// Closing a null handle does nothing, so a store that failed to open needs no special case.
StoreFile::~StoreFile()
{
    sqlite3_close(m_db);
}

// Runs one statement and returns its rows in order. An empty list means either no rows or a store
// or statement that failed; m_error tells the two apart.
QList<QVariantList> StoreFile::rows(const QString& sql)
{
    QList<QVariantList> result;
    if (!m_db)
        return result;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK) {
        m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
        return result;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
        QVariantList row;
        for (int c = 0; c < sqlite3_column_count(statement); ++c) {
            // The type SQLite stored for this very value decides the variant's type, not the
            // column's declaration, so one column can give different types in different rows.
            switch (sqlite3_column_type(statement, c)) {
            case SQLITE_INTEGER:
                row.append(qint64(sqlite3_column_int64(statement, c)));
                break;
            case SQLITE_FLOAT:
                row.append(sqlite3_column_double(statement, c));
                break;
            case SQLITE_NULL:
                // An invalid variant holds the place of a NULL, so the later columns keep their
                // indexes.
                row.append(QVariant());
                break;
            case SQLITE_BLOB:
                // The bytes are copied with their length: SQLite's pointer is good only until the
                // next step, and a blob may contain zero bytes.
                row.append(QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, c)),
                                      sqlite3_column_bytes(statement, c)));
                break;
            default:
                row.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, c))));
            }
        }
        result.append(row);
    }
    // An unfinalized statement would keep sqlite3_close() in the destructor from closing the
    // store.
    sqlite3_finalize(statement);
    return result;
}

// The first column of the first row. A query without rows and a stored NULL both come back as an
// invalid variant.
QVariant StoreFile::value(const QString& sql)
{
    const QList<QVariantList> found = rows(sql);
    return found.isEmpty() || found.first().isEmpty() ? QVariant() : found.first().first();
}

// SQLite answers "ok" in a single row for a sound file; the argument 1 makes it stop after the
// first problem. When the check gives no answer, the error from opening or preparing is returned
// instead, so the result can be compared with "ok" directly.
QString StoreFile::quickCheck()
{
    const QVariant result = value(QStringLiteral("PRAGMA quick_check(1)"));
    return result.isValid() ? result.toString() : m_error;
}

// Builds a POSIX TZ string in which `utcNow` reads clock.local, if wanted with a daylight saving
// change at changeAt on today's local date. The offset is worked out backwards from the wanted
// reading; the change is then expressed as two yearly rules on neighbouring days.
QByteArray zoneFor(const CaseClock& clock, const QDateTime& utcNow)
{
    constexpr qint64 day = 86400;
    const qint64 utc = utcNow.toUTC().time().msecsSinceStartOfDay() / 1000;
    const qint64 local = clock.local.msecsSinceStartOfDay() / 1000;
    const qint64 change = clock.changeAt.isValid() ? clock.changeAt.msecsSinceStartOfDay() / 1000 : 0;
    // Whether the clock reads daylight time now.
    bool daylight = false;
    // Going forward, readings from changeAt on are daylight time. Going back, changeAt is a
    // reading of the daylight clock, so with 03:00 the hour from 02:00 to 03:00 occurs twice; a
    // reading of 02:30 is taken as the second one, in standard time, since daylight holds only
    // below 02:00.
    if (clock.change == CaseClock::Change::forward)
        daylight = local >= change;
    else if (clock.change == CaseClock::Change::back)
        daylight = local < change - 3600;
    // The standard offset, within a day on the chosen side of UTC.
    qint64 offset = ((local - (daylight ? 3600 : 0) - utc) % day + day) % day;
    // The remainder above lies between 0 and 86399 seconds, that is, ahead of UTC. At 09:00 UTC a
    // wanted 23:00 gives 14 hours ahead, on the same date; for a clock behind UTC a day is taken
    // off, giving 10 hours behind and 23:00 of the date before.
    if (!clock.aheadOfUtc && offset > 0)
        offset -= day;
    // Without a wanted reading the offset worked out above means nothing, and the fixed one in
    // minutes takes its place.
    if (!clock.local.isValid())
        offset = qint64(clock.offsetMinutes) * 60;
    // POSIX allows digits and signs in a zone name only between angle brackets.
    QByteArray zone = '<' + clock.name + '>' + posixOffset(offset);
    if (clock.change == CaseClock::Change::none)
        return zone;
    // The rule's days count from 0 (1 January), leap days included; the
    // change is on today's local date, and the other one a day away from it
    // (across the year's end, so that the day of the change is the one that
    // matters).
    const int today = utcNow.toUTC().addSecs(offset).date().dayOfYear() - 1;
    // The index of the year's last day, counted from 0, for the year of the local date. It is
    // where the neighbouring day wraps to at the turn of the year.
    const int last = QDate::isLeapYear(utcNow.toUTC().addSecs(offset).date().year()) ? 365 : 364;
    // For a change forward, daylight time ended at noon yesterday and starts today. With today as
    // day 100 and a change at 02:00 the rules are 100/02:00:00 and 99/12:00:00: standard time from
    // noon of day 99 until 02:00 of day 100, daylight time for the rest of the year.
    int start = today;
    int end = today == 0 ? last : today - 1;
    QTime startAt = clock.changeAt;
    QTime endAt = QTime(12, 0);
    // For a change back the roles swap: daylight time ends today at changeAt and starts again at
    // noon tomorrow, so all earlier readings of today are daylight time. On the year's last day
    // tomorrow is day 0.
    if (clock.change == CaseClock::Change::back) {
        start = today == last ? 0 : today + 1;
        end = today;
        startAt = QTime(12, 0);
        endAt = clock.changeAt;
    }
    return zone + '<' + clock.daylightName + '>' + posixOffset(offset + 3600) + ',' + QByteArray::number(start) + '/'
           + posixTime(startAt) + ',' + QByteArray::number(end) + '/' + posixTime(endAt);
}

// ---- fixture -------------------------------------------------------------------

OvikE2eTest::OvikE2eTest() = default;
// Defaulted here rather than inline, since PrivateScreen is defined in this file and a member that
// owns one can be destroyed only where the class is complete.
OvikE2eTest::~OvikE2eTest() = default;

void OvikE2eTest::SetUp()
{
    // The test process and the program it starts share one clock.
    m_zone = std::make_unique<test::ScopedEnvironment>("TZ", zoneAtNoon());
    m_home = std::make_unique<test::TempHome>();
    ASSERT_TRUE(m_home->isValid());
    // One log for the whole case: the launches append to it, and m_logOffset and
    // m_qmlCheckedOffset mark positions in it.
    m_logPath = m_home->root() + QStringLiteral("/ovik-stderr.log");
}

::testing::AssertionResult OvikE2eTest::useClock(const CaseClock& clock)
{
    const QByteArray zone = zoneFor(clock, QDateTime::currentDateTimeUtc());
    // The old holder has to go first. In a plain assignment the new one would be built before the
    // old one is destroyed, and the old one's clean-up of TZ would then follow the new value.
    m_zone.reset();
    m_zone = std::make_unique<test::ScopedEnvironment>("TZ", zone);
    // The zone is read back through Qt to make sure that the string was understood as meant, since
    // a zone that is not understood would leave the case running at another time.
    const QTime now = QDateTime::currentDateTime().time();
    if (!clock.local.isValid())
        return ::testing::AssertionSuccess() << zone.constData();
    // Five seconds are allowed for the time since the zone was worked out. The upper limit covers
    // midnight: for a wanted 00:00:00 and a reading of 23:59:58 the distance is 86398 seconds,
    // although the two are 2 seconds apart.
    const int off = std::abs(now.secsTo(clock.local));
    if (off > 5 && off < 86395)
        return ::testing::AssertionFailure() << "the zone " << zone.constData() << " reads "
                                             << now.toString().toStdString() << ", not "
                                             << clock.local.toString().toStdString();
    return ::testing::AssertionSuccess() << zone.constData();
}

void OvikE2eTest::TearDown()
{
    // A program still running is not a failure in itself; the case fails here only if it does not
    // end cleanly.
    if (isRunning()) {
        EXPECT_TRUE(stop()) << "the case left the program running";
    }
    // Launches that ended by themselves (a quit key, a second start) and
    // what the last stop() has not read yet.
    failOnQmlWarnings();
    // Has to come before the home is released, because the logs it prints are in there.
    if (HasFailure())
        printDiagnostics();
    // The order matters from here on: the program goes before the servers and the bus it talks to,
    // the fake notification server before its bus connection is dropped, the display connection
    // and the window manager before the screen they are on, and the home after everything that
    // keeps files in it.
    m_process.reset();
    m_fakes.clear();
    m_notifications.reset();
    if (!m_notificationConnection.isEmpty())
        QDBusConnection::disconnectFromBus(m_notificationConnection);
    m_display.reset();
    if (m_windowManager) {
        m_windowManager->terminate();
        if (!m_windowManager->waitForFinished(5000))
            m_windowManager->kill();
        m_windowManager->waitForFinished(5000);
        m_windowManager.reset();
    }
    m_screen.reset();
    m_bus.reset();
    m_home.reset();
}

QString OvikE2eTest::writeHomeFile(const QString& relativePath, const QByteArray& contents)
{
    return m_home->writeFile(relativePath, contents);
}

// Makes a new object for the program's settings file under the temporary home at each call, so
// nothing is kept here between two calls.
UserDefaults OvikE2eTest::settings() const
{
    return UserDefaults(m_home->configHome() + QStringLiteral("/ovik/settings.conf"));
}

void OvikE2eTest::setLanguage(OvikLanguageChoice choice)
{
    settings().setString(QString::fromLatin1(OvikLanguageResolver::storageKey), toRaw(choice));
}

// This and switchTo() run the program's own account code inside the test process, on the temporary
// home. The id returned is the one that storePath() takes.
QString OvikE2eTest::addAccount(const QString& displayName)
{
    return AccountStore::addAccount(displayName, std::nullopt, m_home->home() + QStringLiteral("/.ovik"), settings()).id;
}

bool OvikE2eTest::switchTo(const QString& accountId)
{
    return AccountStore::switchTo(accountId, m_home->home() + QStringLiteral("/.ovik"), settings());
}

// Applies to launches and tools started after the call. programEnvironment() adds these values
// last, so they win over the ones the harness sets.
void OvikE2eTest::setEnvironment(const QString& name, const QString& value)
{
    m_environment.insert(name, value);
}

test::FakeHttpServer& OvikE2eTest::pictureServer()
{
    auto server = std::make_unique<test::FakeHttpServer>();
    EXPECT_TRUE(server->listen());
    QImage image(1, 1, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The handler keeps its own copy of the picture, since it is called long after this function
    // has returned.
    server->setFallback([png](const test::HttpRequest&) { return test::HttpReply::text(png, 200, "image/png"); });
    m_fakes.push_back(std::move(server));
    // The list holds pointers, so the reference stays good when more servers are added; it ends
    // when TearDown() clears the list.
    return *m_fakes.back();
}

// Stores a key, points the service's host setting to a fake server and lets that server give the
// same streamed answer to every message request. Both `key` and `answer` are put between quotes in
// JSON as they are, so quotes, backslashes and line breaks in them must already be escaped.
test::FakeHttpServer& OvikE2eTest::answerWith(const QByteArray& key, const QByteArray& answer)
{
    writeHomeFile(".ovik/voice-keys.json", R"({"anthropic":")" + key + R"("})");
    test::FakeHttpServer& anthropic = fakeService(OvikCloud::anthropicHostKey);
    anthropic.setFallback([answer](const test::HttpRequest& request) {
        // Requests to other paths get a 404, so they are not mistaken for answered ones.
        if (request.path != "/v1/messages")
            return test::HttpReply::json("{}", 404);
        return streamedAnthropicText(answer);
    });
    return anthropic;
}

// Each call starts another server and points the setting at it; a server made earlier for the same
// key keeps running but is no longer named there.
test::FakeHttpServer& OvikE2eTest::fakeService(const char* hostSettingKey)
{
    auto server = std::make_unique<test::FakeHttpServer>();
    EXPECT_TRUE(server->listen());
    settings().setString(QString::fromLatin1(hostSettingKey), server->baseUrl());
    m_fakes.push_back(std::move(server));
    return *m_fakes.back();
}

// Returns null as long as there is no working session bus. The bus comes with the first launch or
// the first stored key ring secret, so this has to be called after one of them. Later calls return
// the same server.
test::FakeNotificationServer* OvikE2eTest::notificationServer()
{
    if (m_notifications)
        return m_notifications.get();
    if (!m_bus || !m_bus->failure().isEmpty())
        return nullptr;
    // Qt keeps bus connections by name for the whole process, and connecting again under a known
    // name returns the old connection. A new number for each server keeps a case off the bus of an
    // earlier one.
    static int serial = 0;
    m_notificationConnection = QStringLiteral("ovik-e2e-notifications-%1").arg(++serial);
    m_notifications = std::make_unique<test::FakeNotificationServer>(
        QDBusConnection::connectToBus(m_bus->address(), m_notificationConnection));
    EXPECT_TRUE(m_notifications->isRegistered()) << "the notification server could not own its name";
    return m_notifications.get();
}

QProcessEnvironment OvikE2eTest::programEnvironment() const
{
    // The test process's own environment already points at the temporary
    // home (TempHome) and the test services (DISPLAY, PULSE_SERVER).
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Replaces the address inherited from the session the tests run in, so the program does not
    // meet that session's services.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus ? m_bus->address() : QString());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"),
               env.value(QStringLiteral("DISPLAY")).isEmpty() ? QStringLiteral("offscreen") : QStringLiteral("xcb"));
    env.insert(QStringLiteral("OVIK_SCREEN_PROBE"), QStringLiteral("1"));
    // The variable is taken out, not just left unset, because the test process may itself have
    // been started with it.
    if (m_notch)
        env.remove(QStringLiteral("OVIK_NO_NOTCH"));
    else
        env.insert(QStringLiteral("OVIK_NO_NOTCH"), QStringLiteral("1"));
    // Last, so that a case can override anything above, the platform plugin included.
    for (auto it = m_environment.cbegin(); it != m_environment.cend(); ++it)
        env.insert(it.key(), it.value());
    return env;
}

::testing::AssertionResult OvikE2eTest::ensureSessionBus()
{
    // The bus is made once for a case, and m_keyRing is read at that moment: asking for a key ring
    // after the first launch has no effect. A bus that failed is kept too, so later calls report
    // the same failure.
    if (!m_bus) {
        m_bus = std::make_unique<SessionBus>(m_home->root() + QStringLiteral("/session-bus"), m_home->home(),
                                             m_home->runtimeDir(),
                                             m_keyRing ? SessionBus::Secrets::keyRing : SessionBus::Secrets::none);
    }
    if (!m_bus->failure().isEmpty())
        return ::testing::AssertionFailure() << "session bus: " << m_bus->failure().toStdString();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult OvikE2eTest::storeKeyRingSecret(const QString& account, const QString& secret,
                                                           const QString& service)
{
    if (::testing::AssertionResult bus = ensureSessionBus(); !bus)
        return bus;
    QProcess tool;
    tool.setProcessEnvironment(programEnvironment());
    // The secret goes through standard input, never the command line.
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("store"), QStringLiteral("--label=") + service + QStringLiteral(" ") + account,
                QStringLiteral("xdg:schema"), QStringLiteral("com.quillmere.ovik.voice.Key"),
                QStringLiteral("service"), service, QStringLiteral("account"), account});
    // The process has to be running before the secret is written to its standard input.
    if (!tool.waitForStarted(kWaitTimeoutMs))
        return ::testing::AssertionFailure() << "secret-tool did not start";
    tool.write(secret.toUtf8());
    // secret-tool reads the secret up to the end of its input, so without this it would wait until
    // the time limit.
    tool.closeWriteChannel();
    if (!tool.waitForFinished(kWaitTimeoutMs) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return ::testing::AssertionFailure() << "secret-tool store failed: "
                                             << tool.readAllStandardError().toStdString();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult OvikE2eTest::removeKeyRingSecret(const QString& account, const QString& service)
{
    if (::testing::AssertionResult bus = ensureSessionBus(); !bus)
        return bus;
    QProcess tool;
    tool.setProcessEnvironment(programEnvironment());
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("clear"), QStringLiteral("service"), service, QStringLiteral("account"), account});
    // The tool has to end normally, but its exit code is not judged, unlike when a secret is
    // stored.
    if (!tool.waitForFinished(kWaitTimeoutMs) || tool.exitStatus() != QProcess::NormalExit)
        return ::testing::AssertionFailure() << "secret-tool clear failed: " << tool.readAllStandardError().toStdString();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult OvikE2eTest::prepareLaunch()
{
    // Does what start() and doubleStart() share. handOver() does not come through here, since it
    // needs the program to be running and must leave the log's offset alone.
    if (isRunning())
        return ::testing::AssertionFailure() << "the program is already running";
    if (::testing::AssertionResult bus = ensureSessionBus(); !bus)
        return bus;

    // Unless the case asked for a first run, the introduction counts as done. If macOnboarded is
    // already set, companionTourDone is left as the case put it.
    if (!m_firstRun && !AccountDefaults::boolean(QStringLiteral("macOnboarded"), settings())) {
        AccountDefaults::setBool(true, QStringLiteral("macOnboarded"), settings());
        AccountDefaults::setBool(true, QStringLiteral("companionTourDone"), settings());
    }
    // The daily briefing would send its own model request on the first
    // relay tick: cases that count requests see it only when they set the
    // hour themselves.
    if (!m_writeNothing && !settings().object(QStringLiteral("morningBriefHour")))
        settings().setInteger(QStringLiteral("morningBriefHour"), 24);

    // The log holds earlier launches as well. Its size before the process starts is where this
    // launch begins, and processLog() reads from there; for a log that does not exist yet it is 0.
    m_logOffset = QFileInfo(m_logPath).size();
    m_stopped = false;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult OvikE2eTest::start(const QStringList& arguments)
{
    if (::testing::AssertionResult ready = prepareLaunch(); !ready)
        return ready;
    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(programEnvironment());
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->setStandardOutputFile(m_home->root() + QStringLiteral("/ovik-stdout.log"), QIODevice::Append);
    // Appending keeps the output of earlier launches, which the offsets and the diagnostics at the
    // end of a case rely on.
    m_process->setStandardErrorFile(m_logPath, QIODevice::Append);
    endWithTheTestProcess(*m_process);
    m_process->start(QStringLiteral(OVIK_EXECUTABLE), arguments);
    if (!m_process->waitForStarted(kWaitTimeoutMs))
        return ::testing::AssertionFailure() << "ovik did not start: " << m_process->errorString().toStdString();
    // A running process is not yet a ready program, so this waits for its start-up line. The
    // process is already in m_process at this point, which lets waitForLine() give up early if the
    // program ends before it writes the line.
    return waitForLine([this] { return processLog().split(QLatin1Char('\n')); },
                       QStringLiteral("^\\[OvikVoice\\] started for account "), kStartTimeoutMs, "the program's log");
}

::testing::AssertionResult OvikE2eTest::stop()
{
    // The launch is ended before the log is read, so warnings written while shutting down are
    // found too. They fail the case on their own and do not change the result returned.
    const ::testing::AssertionResult ended = endLaunch();
    failOnQmlWarnings();
    return ended;
}

::testing::AssertionResult OvikE2eTest::endLaunch()
{
    if (!m_process)
        return ::testing::AssertionFailure() << "the program was never started";
    // A program that has already ended by itself gets no signal, but its exit is judged below in
    // the same way.
    if (isRunning()) {
        ::kill(pid_t(m_process->processId()), SIGTERM);
        if (!waitFor([this] { return !isRunning(); }, kWaitTimeoutMs)) {
            m_process->kill();
            m_process->waitForFinished(5000);
            return ::testing::AssertionFailure() << "the program did not end within "
                                                 << kWaitTimeoutMs / 1000 << " s of SIGTERM";
        }
    }
    // The exit code means something only after a normal exit, so this comes first. A program that
    // let SIGTERM kill it would also be reported here, so a launch passes only if it handles the
    // signal and returns 0.
    if (m_process->exitStatus() != QProcess::NormalExit)
        return ::testing::AssertionFailure() << "the program crashed";
    if (m_process->exitCode() != 0)
        return ::testing::AssertionFailure() << "the program ended with exit code " << m_process->exitCode();
    return ::testing::AssertionSuccess();
}

bool OvikE2eTest::isRunning() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

// 0 when nothing was started and also after the program has ended, since QProcess drops the id
// then.
qint64 OvikE2eTest::pid() const
{
    return m_process ? m_process->processId() : 0;
}

// Starts the program a second time beside the one in m_process, which it leaves untouched, and
// waits for this second one to end. Both get the same home and bus address. The errors come
// through a pipe and not through the case's log, so QML warnings are checked here separately.
HandOver OvikE2eTest::handOver(const QStringList& arguments)
{
    HandOver result;
    QProcess second;
    second.setProcessEnvironment(programEnvironment());
    second.setStandardInputFile(QProcess::nullDevice());
    endWithTheTestProcess(second);
    second.start(QStringLiteral(OVIK_EXECUTABLE), arguments);
    if (!second.waitForStarted(kWaitTimeoutMs)) {
        result.stderrText = second.errorString();
        return result;
    }
    // A second start that stays up has handed nothing over. It is killed, so that no second
    // program is left on the case's home.
    if (!waitFor([&] { return second.state() == QProcess::NotRunning; }, kStartTimeoutMs)) {
        second.kill();
        second.waitForFinished(5000);
        result.stderrText = QStringLiteral("did not end: ") + QString::fromUtf8(second.readAllStandardError());
        return result;
    }
    result.crashed = second.exitStatus() != QProcess::NormalExit;
    result.exitCode = second.exitCode();
    result.stderrText = QString::fromUtf8(second.readAllStandardError());
    reportQmlWarnings(test::qmlWarnings(result.stderrText), "a second launch (handOver)");
    return result;
}

// Starts two processes `delayMs` apart and waits until it is clear which of them stays. That one
// becomes m_process, so isRunning(), probe() and stop() work on it afterwards as after start().
DoubleStart OvikE2eTest::doubleStart(const QStringList& first, const QStringList& second, int delayMs)
{
    DoubleStart result;
    if (::testing::AssertionResult ready = prepareLaunch(); !ready) {
        result.failure = QString::fromStdString(ready.message());
        return result;
    }
    // Both write into the launch's log: its start-up lines tell how many ran.
    const auto launch = [this](const QStringList& arguments) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(programEnvironment());
        process->setStandardInputFile(QProcess::nullDevice());
        process->setStandardOutputFile(m_home->root() + QStringLiteral("/ovik-stdout.log"), QIODevice::Append);
        process->setStandardErrorFile(m_logPath, QIODevice::Append);
        endWithTheTestProcess(*process);
        process->start(QStringLiteral(OVIK_EXECUTABLE), arguments);
        return process;
    };
    std::unique_ptr<QProcess> a = launch(first);
    QThread::msleep(static_cast<unsigned long>(delayMs));
    std::unique_ptr<QProcess> b = launch(second);
    if (!a->waitForStarted(kWaitTimeoutMs) || !b->waitForStarted(kWaitTimeoutMs)) {
        result.failure = QStringLiteral("ovik did not start");
        return result;
    }
    // Counts the start-up lines written since prepareLaunch(). Both processes write to the same
    // log, so two lines mean that both took the store.
    const auto owners = [this] {
        return int(processLog().split(QLatin1Char('\n')).filter(QRegularExpression("^\\[OvikVoice\\] started for account ")).size());
    };
    const auto ended = [&] {
        return int(a->state() == QProcess::NotRunning) + int(b->state() == QProcess::NotRunning);
    };
    // There are three ways to settle: one process runs and the other has ended, both have ended,
    // or both have started up as owners. The last two are outcomes for the case to judge, so there
    // is no point in waiting out the time limit for them.
    const bool settled = waitFor([&] { return (owners() >= 1 && ended() >= 1) || ended() == 2 || owners() >= 2; },
                                 kStartTimeoutMs);
    result.owners = owners();
    result.ended = ended();
    if (!settled)
        result.failure = QStringLiteral("the two starts did not settle");
    // Takes the exit code of the process that ended, or -1 if it crashed. If both ended, the later
    // start's code is the one kept.
    for (QProcess* p : {a.get(), b.get()}) {
        if (p->state() == QProcess::NotRunning)
            result.exitCode = p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
    }
    // Only one process can be kept in m_process, so with two still running the later one is ended
    // here; the counts above were taken before that.
    if (a->state() != QProcess::NotRunning && b->state() != QProcess::NotRunning) {
        b->kill();
        b->waitForFinished(5000);
    }
    // Keeps the first process if it is running or if neither is, and the second one if it alone is
    // running.
    m_process = std::move(a->state() != QProcess::NotRunning || b->state() == QProcess::NotRunning ? a : b);
    return result;
}

void OvikE2eTest::failOnQmlWarnings()
{
    // Every launch of the case writes into the one log; each part of it is
    // read once, so a warning fails the case once.
    const QByteArray unread = readAll(m_logPath, m_qmlCheckedOffset);
    // Moves on by the bytes actually read and not to the file's present size, so what the program
    // writes in between is read the next time.
    m_qmlCheckedOffset += unread.size();
    reportQmlWarnings(test::qmlWarnings(QString::fromUtf8(unread)), "the program");
}

void OvikE2eTest::reportQmlWarnings(const QStringList& warnings, const char* who)
{
    if (warnings.isEmpty())
        return;
    // This failure does not end the case: it runs on, and TearDown() prints the logs because of
    // it.
    ADD_FAILURE() << who << " wrote " << warnings.size() << " QML warning(s) to its standard error:\n"
                  << warnings.join(QLatin1Char('\n')).toStdString();
}

QString OvikE2eTest::processLog() const
{
    return QString::fromUtf8(readAll(m_logPath, m_logOffset));
}

::testing::AssertionResult OvikE2eTest::waitForLog(const QString& pattern, int timeoutMs)
{
    return waitForLine([this] { return processLog().split(QLatin1Char('\n')); }, pattern, timeoutMs,
                       "the program's log");
}

// Returns the trace without the first word of each line, so a pattern beginning with ^ matches the
// message itself. A line without a space is kept whole.
QStringList OvikE2eTest::traceLines() const
{
    QStringList lines;
    const QByteArray bytes = readAll(m_home->dataHome() + QStringLiteral("/OvikVoice/trace.log"));
    for (const QByteArray& line : bytes.split('\n')) {
        if (line.isEmpty())
            continue;
        const qsizetype space = line.indexOf(' ');
        lines.append(QString::fromUtf8(space < 0 ? line : line.mid(space + 1)));
    }
    return lines;
}

::testing::AssertionResult OvikE2eTest::waitForTrace(const QString& pattern, int timeoutMs)
{
    // The trace is read from its beginning and not from the present launch, so a line that was
    // already there satisfies the wait at once. Cases that repeat an action have to count lines
    // instead.
    return waitForLine([this] { return traceLines(); }, pattern, timeoutMs, "the trace log");
}

::testing::AssertionResult OvikE2eTest::waitForLine(const std::function<QStringList()>& lines,
                                                    const QString& pattern, int timeoutMs, const char* where)
{
    const QRegularExpression expression(pattern);
    // An invalid pattern matches nothing and would otherwise look like a line that never came,
    // after the full wait.
    if (!expression.isValid())
        return ::testing::AssertionFailure() << "not a pattern: " << pattern.toStdString();
    const auto matches = [&] {
        for (const QString& line : lines())
            if (expression.match(line).hasMatch())
                return true;
        return false;
    };
    // A program that has ended writes nothing more: no need to wait then.
    bool ended = false;
    waitFor([&] { return matches() || (ended = m_process && !isRunning()); }, timeoutMs);
    // Looks once more, because the program can write the line and end between the reading of the
    // lines and the check whether it still runs.
    if (matches())
        return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure();
    failure << "no line matching /" << pattern.toStdString() << "/ in " << where;
    if (ended)
        failure << " (the program has ended, exit code " << m_process->exitCode() << ")";
    else
        failure << " within " << timeoutMs / 1000 << " s";
    return failure;
}

std::optional<QString> OvikE2eTest::keyRingSecret(const QString& account, const QString& service)
{
    std::optional<QByteArray> secret = keyRingBytes(account, service);
    if (!secret)
        return std::nullopt;
    // Drops one line end, so a secret stored with a trailing line break compares equal to the
    // plain text. Cases that care about the exact bytes use keyRingBytes().
    if (secret->endsWith('\n'))
        secret->chop(1);
    return QString::fromUtf8(*secret);
}

std::optional<QByteArray> OvikE2eTest::keyRingBytes(const QString& account, const QString& service)
{
    // Does not start a bus: without one there is no key ring to ask. The caller cannot tell this
    // from a missing entry, since both give an empty result.
    if (!m_bus || !m_bus->failure().isEmpty())
        return std::nullopt;
    QProcess tool;
    tool.setProcessEnvironment(programEnvironment());
    // Its standard output is no terminal, so secret-tool adds no line end.
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("lookup"), QStringLiteral("service"), service, QStringLiteral("account"), account});
    if (!tool.waitForFinished(kWaitTimeoutMs) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return std::nullopt;
    return tool.readAllStandardOutput();
}

// Spells bytes out for failure messages, so that a stray space or line end can be seen: the
// letters ab, a space and a line break are shown as "a b sp \n". An entry that does not exist
// reads differently from one that is empty.
QString OvikE2eTest::asOdC(const std::optional<QByteArray>& bytes)
{
    if (!bytes)
        return QStringLiteral("(no item)");
    QStringList shown;
    for (const char c : *bytes) {
        switch (c) {
        case '\n': shown << QStringLiteral("\\n"); break;
        case '\r': shown << QStringLiteral("\\r"); break;
        case '\t': shown << QStringLiteral("\\t"); break;
        case ' ': shown << QStringLiteral("sp"); break;
        // Bytes are shown one by one as Latin-1, so a character of several UTF-8 bytes appears as
        // several signs.
        default: shown << QString(QLatin1Char(c));
        }
    }
    return shown.join(QLatin1Char(' '));
}

QString OvikE2eTest::storePath(const QString& accountId) const
{
    // The default account has a folder and a file name of its own and is not found under
    // accounts/.
    if (accountId.isEmpty() || accountId == QLatin1String("default"))
        return m_home->dataHome() + QStringLiteral("/OvikVoiceBeta/ovik-beta.store");
    return m_home->dataHome() + QStringLiteral("/OvikVoice/accounts/") + accountId + QStringLiteral("/ovik.store");
}

QStringList OvikE2eTest::filesContaining(const QByteArray& needle) const
{
    QStringList found;
    // Hidden files are included, since the home keeps folders such as .ovik, and links are left
    // out.
    QDirIterator it(m_home->root(), QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        // The System filter also lists sockets and pipes, and reading a pipe could block, so only
        // regular files go on. The size limit is there because readAll() takes the whole file into
        // memory.
        if (!info.isFile() || info.size() > 256 * 1024 * 1024)
            continue;
        if (readAll(path).contains(needle))
            found.append(path);
    }
    return found;
}

XDisplay& OvikE2eTest::display()
{
    // The connection is made at its first use and not in SetUp(), so that withScreen() can choose
    // the screen before.
    if (!m_display)
        m_display = std::make_unique<XDisplay>();
    return *m_display;
}

QImage OvikE2eTest::waitForWindow(const QString& titlePattern, const std::function<bool(const QImage&)>& accept,
                                  int timeoutMs)
{
    const QRegularExpression title(titlePattern);
    // Filled in only when a window passes, so a null image means that none did before the time ran
    // out or the program ended.
    QImage found;
    waitFor(
        [&] {
            for (const XDisplay::Window& window : display().windowsOf(pid())) {
                // An empty pattern lets windows of any title through, and without `accept` the
                // first picture that is not null is enough.
                if (!titlePattern.isEmpty() && !title.match(window.title).hasMatch())
                    continue;
                const QImage picture = display().grab(window);
                if (!picture.isNull() && (!accept || accept(picture))) {
                    found = picture;
                    return true;
                }
            }
            return !isRunning();
        },
        timeoutMs);
    return found;
}

QImage OvikE2eTest::waitForScreenshot(const std::function<bool(const QImage&)>& accept, int timeoutMs)
{
    // Keeps the latest picture whether or not it was accepted, so on a timeout the caller still
    // gets what was last on screen and has to check it again. `accept` has to be set here, unlike
    // in waitForWindow().
    QImage picture;
    waitFor(
        [&] {
            const QList<XDisplay::Window> windows = display().windowsOf(pid());
            if (!windows.isEmpty())
                picture = display().grab(windows.first());
            return (!picture.isNull() && accept(picture)) || !isRunning();
        },
        timeoutMs);
    return picture;
}

QString OvikE2eTest::keepScreenshot(const QImage& image, const QString& name)
{
    // Relative to the directory the tests run in and outside the temporary home, so the pictures
    // outlive the case. The same name used twice in one case overwrites the first picture.
    QDir().mkpath(QStringLiteral("e2e-screenshots"));
    const QString path =
        QDir::current().absoluteFilePath(QStringLiteral("e2e-screenshots/%1-%2.png").arg(caseName(), name));
    image.save(path);
    return path;
}

// The mean position of the pixels near a colour, or (-1, -1) if there are too few. The mean need
// not lie on such a pixel: two equal patches around x = 10 and x = 30 give 20.
QPoint centreOf(const QImage& image, QRgb colour, const QRect& area, int tolerance, int minPixels)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    qint64 sx = 0, sy = 0, n = 0;
    // Cut to the picture, so that no pixel outside it is asked for. An area that misses the
    // picture is empty and the loops do not run.
    const QRect within = area.intersected(rgb.rect());
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x) {
            const QRgb p = rgb.pixel(x, y);
            if (std::abs(qRed(p) - qRed(colour)) <= tolerance && std::abs(qGreen(p) - qGreen(colour)) <= tolerance
                && std::abs(qBlue(p) - qBlue(colour)) <= tolerance) {
                sx += x;
                sy += y;
                ++n;
            }
        }
    // There must be more matches than minPixels: with 20, twenty pixels are still too few and 21
    // are enough. A minPixels of 0 or more also keeps the division from having a zero divisor.
    return n > minPixels ? QPoint(int(sx / n), int(sy / n)) : QPoint(-1, -1);
}

bool execute(const QString& path, const QByteArray& sql)
{
    sqlite3* db = nullptr;
    // The SQL may hold several statements; they run in order up to the first that fails. Unlike
    // StoreFile, this opens for writing, and SQLite creates the file if it does not exist.
    const bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK
                    && sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

QByteArray phonesMeasuredDay(const QString& day)
{
    QByteArray text = R"({
  "day" : "@DAY@",
  "deepMeasures" : [],
  "device" : "iphone",
  "focusSessions" : [],
  "focusWindows" : [],
  "meals" : [],
  "metrics" : {
    "hrv" : [],
    "restingHeartRate" : 57,
    "steps" : 9120
  },
  "scores" : {
    "drivers" : [],
    "readiness" : 74
  },
  "updatedAt" : "@DAY@T07:30:00Z"
})";
    // Replaces both places, the day itself and the date part of updatedAt, so `day` has to be
    // written as yyyy-MM-dd for the time stamp to be valid.
    return text.replace("@DAY@", day.toLatin1());
}

// The body of a plain, unstreamed answer that holds one tool call. It is built as a JSON object,
// so the name and the input are escaped properly, unlike the text in streamedAnthropicText().
QByteArray anthropicToolUse(const QString& name, const QJsonObject& input)
{
    return QJsonDocument(QJsonObject{{"content", QJsonArray{QJsonObject{{"type", "tool_use"}, {"id", "t"},
                                                                        {"name", name}, {"input", input}}}},
                                     {"usage", QJsonObject{{"input_tokens", 10}, {"output_tokens", 5}}}})
        .toJson(QJsonDocument::Compact);
}

std::optional<test::ProbeItem> focusedIn(const test::ScreenProbe& seen, const QString& title)
{
    const test::ProbeWindow* window = seen.windowTitled(title);
    if (!window)
        return std::nullopt;
    std::optional<test::ProbeItem> deepest;
    // More than one item of a window can be marked as having the focus, an item and those around
    // it. The one with the most ancestors is the innermost; of equally deep ones the first is
    // kept.
    for (const test::ProbeItem& item : seen.itemsOf(window->index))
        if (item.focus && (!deepest || item.ancestors.size() > deepest->ancestors.size()))
            deepest = item;
    return deepest;
}

// Builds the event stream of a one-block text answer: block start, one delta with the whole text,
// block stop, and the message's end. `text` goes into a JSON string as it is and must already be
// escaped for it.
test::HttpReply streamedAnthropicText(const QByteArray& text)
{
    // In an event stream a blank line ends an event, hence the two line breaks.
    const auto event = [](const QByteArray& data) { return "data: " + data + "\n\n"; };
    test::HttpReply reply;
    reply.withHeader("Content-Type", "text/event-stream");
    reply.stream = true;
    const QByteArray body =
        event(R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})")
        + event(R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":")" + text + R"("}})")
        + event(R"({"type":"content_block_stop","index":0})")
        + event(R"({"type":"message_delta","delta":{"stop_reason":"end_turn"}})");
    reply.pieces.append({body, 0});
    return reply;
}

// Counts requests and not occurrences: one that has the needle in its target, a header and its
// body counts once. Only the values of headers are searched, not their names.
int requestsCarrying(const test::FakeHttpServer& server, const QByteArray& needle)
{
    int carrying = 0;
    for (const test::HttpRequest& request : server.requests()) {
        bool found = request.target.contains(needle) || request.body.contains(needle);
        for (const auto& header : request.headers)
            found = found || header.second.contains(needle);
        carrying += found ? 1 : 0;
    }
    return carrying;
}

int pixelsNear(const QImage& image, QRgb colour, int tolerance)
{
    int count = 0;
    // In this format a pixel is one 32-bit value, which is what makes the cast of a scan line to
    // QRgb valid below.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb p = line[x];
            if (qAbs(qRed(p) - qRed(colour)) <= tolerance && qAbs(qGreen(p) - qGreen(colour)) <= tolerance
                && qAbs(qBlue(p) - qBlue(colour)) <= tolerance)
                ++count;
        }
    }
    return count;
}

void OvikE2eTest::printDiagnostics() const
{
    // The whole log is printed, earlier launches included, and not just the part that processLog()
    // gives.
    std::cerr << "---- ovik's standard error (" << m_logPath.toStdString() << ") ----\n"
              << readAll(m_logPath).toStdString() << "---- trace.log ----\n"
              << traceLines().join(QLatin1Char('\n')).toStdString() << "\n----\n";
}

} // namespace ovik::e2e

namespace ovik::e2e {

::testing::AssertionResult OvikE2eTest::openHomeSection(const QString& id)
{
    // Which rows the sidebar lists depends on the features present; its rows
    // are 40 points apart, the second one centred 120 points down. Rows are
    // clicked from the top until the trace names the section.
    static const QRegularExpression sectionLine(QStringLiteral("^home: section "));
    const QString wanted = QStringLiteral("home: section ") + id;
    for (int y = 80; y <= 480; y += 40) {
        // Asked anew for every row, so the click follows a window that has moved in the meantime.
        const QList<XDisplay::Window> windows = display().windowsOf(pid());
        if (windows.isEmpty())
            return ::testing::AssertionFailure() << "no window of the program";
        // Counted before the click, so a section line from earlier is not taken for the answer to
        // this one.
        const qsizetype before = traceLines().filter(sectionLine).size();
        display().click(windows.first().x + 120, windows.first().y + y);
        const bool moved = waitFor([&] { return traceLines().filter(sectionLine).size() > before; }, 10000);
        // There is a last line to look at, because `moved` means that at least one was added. If
        // the row opened a different section, the next one is tried.
        if (moved && traceLines().filter(sectionLine).constLast() == wanted)
            return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no sidebar row opened the section " << id.toStdString();
}

::testing::AssertionResult OvikE2eTest::clickRowOf(const QString& title)
{
    std::optional<test::ProbeItem> row;
    if (!waitForScreen(
            [&](const test::ScreenProbe& seen) {
                // The row has to be in the same place in two looks in a row, so the click does not
                // land where it was while the list was still moving. `row` is cleared each time,
                // so one that has vanished is not clicked. If several rows have the title, the
                // last one counts.
                const std::optional<test::ProbeItem> before = row;
                row.reset();
                for (const test::ProbeItem& candidate : seen.itemsNamed(QStringLiteral("sessionRow")))
                    if (seen.itemInside(candidate, QStringLiteral("rowTitle"), title) && seen.insideWindow(candidate))
                        row = candidate;
                return row && before && before->screenRect == row->screenRect;
            },
            QStringLiteral("the row of ") + title))
        return ::testing::AssertionFailure() << "no row of " << title.toStdString();
    clickItem(*row);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult OvikE2eTest::tabIntoTheRecordingsList()
{
    // The list itself counts, and so does any item that lies inside it on the screen of the same
    // window.
    const auto inList = [](const test::ScreenProbe& seen, const test::ProbeItem& item) {
        if (item.objectName == QLatin1String("sessionList"))
            return true;
        for (const test::ProbeItem& other : seen.itemsNamed(QStringLiteral("sessionList"), item.window))
            if (seen.liesInside(item, other))
                return true;
        return false;
    };
    QString last;
    // Which item held it after the last press, by its name, type and place.
    QString lastHeld = QStringLiteral("(not looked)");
    // Round 0 presses nothing and only looks, for a list that already has the keyboard. Up to 60
    // presses follow; if the focus has not moved two seconds after one, the next is made all the
    // same.
    for (int press = 0; press <= 60; ++press) {
        if (press > 0) {
            display().tap(XK_Tab);
            display().sync();
        }
        bool reached = false;
        // The focus moves as the key is handled: look until it has.
        waitFor(
            [&] {
                const test::ScreenProbe seen = probe();
                const std::optional<test::ProbeItem> item = focusedIn(seen, QStringLiteral("OVIK"));
                last = item ? item->objectName + QLatin1Char(' ') + item->type : QStringLiteral("(nothing)");
                reached = item && inList(seen, *item);
                // The position is part of the comparison because neighbouring items, such as the
                // rows of a list, can share a name and a type.
                const QString held = item ? last + QLatin1Char(' ')
                                                + QString::number(item->screenRect.x()) + QLatin1Char(',')
                                                + QString::number(item->screenRect.y())
                                          : last;
                const bool moved = held != lastHeld;
                lastHeld = held;
                return reached || (press > 0 && moved);
            },
            press == 0 ? 0 : 2000);
        if (reached)
            return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "Tab never reached the recordings' list; the keyboard is on "
                                         << last.toStdString();
}

} // namespace ovik::e2e

namespace ovik::e2e {

::testing::AssertionResult OvikE2eTest::withScreen(const QSize& size)
{
    // A program that has started and a display connection that is open stay on the screen they
    // began with, so a screen made after them would not be used.
    if (m_process || m_display)
        return ::testing::AssertionFailure() << "withScreen comes before the first start and display()";
    m_screen = std::make_unique<PrivateScreen>(size);
    if (!m_screen->failure().isEmpty())
        return ::testing::AssertionFailure() << m_screen->failure().toStdString();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult OvikE2eTest::withFramedWindows()
{
    // If the case wants its own screen, withScreen() has to come before this: openbox takes
    // DISPLAY from the test process when it starts, and the wait below opens display(), after
    // which withScreen() refuses.
    if (m_process)
        return ::testing::AssertionFailure() << "withFramedWindows comes before the first start";
    if (m_windowManager)
        return ::testing::AssertionSuccess();
    m_windowManager = std::make_unique<QProcess>();
    m_windowManager->setProgram(QStringLiteral("openbox"));
    m_windowManager->setArguments({QStringLiteral("--sm-disable")});
    m_windowManager->setStandardOutputFile(m_home->root() + QStringLiteral("/openbox.log"));
    m_windowManager->setStandardErrorFile(m_home->root() + QStringLiteral("/openbox.log"), QIODevice::Append);
    endWithTheTestProcess(*m_windowManager);
    m_windowManager->start();
    if (!m_windowManager->waitForStarted(kWaitTimeoutMs))
        return ::testing::AssertionFailure() << "openbox did not start: "
                                             << m_windowManager->errorString().toStdString();
    // A started process does not manage windows yet, and a program launched too early would show
    // its window without a frame. The wait also ends if openbox exits, so the display is asked
    // once more to tell the two apart.
    if (!waitFor([this] { return display().windowManagerRunning() || m_windowManager->state() == QProcess::NotRunning; },
                 kStartTimeoutMs)
        || !display().windowManagerRunning())
        return ::testing::AssertionFailure() << "openbox did not take the screen: "
                                             << readAll(m_home->root() + QStringLiteral("/openbox.log")).toStdString();
    return ::testing::AssertionSuccess();
}

// Takes one look at the screen by having a second launch hand over a URL, so each look costs a
// process start, and polling with it is slow. On failure the result has no items and an `error`;
// callers that wait for something to be absent have to check that.
test::ScreenProbe OvikE2eTest::probe()
{
    test::ScreenProbe result;
    if (!isRunning()) {
        result.error = QStringLiteral("the program is not running");
        return result;
    }
    const QString path = m_home->dataHome() + QStringLiteral("/OvikVoice/screen-probe.jsonl");
    // The old answer is removed before asking, so a file found afterwards is the answer to this
    // request.
    QFile::remove(path);
    const HandOver request = handOver({QStringLiteral("ovik://probe")});
    if (request.exitCode != 0) {
        result.error = QStringLiteral("the request was not handed over: ") + request.stderrText;
        return result;
    }
    if (!waitFor([&] { return QFileInfo::exists(path) || !isRunning(); }, kWaitTimeoutMs)
        || !QFileInfo::exists(path)) {
        result.error = QStringLiteral("the program wrote no probe");
        return result;
    }
    return test::ScreenProbe::fromJsonLines(readAll(path));
}

// The first item of the probe that matches, in the window with exactly this title, or in any
// window if the title is empty. Every look is a new probe, and the wait ends early when the
// program has ended.
std::optional<test::ProbeItem> OvikE2eTest::waitForMatch(
    const std::function<bool(const test::ScreenProbe&, const test::ProbeItem&)>& matches, const QString& windowTitle,
    int timeoutMs)
{
    std::optional<test::ProbeItem> found;
    waitFor(
        [&] {
            const test::ScreenProbe seen = probe();
            for (const test::ProbeItem& item : seen.items) {
                const test::ProbeWindow* window = seen.windowOf(item);
                if (!matches(seen, item) || (!windowTitle.isEmpty() && (!window || window->title != windowTitle)))
                    continue;
                found = item;
                return true;
            }
            return !isRunning();
        },
        timeoutMs);
    return found;
}

// Goes by the name alone and does not ask whether the item lies inside its window; waitForText()
// and clickWhenStill() do.
std::optional<test::ProbeItem> OvikE2eTest::waitForItem(const QString& objectName, int timeoutMs,
                                                        const QString& windowTitle)
{
    return waitForMatch([&](const test::ScreenProbe&, const test::ProbeItem& item) { return item.objectName == objectName; },
                        windowTitle, timeoutMs);
}

::testing::AssertionResult OvikE2eTest::expectOnScreen(const QStringList& objectNames, int timeoutMs,
                                                       const QString& windowTitle)
{
    test::ScreenProbe seen;
    QStringList wrong;
    waitFor(
        [&] {
            seen = probe();
            // Cleared for each look, so the names have to be right together in one probe, and the
            // failure message describes the last look only.
            wrong.clear();
            const test::ProbeWindow* titled = windowTitle.isEmpty() ? nullptr : seen.windowTitled(windowTitle);
            if (!windowTitle.isEmpty() && !titled) {
                wrong << QStringLiteral("the window \"%1\" (not shown)").arg(windowTitle);
                return !isRunning();
            }
            for (const QString& name : objectNames) {
                const std::optional<test::ProbeItem> item = seen.item(name, titled ? titled->index : -1);
                if (!item) {
                    wrong << name + QStringLiteral(" (not visible)");
                    continue;
                }
                const test::ProbeWindow* window = seen.windowOf(*item);
                // An item's visible rectangle is counted from its window's corner, so the window
                // starts at 0,0 here. One point of slack on every side allows for fractional
                // positions.
                const QRectF inWindow(0, 0, window ? window->geometry.width() : 0,
                                      window ? window->geometry.height() : 0);
                const QRectF shown = item->visibleRect();
                if (!window || !inWindow.adjusted(-1, -1, 1, 1).contains(shown))
                    wrong << name + QStringLiteral(" (outside its window)");
            }
            return wrong.isEmpty() || !isRunning();
        },
        timeoutMs);
    if (wrong.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not on screen as expected: " << wrong.join(QStringLiteral(", ")).toStdString()
                                         << (seen.error.isEmpty() ? QString() : QStringLiteral("\n") + seen.error).toStdString()
                                         << "\nseen:\n" << seen.describe().toStdString();
}

std::optional<test::ProbeItem> OvikE2eTest::waitForText(const QString& objectName, const QString& text,
                                                        int timeoutMs, const QString& windowTitle)
{
    return waitForMatch(
        [&](const test::ScreenProbe& seen, const test::ProbeItem& item) {
            // The text has to be contained, not equal, so an empty `text` accepts any item of that
            // name that is inside its window.
            return item.objectName == objectName && item.text.contains(text) && seen.insideWindow(item);
        },
        windowTitle, timeoutMs);
}

::testing::AssertionResult OvikE2eTest::waitForScreen(const std::function<bool(const test::ScreenProbe&)>& accept,
                                                      const QString& what, int timeoutMs)
{
    test::ScreenProbe seen;
    const bool shown = waitFor(
        [&] {
            seen = probe();
            return (seen.error.isEmpty() && accept(seen)) || !isRunning();
        },
        timeoutMs);
    // The wait also ends when the program does, so the last probe is judged again. `accept`
    // therefore runs a second time on the same probe: one that compares with its previous call, as
    // in clickRowOf(), then sees the same place twice and still holds.
    if (shown && seen.error.isEmpty() && accept(seen))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not on screen: " << what.toStdString()
                                         << (seen.error.isEmpty() ? QString() : QStringLiteral(" (") + seen.error + ')').toStdString()
                                         << "\nseen:\n" << seen.describe().toStdString();
}

::testing::AssertionResult OvikE2eTest::clickItemNamed(const QString& objectName, const QString& windowTitle,
                                                       int timeoutMs)
{
    std::optional<test::ProbeItem> item = waitForItem(objectName, timeoutMs, windowTitle);
    if (!item)
        return ::testing::AssertionFailure() << "no " << objectName.toStdString() << " to click"
                                             << (windowTitle.isEmpty() ? std::string() : " in " + windowTitle.toStdString())
                                             << "\nseen:\n" << probe().describe().toStdString();
    // The window's content can move under a control that was just found (a
    // timed notice at the top closing, a page settling): a few more looks
    // until it is where it was in the look before, then the click goes to
    // the last place seen.
    for (int look = 0; look < 8; ++look) {
        const std::optional<test::ProbeItem> again = waitForItem(objectName, 2000, windowTitle);
        // If the item is gone, or still moving after eight looks, the click goes to the last place
        // seen all the same; clickWhenStill() is the stricter way.
        if (!again)
            break;
        const bool still = again->screenRect == item->screenRect;
        item = again;
        if (still)
            break;
    }
    clickItem(*item);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult OvikE2eTest::openMeetingChatOnThePage(const QString& folder)
{
    const QList<XDisplay::Window> windows = display().windowsOf(pid());
    if (windows.isEmpty())
        return ::testing::AssertionFailure() << "no window of the program";
    const XDisplay::Window main = windows.first();
    // The chip sits in the page's header, in its row of actions; the page
    // is scrolled to its top.
    const std::optional<test::ProbeItem> page = waitForItem("sessionDetailView", kWaitTimeoutMs, "OVIK");
    if (!page)
        return ::testing::AssertionFailure() << "no meeting page";
    // From window to screen coordinates, which is what the pointer needs. The middle of the
    // visible part is used, because the wheel turns whatever is under the pointer.
    const QPointF middle = page->visibleRect().center() + QPointF(main.x, main.y);
    display().wheel(int(middle.x()), int(middle.y()), -15);
    // The page scrolls smoothly: the chip is clicked once it stays put.
    std::optional<test::ProbeItem> chip;
    if (!waitFor([&] {
            const test::ScreenProbe seen = probe();
            // The chip is searched for inside the action row, under its English or its Korean
            // label, and has to be at the same place in two looks.
            const std::optional<test::ProbeItem> row = seen.item("actionRow");
            const std::optional<test::ProbeItem> before = chip;
            chip = row ? seen.itemInside(*row, "meetingChatChip") : std::nullopt;
            return chip
                   && (seen.itemInside(*chip, QString(), "Chat about this")
                       || seen.itemInside(*chip, QString(), QString::fromUtf8("OVIK와 대화")))
                   && seen.insideWindow(*chip) && before && before->rect == chip->rect;
        }, kWaitTimeoutMs))
        return ::testing::AssertionFailure() << "no \"Chat about this\" chip on the page:\n"
                                             << probe().describe().toStdString();
    clickItem(*chip);
    // The folder's name is escaped, since a dot or a bracket in it would otherwise act as part of
    // the pattern. The trace, and not the screen, decides whether the chat opened.
    return waitForTrace("^chat: opened meeting-" + QRegularExpression::escape(folder));
}

// Meant to be called from a polling loop with the probe just taken. It does nothing if neither
// surface is there.
void OvikE2eTest::tapTheRestingNotch(const test::ScreenProbe& seen, int notchWindow, QElapsedTimer& sinceTap)
{
    std::optional<test::ProbeItem> resting = seen.item(QStringLiteral("idleSurface"), notchWindow);
    if (!resting)
        resting = seen.item(QStringLiteral("notchCentre"), notchWindow);
    // The first call taps at once, since the timer is not valid yet; after that at least three
    // seconds pass between taps, which gives the notch time to react before it is tapped again.
    if (resting && (!sinceTap.isValid() || sinceTap.elapsed() > 3000)) {
        clickItem(*resting);
        sinceTap.start();
    }
}

::testing::AssertionResult OvikE2eTest::clickWhenStill(const QString& objectName)
{
    std::optional<QRectF> last;
    std::optional<test::ProbeItem> item;
    if (!waitForScreen(
            [&](const test::ScreenProbe& seen) {
                const std::optional<QRectF> before = last;
                item = seen.item(objectName);
                // An item that is missing or partly outside its window clears the place, so two
                // good looks in a row are needed again after it.
                last = item && seen.insideWindow(*item) ? std::optional(item->screenRect) : std::nullopt;
                return last && last == before;
            },
            objectName + " standing still"))
        return ::testing::AssertionFailure() << "no " << objectName.toStdString() << " to click";
    clickItem(*item);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult OvikE2eTest::waitForItemGone(const QString& objectName, int timeoutMs)
{
    test::ScreenProbe seen;
    const bool gone = waitFor(
        [&] {
            seen = probe();
            // A probe that failed has no items and would pass for "gone", so it must be free of
            // errors. A program that has ended therefore does not count as the item being gone
            // either.
            return seen.error.isEmpty() && !seen.item(objectName);
        },
        timeoutMs);
    if (gone)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << objectName.toStdString() << " is still on screen"
                                         << (seen.error.isEmpty() ? QString() : QStringLiteral(" (") + seen.error + ')').toStdString();
}

void OvikE2eTest::clickItem(const test::ProbeItem& item)
{
    // Clicks the middle of the part that shows and not of the whole item, which may be scrolled
    // partly out of view. `view` is in window coordinates and is moved by the item's own offset to
    // the screen. With rect 10,90 100x40, screenRect 210,190 and a view of 0,0 300x100, the view
    // is at 200,100 on screen, 10 points of the item show, and the click goes to 260,195 instead
    // of 260,210, below the view.
    const QRectF shown = item.view ? item.screenRect.intersected(item.view->translated(item.screenRect.topLeft() - item.rect.topLeft()))
                                   : item.screenRect;
    const QPointF centre = shown.center();
    display().click(int(centre.x()), int(centre.y()));
}

} // namespace ovik::e2e

namespace ovik::e2e {

// True when both texts are on screen inside `container`. They may be in different bubbles and in
// any order, so this does not show that the answer follows the question.
bool showsTurns(const test::ScreenProbe& seen, const test::ProbeItem& container, const QString& question,
                const QString& answer)
{
    bool asked = false, answered = false;
    for (const test::ProbeItem& bubble : seen.itemsNamed(QStringLiteral("textBubble"), container.window)) {
        // Bubbles of another conversation in the same window, or scrolled out of it, do not count.
        if (!seen.liesInside(bubble, container) || !seen.insideWindow(bubble))
            continue;
        asked = asked || seen.itemInside(bubble, QStringLiteral("userText"), question).has_value();
        answered = answered || seen.itemInside(bubble, QStringLiteral("markdownParagraph"), answer).has_value();
    }
    return asked && answered;
}

} // namespace ovik::e2e
