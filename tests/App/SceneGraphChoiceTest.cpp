#include "App/Life/SceneGraphChoice.h"

#include <QHash>

#include <gtest/gtest.h>

using namespace ovik;
using Choice = SceneGraphChoice::Choice;

TEST(SceneGraphChoice, TellsSoftwareRasterisersFromGpus)
{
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

TEST(SceneGraphChoice, TheUsersOwnChoiceComesFirstThenTheRenderer)
{
    const struct {
        const char* name;
        QHash<QString, QString> env;
        const char* renderer;
        Choice expected;
    } cases[] = {
        {"llvmpipe: software", {}, "llvmpipe (LLVM 15.0.6, 256 bits)", Choice::software},
        {"a GPU: OpenGL", {}, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", Choice::openGL},
        {"no OpenGL at all: Qt decides", {}, "", Choice::unknown},
        {"QT_QUICK_BACKEND set", {{"QT_QUICK_BACKEND", "software"}}, "Mesa Intel(R) UHD Graphics 620", Choice::userChoice},
        {"QSG_RHI_BACKEND set, even on llvmpipe", {{"QSG_RHI_BACKEND", "opengl"}}, "llvmpipe", Choice::userChoice},
        {"an empty variable is no choice", {{"QT_QUICK_BACKEND", ""}}, "llvmpipe", Choice::software},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto env = [&c](const char* name) { return c.env.value(QString::fromLatin1(name)); };
        const auto probe = [&c] { return QString::fromLatin1(c.renderer); };
        EXPECT_EQ(SceneGraphChoice::choose(env, probe), c.expected);
    }
}
