/*
 * Checks how the way of rendering is picked from the environment, a remembered renderer name and a
 * probe, and how such names are remembered. Tables of cases drive the name check and the decision;
 * the probe is a lambda that notes whether it was called, so a needless probe fails a case as
 * surely as a wrong choice. The last two tests run the file-backed cache of names by display, each
 * in its own temporary directory.
 */
#include "App/Life/SceneGraphChoice.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace ovik;
using Choice = SceneGraphChoice::Choice;
using Basis = SceneGraphChoice::Basis;

namespace {

// Used as probe result, kept answer and stored value. The expected lines below spell the name out
// again, so a change here must be made there too.
constexpr char kLlvmpipe[] = "llvmpipe (LLVM 15.0.6, 256 bits)";
constexpr char kGpu[] = "Mesa Intel(R) UHD Graphics 620 (KBL GT2)";

} // namespace

TEST(SceneGraphChoice, TellsSoftwareRasterisersFromGpus)
{
    // Finding LLVM in a name cannot settle it: the first name and the Radeon one both contain LLVM
    // 15.0.6, yet only the first is software.
    const struct {
        const char* renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa DRI swrast", true},
        // A GPU driver built with LLVM is still a GPU.
        {"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
        {"virgl (Mesa Intel UHD)", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SceneGraphChoice::isSoftwareRasterizer(QString::fromLatin1(c.renderer)), c.software) << c.renderer;
}

// The user's variable first, then the answer kept for this display, then the
// probe; a probe that gives no answer in time never leaves the windows on
// OpenGL, which may be a software rasteriser.
TEST(SceneGraphChoice, TheUsersChoiceThenTheKeptAnswerThenTheProbeElseSoftware)
{
    const struct {
        const char* name;
        QHash<QString, QString> env;
        std::optional<QString> kept;
        // A null QString is an answer too: it means the display has no OpenGL and gives
        // Choice::unknown, while nullopt gives Choice::software with Basis::noAnswer.
        std::optional<QString> probe;  // nothing: no answer in time
        Choice expected;
        Basis basis;
        bool probeAsked;
        const char* line;
    } cases[] = {
        {"no kept answer, the probe finds llvmpipe", {}, std::nullopt, kLlvmpipe, Choice::software, Basis::probe, true,
         "rendering: software (OpenGL is the software rasteriser llvmpipe (LLVM 15.0.6, 256 bits))"},
        {"no kept answer, the probe finds a GPU", {}, std::nullopt, kGpu, Choice::openGL, Basis::probe, true,
         "rendering: OpenGL on Mesa Intel(R) UHD Graphics 620 (KBL GT2)"},
        {"no kept answer, the display has no OpenGL: Qt decides", {}, std::nullopt, QString(), Choice::unknown,
         Basis::probe, true, "rendering: Qt's default (the display offers no OpenGL)"},
        {"no kept answer, the probe does not answer in time: software", {}, std::nullopt, std::nullopt,
         Choice::software, Basis::noAnswer, true,
         "rendering: software (the OpenGL renderer was not known within 15 s)"},
        {"kept llvmpipe, used at once", {}, QString(kLlvmpipe), std::nullopt, Choice::software, Basis::kept, false,
         "rendering: software (OpenGL is the software rasteriser llvmpipe (LLVM 15.0.6, 256 bits), as probed at an "
         "earlier start on this display)"},
        {"kept GPU, used at once", {}, QString(kGpu), QString(kLlvmpipe), Choice::openGL, Basis::kept, false,
         "rendering: OpenGL on Mesa Intel(R) UHD Graphics 620 (KBL GT2) (as probed at an earlier start on this "
         "display)"},
        {"an empty kept answer is none", {}, QString(), QString(kGpu), Choice::openGL, Basis::probe, true,
         "rendering: OpenGL on Mesa Intel(R) UHD Graphics 620 (KBL GT2)"},
        {"QT_QUICK_BACKEND wins over a kept GPU", {{"QT_QUICK_BACKEND", "software"}}, QString(kGpu), QString(kGpu),
         Choice::userChoice, Basis::environment, false, "rendering: as set in the environment"},
        {"QSG_RHI_BACKEND wins, even on llvmpipe and without an answer", {{"QSG_RHI_BACKEND", "opengl"}},
         std::nullopt, std::nullopt, Choice::userChoice, Basis::environment, false,
         "rendering: as set in the environment"},
        {"an empty variable is no choice", {{"QT_QUICK_BACKEND", ""}}, std::nullopt, QString(kLlvmpipe),
         Choice::software, Basis::probe, true,
         "rendering: software (OpenGL is the software rasteriser llvmpipe (LLVM 15.0.6, 256 bits))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A variable missing from the table comes back as a null string, so unset and
        // set-but-empty both reach decide() as empty.
        const auto env = [&c](const char* name) { return c.env.value(QString::fromLatin1(name)); };
        bool asked = false;
        // Captures by reference so that a call leaves its mark in asked. In the case of the kept
        // GPU the probe would name llvmpipe, so heeding it would show twice: in the flag, and as
        // software instead of openGL.
        const auto probe = [&] {
            asked = true;
            return c.probe;
        };
        const SceneGraphChoice::Decision decision = SceneGraphChoice::decide(env, c.kept, probe);
        EXPECT_EQ(decision.choice, c.expected);
        EXPECT_EQ(decision.basis, c.basis);
        EXPECT_EQ(asked, c.probeAsked);
        // The limit goes in as milliseconds and is worded in seconds: 15000 gives the 15 s of the
        // no-answer line. The other expected lines do not mention it.
        EXPECT_EQ(SceneGraphChoice::describe(decision, 15000).toStdString(), std::string(c.line));
    }
}

TEST(SceneGraphChoice, TheCacheKeepsOneAnswerPerDisplayAndReadsADamagedFileAsNone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Neither cache nor ovik exists in the fresh directory, so the first store() has to succeed
    // without them being made here.
    const QString path = dir.filePath(QStringLiteral("cache/ovik/opengl-renderer.json"));
    const SceneGraphChoice::RendererCache cache(path);

    // Nothing kept yet: no file at all.
    EXPECT_EQ(cache.find(QStringLiteral("display-a")), std::nullopt);
    ASSERT_TRUE(cache.store(QStringLiteral("display-a"), QString::fromLatin1(kLlvmpipe)));
    ASSERT_TRUE(cache.store(QStringLiteral("display-b"), QString::fromLatin1(kGpu)));
    EXPECT_EQ(cache.find(QStringLiteral("display-a")), QString::fromLatin1(kLlvmpipe));
    EXPECT_EQ(cache.find(QStringLiteral("display-b")), QString::fromLatin1(kGpu));
    EXPECT_EQ(cache.find(QStringLiteral("display-c")), std::nullopt);
    // A new answer for a display replaces its old one; no empty answer is kept.
    ASSERT_TRUE(cache.store(QStringLiteral("display-a"), QString::fromLatin1(kGpu)));
    EXPECT_EQ(cache.find(QStringLiteral("display-a")), QString::fromLatin1(kGpu));
    // The refusal must be reported as false and must leave the GPU name kept for display-a as it
    // was.
    EXPECT_FALSE(cache.store(QStringLiteral("display-a"), QString()));
    EXPECT_EQ(cache.find(QStringLiteral("display-a")), QString::fromLatin1(kGpu));

    // Damaged files read as no answer, and the next answer replaces them.
    const QByteArray damaged[] = {
        "{\"display-a\": {\"renderer\": \"llvm",                // cut off
        "[\"display-a\", \"llvmpipe\"]",                          // not an object
        "{\"display-a\": \"llvmpipe\"}",                          // an entry of another shape
        "{\"display-a\": {\"renderer\": 42}}",                    // a renderer that is no text
        QByteArray("\0\0\0\xff\xfe garbage", 14),                 // not text at all
        QByteArray(100 * 1024, '{'),                              // far too large
    };
    // Each round ends with a good file, which the next one overwrites, so every kind of damage is
    // met on its own. The same cache object is used throughout: find() must look at the file
    // again, not at a name remembered from the last store().
    for (const QByteArray& contents : damaged) {
        // Forty bytes tell the cases apart and keep the 100 KB one from flooding a failure
        // message.
        SCOPED_TRACE(contents.left(40).toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
        // Closing flushes the buffered bytes, so that find() meets the whole damaged contents.
        file.close();
        EXPECT_EQ(cache.find(QStringLiteral("display-a")), std::nullopt);
        ASSERT_TRUE(cache.store(QStringLiteral("display-a"), QString::fromLatin1(kLlvmpipe)));
        EXPECT_EQ(cache.find(QStringLiteral("display-a")), QString::fromLatin1(kLlvmpipe));
    }
}

TEST(SceneGraphChoice, TheCacheForgetsTheDisplaysStoredLongestAgoBeyondItsCapacity)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const SceneGraphChoice::RendererCache cache(dir.filePath(QStringLiteral("opengl-renderer.json")));
    const int capacity = SceneGraphChoice::RendererCache::capacity;
    for (int i = 0; i < capacity; ++i)
        ASSERT_TRUE(cache.store(QStringLiteral("display-%1").arg(i), QString::fromLatin1(kGpu)));
    // A new answer for the first display makes it the most recent one.
    ASSERT_TRUE(cache.store(QStringLiteral("display-0"), QString::fromLatin1(kLlvmpipe)));
    // This makes capacity + 1 displays, so one has to go: display-0 has just been renewed, which
    // leaves display-1 as the oldest.
    ASSERT_TRUE(cache.store(QStringLiteral("display-new"), QString::fromLatin1(kGpu)));

    EXPECT_EQ(cache.find(QStringLiteral("display-1")), std::nullopt) << "the answer stored longest ago stays";
    EXPECT_EQ(cache.find(QStringLiteral("display-0")), QString::fromLatin1(kLlvmpipe));
    EXPECT_EQ(cache.find(QStringLiteral("display-new")), QString::fromLatin1(kGpu));
    // Starts at 2 because 0 and 1 are checked above; finding all the rest shows that just one
    // entry was dropped.
    for (int i = 2; i < capacity; ++i)
        EXPECT_EQ(cache.find(QStringLiteral("display-%1").arg(i)), QString::fromLatin1(kGpu)) << i;
}
