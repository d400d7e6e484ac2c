/*
 * Pins down the catalogue of palettes and its order, the conversion of a hex colour into
 * fractions, and the choice of the current palette from the app group's stored settings.
 */
#include "Core/SkinPalette.h"

#include "Core/UserDefaults.h"
#include "TempHome.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace ovik;

namespace {
class SkinPaletteTest : public ovik::test::TempHomeTest {};
} // namespace

TEST_F(SkinPaletteTest, Catalogue)
{
    QStringList ids;
    for (const SkinPalette& palette : SkinPalette::all()) {
        ids.append(palette.id);
        // fin repeats lo throughout the catalogue, yet it is a field of its own and takes part in
        // the comparison, as RgbFromHex shows by changing it alone.
        EXPECT_EQ(palette.fin, palette.lo) << palette.id.toStdString();
    }
    EXPECT_EQ(ids, (QStringList{"ember", "tide", "blossom", "moss", "aurum", "wisp"}));
    const SkinPalette& wisp = SkinPalette::all().last();
    EXPECT_EQ(wisp.name, "Wisp");
    EXPECT_EQ(wisp.flavor, "A ghost of the deep night.");
    EXPECT_EQ(wisp.mid, SkinPalette::RGB::fromHex(0x2ED3DE));
}

TEST_F(SkinPaletteTest, RgbFromHex)
{
    const auto rgb = SkinPalette::RGB::fromHex(0xFF9D6B);
    EXPECT_EQ(rgb.r, 1.0);
    // A channel is its byte divided by 255: 0x9D is 157 and 0x6B is 107.
    EXPECT_EQ(rgb.g, 157.0 / 255.0);
    EXPECT_EQ(rgb.b, 107.0 / 255.0);
    // What lies above the low 24 bits is dropped, so this is black.
    EXPECT_EQ(SkinPalette::RGB::fromHex(0x7F000000), (SkinPalette::RGB{0, 0, 0}));
    SkinPalette changed = SkinPalette::all().first();
    changed.fin.b += 1.0 / 255.0;
    EXPECT_NE(changed, SkinPalette::all().first());
}

TEST_F(SkinPaletteTest, CurrentReadsTheGroupSetting)
{
    EXPECT_EQ(SkinPalette::current().id, "ember");
    struct Case {
        const char* stored;
        const char* worn;
    };
    // Ids match by exact letter case, and one that is not in the catalogue gives "ember", the same
    // as when nothing is stored.
    const Case cases[] = {{"tide", "tide"}, {"Tide", "ember"}, {"nebula", "ember"}, {"wisp", "wisp"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(UserDefaults::appGroup()->setString(SkinPalette::storageKey(), QString(c.stored)));
        EXPECT_EQ(SkinPalette::current().id, c.worn) << c.stored;
    }
    // The program's own settings do not count while the group's can be opened.
    UserDefaults::appGroup()->remove(SkinPalette::storageKey());
    UserDefaults::standard().setString(SkinPalette::storageKey(), QStringLiteral("moss"));
    EXPECT_EQ(SkinPalette::current().id, "ember");
}
