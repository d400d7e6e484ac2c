// The program's one look for stock controls: every text colour of the dark
// palette reads at least 4.5 : 1 on the surface it is drawn on, and no view
// picks a Controls style of its own (which would bypass the palette).
#include "App/Look/OvikStyle.h"

#include <QColor>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace ovik;

namespace {

// Turns one sRGB channel, from 0 to 1, into linear light. Dark values take the straight branch, so
// 0.03 gives about 0.0023; the others follow the power curve.
double channel(double v)
{
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so black gives 0 and white gives 1.
double luminance(const QColor& c)
{
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The order of the colours does not matter because the lighter one always goes on top. White on
// black gives 1.05 / 0.05 = 21, two equal colours give 1.
double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

TEST(OvikStyle, EveryTextRoleReadsOnItsSurface)
{
    const QPalette palette = ovikPalette();
    // A role appears once for each surface it is drawn on, so a new use of a colour needs its own
    // row.
    const struct {
        const char* name;
        QPalette::ColorRole text;
        QPalette::ColorRole surface;
    } pairs[] = {
        {"window text", QPalette::WindowText, QPalette::Window},
        {"field text", QPalette::Text, QPalette::Base},
        {"placeholder", QPalette::PlaceholderText, QPalette::Base},
        {"button text", QPalette::ButtonText, QPalette::Button},
        {"flat button text", QPalette::ButtonText, QPalette::Window},
        {"tool tip", QPalette::ToolTipText, QPalette::ToolTipBase},
        {"selection", QPalette::HighlightedText, QPalette::Highlight},
        {"link", QPalette::Link, QPalette::Window},
        {"link in a field", QPalette::Link, QPalette::Base},
    };
    // The disabled group is not held to the limit.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        for (const auto& pair : pairs) {
            const QColor text = palette.color(group, pair.text);
            const QColor surface = palette.color(group, pair.surface);
            EXPECT_GE(contrast(text, surface), 4.5)
                << pair.name << ": " << text.name().toStdString() << " on " << surface.name().toStdString();
        }
}

TEST(OvikStyle, NoViewPicksAControlsStyleOfItsOwn)
{
    // With the multiline option ^ matches at each line start. A plain import of QtQuick.Controls
    // passes, because a style name must follow, and so does an import behind a comment sign.
    const QRegularExpression ownStyle(
        QStringLiteral(R"(^\s*import\s+QtQuick\.Controls\.(Basic|Fusion|Material|Universal|Imagine|macOS|Windows)\b)"),
        QRegularExpression::MultilineOption);
    QStringList offenders;
    int files = 0;
    QDirIterator it(QStringLiteral(OVIK_SOURCE_ROOT "/App"), {QStringLiteral("*.qml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        ++files;
        if (ownStyle.match(QString::fromUtf8(file.readAll())).hasMatch())
            offenders << file.fileName();
    }
    // Without a lower bound, a wrong source folder would find no files and the test would pass.
    EXPECT_GT(files, 50);
    EXPECT_TRUE(offenders.isEmpty()) << offenders.join(", ").toStdString();
}
