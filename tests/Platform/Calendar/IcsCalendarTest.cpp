/*
 * Exercises IcsCalendar against a real file under the temporary folder: adding events, reading
 * them back and refusing files it cannot preserve. Tests either start without a file or write its
 * bytes by hand, then go through addEvent() and events(), and several compare the raw bytes
 * afterwards. Errors are told apart by code: unreadable for content that is not a calendar or
 * could not be written back whole, accessDenied for a place where no file can be. In both kinds of
 * unreadable case the existing bytes must stay as they were.
 */
#include "Platform/Calendar/IcsCalendar.h"

#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

using namespace ovik;
using ovik::test::TempHomeTest;

namespace {

// The text must end in Z; without it Qt reads the time as local and the result shifts with the
// machine's time zone.
QDateTime utc(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toUTC();
}

// Leaves uid, notes and location at their defaults, so addEvent() has to supply the uid unless the
// test sets one.
CalendarEvent event(const QString& title, const char* start, int minutes)
{
    CalendarEvent e;
    e.title = title;
    e.start = utc(start);
    e.end = e.start.addSecs(minutes * 60);
    return e;
}

// Gives empty bytes both for an empty file and for one that cannot be opened.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class IcsCalendarTest : public TempHomeTest {
protected:
    // Tests that write this file by hand call mkpath first, because QFile does not create missing
    // folders.
    QString path() const { return QDir::tempPath() + QStringLiteral("/cal/OvikVoice/calendar.ics"); }
};

TEST_F(IcsCalendarTest, DefaultFileIsInTheDataFolder)
{
    EXPECT_EQ(IcsCalendar::defaultFilePath(), home().dataHome() + QStringLiteral("/OvikVoice/calendar.ics"));
}

TEST_F(IcsCalendarTest, AddedEventReadsBackWithEveryField)
{
    const IcsCalendar calendar(path());
    ASSERT_TRUE(calendar.hasWriteAccess());
    // Commas, semicolons and line breaks have a meaning of their own in iCalendar text and must be
    // escaped on writing and restored on reading. The Korean letters check the encoding as well.
    CalendarEvent e = event(QStringLiteral("회의, 준비; \"초안\""), "2025-09-21T10:20:00Z", 30);
    e.notes = QStringLiteral("Meeting: Weekly\nDue: Sep 21, 2025");
    e.location = QStringLiteral("Room 4, floor 2");
    const QString uid = calendar.addEvent(e);
    EXPECT_FALSE(uid.isEmpty());

    const QList<CalendarEvent> events = calendar.events();
    ASSERT_EQ(events.size(), 1);
    // The uid was made by addEvent(), so it is copied in before the whole event is compared.
    e.uid = uid;
    EXPECT_EQ(events[0], e);
    // The mask 0x0077 covers read, write and execute for group and others; the owner's bits are
    // not checked.
    EXPECT_EQ(QFileInfo(path()).permissions() & 0x0077, 0) << "readable by others";
    EXPECT_TRUE(bytesOf(path()).startsWith("BEGIN:VCALENDAR"));
}

TEST_F(IcsCalendarTest, NotesAndLocationAreLeftOutWhenAbsentOrEmpty)
{
    const IcsCalendar calendar(path());
    CalendarEvent bare = event(QStringLiteral("Bare"), "2025-01-02T03:04:05Z", 5);
    CalendarEvent empty = event(QStringLiteral("Empty place"), "2025-01-02T04:00:00Z", 5);
    // This optional holds a null string, unlike the one in bare, which holds nothing. Both read
    // back as absent, so the difference does not survive the file.
    empty.location = QString();
    calendar.addEvent(bare);
    calendar.addEvent(empty);
    const QList<CalendarEvent> events = calendar.events();
    ASSERT_EQ(events.size(), 2);
    EXPECT_FALSE(events[0].notes);
    EXPECT_FALSE(events[0].location);
    EXPECT_FALSE(events[1].location) << "iCalendar has no empty location";
}

TEST_F(IcsCalendarTest, GivenUidIsKeptAndEventsStayInOrder)
{
    const IcsCalendar calendar(path());
    CalendarEvent first = event(QStringLiteral("First"), "2025-03-01T09:00:00Z", 60);
    first.uid = QStringLiteral("fixed-uid");
    EXPECT_EQ(calendar.addEvent(first), "fixed-uid");
    calendar.addEvent(event(QStringLiteral("Second"), "2025-03-02T09:00:00Z", 60));
    const QList<CalendarEvent> events = calendar.events();
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].uid, "fixed-uid");
    EXPECT_EQ(events[1].title, "Second");
}

TEST_F(IcsCalendarTest, ConcurrentAdditionsAllLand)
{
    // Each task below works on its own copy of this object, so additions must be kept apart across
    // copies and not just within one instance. Otherwise two tasks could read the same old file
    // and the later write would drop the other's event.
    const IcsCalendar calendar(path());
    QList<QFuture<QString>> running;
    for (int i = 0; i < 24; ++i)
        running.append(QtConcurrent::run([calendar, i] {
            return calendar.addEvent(event(QStringLiteral("Event %1").arg(i), "2025-05-05T12:00:00Z", 15));
        }));
    QSet<QString> uids;
    // result() blocks until the task is done, so every addition has finished before the file is
    // read.
    for (QFuture<QString>& future : running)
        uids.insert(future.result());
    EXPECT_EQ(uids.size(), 24);
    QSet<QString> stored;
    for (const CalendarEvent& e : calendar.events())
        stored.insert(e.uid);
    // A lost addition would show as a uid that was returned but is not stored, even though all 24
    // returned uids differ.
    EXPECT_EQ(stored, uids);
}

TEST_F(IcsCalendarTest, FileThatIsNoCalendarIsNeverOverwritten)
{
    QDir().mkpath(QFileInfo(path()).absolutePath());
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("my shopping list\nmilk\n");
    // Closing flushes the text to disk, so the calendar sees the full content.
    file.close();
    const IcsCalendar calendar(path());
    try {
        calendar.addEvent(event(QStringLiteral("X"), "2025-01-01T10:00:00Z", 60));
        FAIL() << "no error";
    } catch (const CalendarFileError& error) {
        EXPECT_EQ(error.code(), CalendarFileError::unreadable);
    }
    EXPECT_EQ(bytesOf(path()), "my shopping list\nmilk\n");
    EXPECT_THROW(calendar.events(), CalendarFileError);
}

TEST_F(IcsCalendarTest, EmptyFileCountsAsNoEvents)
{
    QDir().mkpath(QFileInfo(path()).absolutePath());
    // The temporary QFile creates the file and closes it at once, leaving zero bytes. An empty
    // file may be read and added to, although parse() refuses an empty text.
    QFile(path()).open(QIODevice::WriteOnly);
    const IcsCalendar calendar(path());
    EXPECT_TRUE(calendar.events().isEmpty());
    calendar.addEvent(event(QStringLiteral("Y"), "2025-01-01T10:00:00Z", 60));
    EXPECT_EQ(calendar.events().size(), 1);
}

TEST_F(IcsCalendarTest, NoWriteAccessWhereTheFileCannotBe)
{
    // The file's place is taken by a folder.
    QDir().mkpath(path());
    // With a folder at the file's own path, the failure is accessDenied and not unreadable, since
    // there is no content to judge.
    const IcsCalendar blocked(path());
    EXPECT_FALSE(blocked.hasWriteAccess());
    try {
        blocked.addEvent(event(QStringLiteral("X"), "2025-01-01T10:00:00Z", 60));
        FAIL() << "no error";
    } catch (const CalendarFileError& error) {
        EXPECT_EQ(error.code(), CalendarFileError::accessDenied);
    }
    // A folder on the way is a plain file.
    const QString fileAsFolder = QDir::tempPath() + QStringLiteral("/plain");
    QFile(fileAsFolder).open(QIODevice::WriteOnly);
    // The parent folders cannot be created below a plain file, so write access is denied before
    // any calendar file exists.
    EXPECT_FALSE(IcsCalendar(fileAsFolder + QStringLiteral("/OvikVoice/calendar.ics")).hasWriteAccess());
}

TEST_F(IcsCalendarTest, ParseRefusesTextThatIsNoCalendar)
{
    EXPECT_FALSE(IcsCalendar::parse("hello"));
    EXPECT_FALSE(IcsCalendar::parse(""));
    // The first event has no DTEND and so ends when it starts. The second has no DTSTART and is
    // skipped without making the whole text fail, which leaves one event.
    const auto parsed = IcsCalendar::parse(
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:a\r\nDTSTART:20250101T100000Z\r\n"
        "SUMMARY:S\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:no-start\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->size(), 1);
    EXPECT_EQ(parsed->at(0).uid, "a");
    EXPECT_EQ(parsed->at(0).end, parsed->at(0).start);
}

} // namespace

// Adding to a file with two calendars side by side must keep both at the top level. The added
// event reads back after the existing one, and the second calendar stays although it holds no
// events.
TEST_F(IcsCalendarTest, AFileWithSeveralObjectsKeepsThemAllAndItsOwnShape)
{
    QDir().mkpath(QFileInfo(path()).absolutePath());
    const QByteArray two =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:first\r\nBEGIN:VEVENT\r\nUID:a\r\nDTSTART:20250101T100000Z\r\n"
        "END:VEVENT\r\nEND:VCALENDAR\r\nBEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:second\r\nEND:VCALENDAR\r\n";
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(two);
    file.close();
    const IcsCalendar calendar(path());
    calendar.addEvent(event(QStringLiteral("Added"), "2025-01-02T10:00:00Z", 30));
    const QByteArray written = bytesOf(path());
    EXPECT_FALSE(written.contains("XROOT")) << written.constData();
    EXPECT_TRUE(written.startsWith("BEGIN:VCALENDAR")) << written.constData();
    EXPECT_TRUE(written.contains("PRODID:second")) << written.constData();
    const QList<CalendarEvent> events = calendar.events();
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events.at(0).uid, "a");
    EXPECT_EQ(events.at(1).title, "Added");
}

TEST_F(IcsCalendarTest, AFileWithPartsThatCannotBeWrittenBackIsLeftAlone)
{
    struct Case {
        const char* name;
        // Raw bytes instead of a QString, so the invalid 0x80 bytes reach the file unchanged.
        QByteArray contents;
    };
    // Both texts contain a complete calendar, so finding one is not enough to accept the file:
    // whatever surrounds it must also survive being written back.
    const QList<Case> cases{
        // A damaged first line opens an object that holds the calendar.
        {"wrapped", "BEGIN:VEVE\x80\x80NT\r\nBEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nEND:VCALENDAR\r\n"},
        // An object of an unknown kind beside the calendar.
        {"beside", "BEGIN:FOO\r\nEND:FOO\r\nBEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nEND:VCALENDAR\r\n"},
    };
    QDir().mkpath(QFileInfo(path()).absolutePath());
    for (const Case& c : cases) {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.contents);
        file.close();
        try {
            IcsCalendar(path()).addEvent(event(QStringLiteral("X"), "2025-01-01T10:00:00Z", 60));
            // Unlike FAIL(), this does not return from the test, so the byte comparison and the
            // remaining case still run.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const CalendarFileError& error) {
            EXPECT_EQ(error.code(), CalendarFileError::unreadable) << c.name;
        }
        // The refusal must come before anything is written, damaged bytes included.
        EXPECT_EQ(bytesOf(path()), c.contents) << c.name;
    }
}
