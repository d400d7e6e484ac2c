// Runs every row of the target table: in the test suite with a fixed seed and
// a small count; scripts/fuzz runs the same rows with its own settings
// through the OVIK_FUZZ_* variables (see Fuzz.h).
#include "Targets.h"

#include "Core/OvikLanguageResolver.h"
#include "TempHome.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>

using namespace ovik;
using namespace ovik::fuzz;

namespace ovik::fuzz {
void PrintTo(const Target& target, std::ostream* out)
{
    *out << target.name;
}
} // namespace ovik::fuzz

namespace {

// Each row gets a home of its own, in memory when the system offers a
// memory file system: rows that write files then do not wait on the disk.
class FuzzTarget : public ovik::test::TempHomeTest, public ::testing::WithParamInterface<Target> {
protected:
    void SetUp() override
    {
        m_tmpdir = qgetenv("TMPDIR");
        m_hadTmpdir = qEnvironmentVariableIsSet("TMPDIR");
        if (QFileInfo(QStringLiteral("/dev/shm")).isWritable())
            qputenv("TMPDIR", "/dev/shm");
        TempHomeTest::SetUp();
        OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    }
    void TearDown() override
    {
        TempHomeTest::TearDown();
        if (m_hadTmpdir)
            qputenv("TMPDIR", m_tmpdir);
        else
            qunsetenv("TMPDIR");
    }

private:
    QByteArray m_tmpdir;
    bool m_hadTmpdir = false;
};

TEST_P(FuzzTarget, SurvivesHostileInput)
{
    const Target& target = GetParam();
    const Settings settings = Settings::fromEnvironment();
    Report report;
    try {
        report = run(target, settings);
    } catch (const Broken& e) {
        FAIL() << e.what();
    }
    EXPECT_GT(report.seedInputs, 0) << "a row needs at least one seed";
    if (report.failure)
        ADD_FAILURE() << report.failure->toStdString();
    std::fprintf(stderr, "fuzz: %s: %lld seeds and %lld mutants of seed %llu, slowest %.0f ms (%s)\n", target.name,
                 static_cast<long long>(report.seedInputs), static_cast<long long>(report.mutants),
                 static_cast<unsigned long long>(settings.seed), report.slowestMs,
                 report.slowestInput.toUtf8().constData());
}

TEST(FuzzMutator, SameSeedAndIndexGiveTheSameBytes)
{
    const Mutator mutator({"{\"a\":[1,\"x\"]}", "data: {}\n\n"}, {"tok"}, 4096);
    for (qint64 i = 0; i < 200; ++i)
        ASSERT_EQ(mutator.make(7, i), mutator.make(7, i)) << i;
    int differing = 0;
    for (qint64 i = 0; i < 200; ++i)
        differing += mutator.make(7, i) != mutator.make(8, i);
    EXPECT_GT(differing, 150);
}

TEST(FuzzMutator, StaysWithinTheSizeLimit)
{
    const Mutator mutator({QByteArray(1000, 'a'), "[[[[1]]]]"}, {}, 2048);
    for (qint64 i = 0; i < 2000; ++i)
        ASSERT_LE(mutator.make(1, i).size(), 2048) << i;
}

TEST(FuzzPaths, InsideMeansBelowTheFolderWithPlainNames)
{
    EXPECT_NO_THROW(expectInside("/a/b", "/a/b/c"));
    EXPECT_NO_THROW(expectInside("/a/b/", "/a/b/c/d.json"));
    for (const char* path : {"/a/b", "/a/bc", "/a/b/../c", "/a/b/./c", "/a/b//c", "/a/b/c\n", "/a/b/c\\..", "/etc/passwd"})
        EXPECT_THROW(expectInside("/a/b", QString::fromUtf8(path)), Broken) << path;
    EXPECT_THROW(expectInside("/a", "/a/" + QString(256, QLatin1Char('x'))), Broken);
}

INSTANTIATE_TEST_SUITE_P(Rows, FuzzTarget, ::testing::ValuesIn(targets().begin(), targets().end()),
                         [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

} // namespace
