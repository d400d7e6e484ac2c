/*
 * Runs DesktopHandoff against small shell scripts that stand in for the desktop's link opener,
 * mail composer and handler query. A case that expects a start writes a script into a temporary
 * bin folder, puts that folder first in PATH, calls DesktopHandoff and then compares the arguments
 * the script recorded. Cases about missing programs leave the folder as the whole of PATH. PATH
 * and MAILER belong to the whole process, so their old values are kept and put back.
 */
#include "Platform/Desktop/DesktopHandoff.h"

#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

#include <optional>

using namespace ovik;
using ovik::test::TempHome;
using ovik::test::waitUntil;

namespace {

// A folder of fake programs that write the arguments they got, each ended by
// a NUL byte, into <folder>/<program>.args; PATH points at it (and at the
// system's folders after it) while the fixture lives.
class DesktopHandoffTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bin = home.root() + QStringLiteral("/bin");
        ASSERT_TRUE(QDir().mkpath(bin));
        // Saved before a case calls usePath, which appends this value and would otherwise lose it.
        oldPath = qgetenv("PATH");
    }
    void TearDown() override { qputenv("PATH", oldPath); }

    void addFake(const QString& program)
    {
        const QString out = bin + QLatin1Char('/') + program + QStringLiteral(".args");
        QFile script(bin + QLatin1Char('/') + program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The script writes to a .tmp file and renames it at the end, so the .args file appears
        // only when complete and a reader waiting for it cannot see half of it. The NUL after each
        // argument keeps spaces and line breaks inside one argument apart from the borders between
        // arguments.
        script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"" + out.toUtf8()
                     + ".tmp\" && mv \"" + out.toUtf8() + ".tmp\" \"" + out.toUtf8() + "\"\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    void usePath(bool withSystem)
    {
        // With the system's folders the fake still wins, as its folder comes first, and the script
        // can find mv. Without them a real xdg-open or xdg-mime on the machine stays out of reach.
        qputenv("PATH", withSystem ? (bin.toUtf8() + ':' + oldPath) : bin.toUtf8());
    }
    // The arguments the fake got, once it has run.
    std::optional<QList<QByteArray>> argumentsOf(const QString& program)
    {
        const QString path = bin + QLatin1Char('/') + program + QStringLiteral(".args");
        if (!waitUntil([&] { return QFile::exists(path); }, 30000))
            return std::nullopt;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        // "a\0b\0" splits into "a", "b" and an empty piece. A run without arguments leaves an
        // empty file, which splits into one empty piece and so ends as an empty list.
        QList<QByteArray> args = file.readAll().split('\0');
        args.removeLast();  // after the last terminator
        return args;
    }

    TempHome home;
    QString bin;
    QByteArray oldPath;
};

TEST_F(DesktopHandoffTest, LinkIsTheOpenersOnlyArgumentEvenWithShellCharacters)
{
    addFake(QStringLiteral("xdg-open"));
    usePath(true);
    // A shell reading this text would split it at the space and the semicolon and run the touch
    // command.
    const QUrl url(QStringLiteral("https://example.com/a b?q=1&x=$(touch pwned);echo 'hi'"));
    ASSERT_TRUE(DesktopHandoff::openLink(url));
    const auto args = argumentsOf(QStringLiteral("xdg-open"));
    ASSERT_TRUE(args);
    ASSERT_EQ(args->size(), 1);
    // Compared as URLs, since the opener may get an encoded spelling, such as %20 for the space.
    EXPECT_EQ(QUrl(QString::fromUtf8(args->at(0))), url);
    EXPECT_FALSE(QFile::exists(QStringLiteral("pwned")));
}

TEST_F(DesktopHandoffTest, WhatIsNoUrlIsNotHandedOn)
{
    addFake(QStringLiteral("xdg-open"));
    usePath(true);
    EXPECT_FALSE(DesktopHandoff::openLink(QUrl()));
    // Qt parses this as a relative URL without a scheme; handed on, it would look like an option
    // to the opener.
    EXPECT_FALSE(DesktopHandoff::openLink(QUrl(QStringLiteral("--help"))));
    EXPECT_FALSE(DesktopHandoff::openLink(QUrl(QStringLiteral("relative/path"))));
}

TEST_F(DesktopHandoffTest, WithoutAnOpenerNothingStarts)
{
    usePath(false);
    EXPECT_FALSE(DesktopHandoff::openLink(QUrl(QStringLiteral("https://example.com"))));
}

TEST_F(DesktopHandoffTest, EmailGetsSubjectAndBodyAsArguments)
{
    addFake(QStringLiteral("xdg-email"));
    usePath(true);
    ASSERT_TRUE(DesktopHandoff::canComposeEmail());
    // The leading dashes make the subject look like an option, yet it has to arrive as the value
    // after --subject.
    const QString subject = QStringLiteral("--weekly; sync \"notes\"");
    const QString body = QStringLiteral("# Weekly\n\n- one `$HOME`\n- 둘");
    ASSERT_TRUE(DesktopHandoff::composeEmail(subject, body));
    const auto args = argumentsOf(QStringLiteral("xdg-email"));
    ASSERT_TRUE(args);
    EXPECT_EQ(*args, (QList<QByteArray>{"--subject", subject.toUtf8(), "--body", body.toUtf8()}));

    // A title with line breaks is a one-line subject; the body keeps its lines.
    ASSERT_TRUE(QFile::remove(bin + QStringLiteral("/xdg-email.args")));
    // argumentsOf waits only until the file exists, so the first call's result had to be removed
    // before this second call.
    ASSERT_TRUE(DesktopHandoff::composeEmail(QStringLiteral("First line\n# Second line\r\n---"), body));
    const auto oneLine = argumentsOf(QStringLiteral("xdg-email"));
    ASSERT_TRUE(oneLine);
    // "\n" and "\r\n" each become a single space, while the # within the title stays.
    EXPECT_EQ(*oneLine, (QList<QByteArray>{"--subject", "First line # Second line ---", "--body", body.toUtf8()}));
}

TEST_F(DesktopHandoffTest, EmailIsUnavailableWithoutTheMailProgram)
{
    usePath(false);
    EXPECT_FALSE(DesktopHandoff::canComposeEmail());
    EXPECT_FALSE(DesktopHandoff::composeEmail(QStringLiteral("s"), QStringLiteral("b")));
}

TEST_F(DesktopHandoffTest, MailProgramIsTheDesktopsMailtoHandler)
{
    // What the fake xdg-mime answers for the mailto handler; no script means
    // no xdg-mime at all.
    struct Case {
        const char* name;
        std::optional<QByteArray> script;
        const char* mailer;
        bool expected;
    };
    const QList<Case> cases{
        {"a handler", QByteArray("echo thunderbird.desktop"), "", true},
        {"no handler", QByteArray("echo"), "", false},
        {"a failing query", QByteArray("echo x.desktop; exit 4"), "", false},
        {"no xdg-mime", std::nullopt, "", false},
        {"MAILER set", std::nullopt, "mutt", true},
    };
    const QByteArray oldMailer = qgetenv("MAILER");
    usePath(false);
    for (const Case& c : cases) {
        // Each row starts without the script of the row before; where there is none, the removal
        // just fails.
        QFile::remove(bin + QStringLiteral("/xdg-mime"));
        if (c.script) {
            QFile script(bin + QStringLiteral("/xdg-mime"));
            ASSERT_TRUE(script.open(QIODevice::WriteOnly));
            // Answers only this exact query and fails with status 2 for any other. The script gets
            // by with the shell's own commands, as PATH holds no system folders here.
            script.write("#!/bin/sh\n[ \"$*\" = \"query default x-scheme-handler/mailto\" ] || exit 2\n" + *c.script + "\n");
            script.close();
            script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        qputenv("MAILER", c.mailer);
        EXPECT_EQ(DesktopHandoff::hasMailProgram(), c.expected) << c.name;
    }
    // A null value stands for a variable that was not set, which is not the same as one set to
    // empty text.
    if (oldMailer.isNull())
        qunsetenv("MAILER");
    else
        qputenv("MAILER", oldMailer);
}

} // namespace
