// The screen self-test's lines for a drawing that lists its parts: each part
// an item of its own inside the drawing, where the drawing puts it on
// screen; parts drawn fully transparent or clipped away are left out.
#include "App/Life/ScreenProbe.h"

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

} // namespace
