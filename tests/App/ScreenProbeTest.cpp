// The screen self-test's lines for a drawing that lists its parts: each part
// an item of its own inside the drawing, where the drawing puts it on
// screen; parts drawn fully transparent or clipped away are left out. And
// what a scrolling view hides: only the ways it scrolls bring a text back.
#include "App/Life/ScreenProbe.h"

#include "ScreenLayout.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QList<QJsonObject> itemsNamed(const QByteArray& lines, const QString& name)
{
    QList<QJsonObject> found;
    for (const QByteArray& line : lines.split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.value("kind") == QLatin1String("item") && o.value("name").toString() == name)
            found.append(o);
    }
    return found;
}

QRectF rectOf(const QJsonObject& o)
{
    const QJsonArray a = o.value("rect").toArray();
    return QRectF(a[0].toDouble(), a[1].toDouble(), a[2].toDouble(), a[3].toDouble());
}

TEST(ScreenProbeParts, ADrawingListsItsPartsWhereTheyAreDrawn)
{
    QQmlApplicationEngine engine;
    engine.loadData(R"(
        import QtQuick
        Window {
            width: 300; height: 200; visible: true
            Item {
                x: 20; y: 10; width: 200; height: 100; clip: true
                Item {
                    objectName: "drawing"
                    width: 100; height: 50
                    scale: 2; transformOrigin: Item.TopLeft
                    function probeParts() {
                        return [{ name: "thought_fact", text: "Tomatoes", opacity: 1, x: 10, y: 5, width: 20, height: 10 },
                                { name: "faded", text: "", opacity: 0, x: 40, y: 5, width: 10, height: 10 },
                                { name: "clipped", text: "", opacity: 1, x: 0, y: 60, width: 10, height: 10 }]
                    }
                }
            }
        })");
    ASSERT_EQ(engine.rootObjects().size(), 1);
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    const QByteArray lines = ovik::ScreenProbe::describeWindows();
    const QList<QJsonObject> drawing = itemsNamed(lines, "drawing");
    const QList<QJsonObject> thought = itemsNamed(lines, "thought_fact");
    ASSERT_EQ(drawing.size(), 1) << lines.constData();
    ASSERT_EQ(thought.size(), 1) << lines.constData();
    EXPECT_EQ(rectOf(thought[0]), QRectF(40, 20, 40, 20));
    EXPECT_EQ(thought[0].value("text").toString(), "Tomatoes");
    EXPECT_TRUE(thought[0].value("ancestors").toArray().contains(drawing[0].value("id")));
    EXPECT_FALSE(thought[0].value("interactive").toBool());
    EXPECT_TRUE(itemsNamed(lines, "faded").isEmpty());
    EXPECT_TRUE(itemsNamed(lines, "clipped").isEmpty());
}

// Texts past the edges of scrolling views that clip them, on a real scene:
// a list that scrolls down cuts what runs past its right edge for good,
// while a row half below its bottom and a line past the edge of a view that
// scrolls across are only scrolled out of sight.
TEST(ScreenProbeScrolling, OnlyTheWaysAViewScrollsBringATextBack)
{
    QQmlApplicationEngine engine;
    engine.loadData(R"(
        import QtQuick
        Window {
            width: 700; height: 300; visible: true
            ListView {
                x: 10; y: 10; width: 200; height: 100; clip: true
                header: Text { objectName: "pastTheListsEdge"; text: "A header line far wider than its list of rows"; font.pixelSize: 16 }
                model: 1
                delegate: Text { text: "row"; font.pixelSize: 16 }
            }
            ListView {
                x: 240; y: 10; width: 200; height: 60; clip: true
                model: 5
                delegate: Text { objectName: "row" + index; height: 40; text: "row " + index; font.pixelSize: 16 }
            }
            Flickable {
                x: 470; y: 10; width: 200; height: 100; clip: true
                contentWidth: 600; contentHeight: 100
                Text { objectName: "pastTheWideViewsEdge"; text: "A line that runs far across, past the view"; font.pixelSize: 16 }
            }
        })");
    ASSERT_EQ(engine.rootObjects().size(), 1);
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    const QByteArray lines = ovik::ScreenProbe::describeWindows();
    ASSERT_EQ(itemsNamed(lines, "row1").size(), 1) << "the half-hidden row is not on screen:\n" << lines.constData();
    ASSERT_EQ(itemsNamed(lines, "pastTheWideViewsEdge").size(), 1) << lines.constData();
    const QStringList faults = ovik::test::layoutFaults(ovik::test::ScreenProbe::fromJsonLines(lines));
    ASSERT_EQ(faults.size(), 1) << faults.join('\n').toStdString() << "\n" << lines.constData();
    EXPECT_TRUE(faults[0].contains("text cut without an elision mark: pastTheListsEdge")) << faults[0].toStdString();
}

} // namespace

// How each text is drawn, as the probe tells it: a text's own format, the
// automatic one read as Qt reads it (markup only where the text looks like
// some; Text takes it as its styled subset, TextEdit as HTML; a TextEdit
// draws plain text unless told otherwise), and a button's label for the
// button.
TEST(ScreenProbeFormat, EachTextSaysHowItIsDrawn)
{
    QQmlApplicationEngine engine;
    engine.loadData(R"(
        import QtQuick
        import QtQuick.Controls
        Window {
            width: 600; height: 600; visible: true
            Column {
                Text { objectName: "plain"; textFormat: Text.PlainText; text: "<b>Bold</b>" }
                Text { objectName: "autoTags"; text: "<b>Bold</b> <i>notch</i>" }
                Text { objectName: "autoNoTags"; text: "R&D <launch> review" }
                Text { objectName: "styled"; textFormat: Text.StyledText; text: "a" }
                Text { objectName: "rich"; textFormat: Text.RichText; text: "a" }
                Text { objectName: "markdown"; textFormat: Text.MarkdownText; text: "*a*" }
                TextEdit { objectName: "editAuto"; textFormat: TextEdit.AutoText; text: "<b>x</b> y" }
                TextEdit { objectName: "edit"; text: "<b>x</b>" }
                TextInput { objectName: "input"; text: "<b>x</b>" }
                Button { objectName: "button"; text: "<b>Bold</b>" }
                Rectangle { objectName: "box"; width: 10; height: 10 }
            }
        })");
    ASSERT_EQ(engine.rootObjects().size(), 1);
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    const QByteArray lines = ovik::ScreenProbe::describeWindows();
    const struct {
        const char* name;
        const char* format;
    } cases[] = {
        {"plain", "plain"},   {"autoTags", "styled"}, {"autoNoTags", "plain"}, {"styled", "styled"},
        {"rich", "rich"},     {"markdown", "markdown"}, {"editAuto", "rich"},  {"edit", "plain"}, {"input", "plain"},
        {"button", "styled"}, {"box", ""},
    };
    for (const auto& c : cases) {
        const QList<QJsonObject> found = itemsNamed(lines, c.name);
        ASSERT_EQ(found.size(), 1) << c.name;
        EXPECT_EQ(found[0].value("format").toString(), c.format) << c.name;
        EXPECT_EQ(ovik::test::ScreenProbe::fromJsonLines(lines).item(c.name)->format, c.format) << c.name;
    }
}

// A text that gives way says what it draws: the part that fits and the
// ellipsis; one that fits draws itself whole.
TEST(ScreenProbeText, AnElidedTextReportsWhatItDraws)
{
    QQmlApplicationEngine engine;
    engine.loadData(R"(
        import QtQuick
        Window {
            width: 600; height: 200; visible: true
            Column {
                Text { objectName: "narrow"; width: 60; elide: Text.ElideRight; text: "Prepare the store listing" }
                Text { objectName: "wide"; width: 400; elide: Text.ElideRight; text: "Prepare the store listing" }
                Text { objectName: "free"; text: "Me" }
            }
        })");
    ASSERT_EQ(engine.rootObjects().size(), 1);
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    const ovik::test::ScreenProbe seen = ovik::test::ScreenProbe::fromJsonLines(ovik::ScreenProbe::describeWindows());
    const std::optional<ovik::test::ProbeItem> narrow = seen.item("narrow");
    ASSERT_TRUE(narrow);
    EXPECT_TRUE(narrow->truncated);
    EXPECT_TRUE(narrow->drawn.endsWith(QChar(0x2026))) << narrow->drawn.toStdString();
    EXPECT_TRUE(QStringLiteral("Prepare the store listing").startsWith(narrow->drawn.chopped(1)))
        << narrow->drawn.toStdString();
    EXPECT_LT(narrow->drawn.size(), 12);
    EXPECT_EQ(seen.item("wide")->drawn, "Prepare the store listing");
    EXPECT_EQ(seen.item("free")->drawn, "Me");
}
