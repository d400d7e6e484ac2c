// The two windows as the user sees them, loaded offscreen from the real QML.
#include "App/AppServices.h"
#include "App/Shared/OvikLanguage.h"

#include "Core/OvikLanguageResolver.h"

#include "TempHome.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(OvikPlugin)

using namespace ovik;
using ovik::test::waitUntil;

namespace {

// Items made by a Repeater are visual children only; search those.
QObject* findItem(QQuickItem* item, const QString& name)
{
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QObject* found = findItem(child, name))
            return found;
    return nullptr;
}

class WindowsTest : public ovik::test::TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        OvikLanguageResolver::resetForTesting();
        OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
        language = std::make_unique<OvikLanguage>(nullptr);
        hub = std::make_unique<AppServices>(nullptr);
        hub->setEnvironmentReader([](const char*) { return std::nullopt; });
        hub->setSummarizerKeyCheck([this] { return hasKey; });
        OvikLanguage::setSharedForTesting(language.get());
        AppServices::setSharedForTesting(hub.get());
    }
    void TearDown() override
    {
        engine.reset();
        AppServices::setSharedForTesting(nullptr);
        OvikLanguage::setSharedForTesting(nullptr);
        OvikLanguageResolver::resetForTesting();
        TempHomeTest::TearDown();
    }

    QQuickWindow* load()
    {
        engine = std::make_unique<QQmlApplicationEngine>();
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Ovik/Main.qml")));
        if (engine->rootObjects().isEmpty())
            return nullptr;
        return qobject_cast<QQuickWindow*>(engine->rootObjects().first());
    }
    QQuickWindow* chatWindow(QQuickWindow* main)
    {
        return main->property("chatWindow").value<QQuickWindow*>();
    }
    QString noticeText(QQuickWindow* main)
    {
        QObject* label = findItem(main->contentItem(), QStringLiteral("noticeLabel"));
        return label ? label->property("text").toString() : QStringLiteral("<no label>");
    }

    bool hasKey = false;
    std::unique_ptr<OvikLanguage> language;
    std::unique_ptr<AppServices> hub;
    std::unique_ptr<QQmlApplicationEngine> engine;
};

} // namespace

TEST_F(WindowsTest, StoreNoticeTakesThePlaceOfTheMissingKeyNotice)
{
    hub->setStartupNotice(AppServices::storeFailureNotice());
    hub->bootstrap();
    QQuickWindow* main = load();
    ASSERT_TRUE(main);
    EXPECT_EQ(main->title(), "OVIK");
    EXPECT_EQ(noticeText(main), AppServices::storeFailureNotice());
}

TEST_F(WindowsTest, MissingKeyNoticeWhenThereIsNeitherKeyNorStoreNotice)
{
    hub->bootstrap();
    QQuickWindow* main = load();
    ASSERT_TRUE(main);
    EXPECT_EQ(noticeText(main), AppServices::missingKeyNotice());
}

TEST_F(WindowsTest, NoNoticeWithAKeyAndAWorkingStore)
{
    hasKey = true;
    hub->bootstrap();
    QQuickWindow* main = load();
    ASSERT_TRUE(main);
    EXPECT_EQ(noticeText(main), "");
}

// Without a key store the start page says so once, in the language of the
// moment, next to (not instead of) the other notice.
TEST_F(WindowsTest, KeyStoreNoticeInBothLanguages)
{
    auto labelText = [this](QQuickWindow* main) {
        QObject* label = findItem(main->contentItem(), QStringLiteral("keyStoreNoticeLabel"));
        return label ? label->property("text").toString() : QStringLiteral("<no label>");
    };
    hasKey = true;
    hub->bootstrap();
    QQuickWindow* main = load();
    ASSERT_TRUE(main);
    EXPECT_EQ(labelText(main), "") << "a desktop with a key store says nothing";

    hub->setKeysKept(false);
    const QString korean = labelText(main);
    EXPECT_TRUE(korean.startsWith(QStringLiteral("이 데스크톱에서 Secret Service"))) << korean.toStdString();
    EXPECT_EQ(noticeText(main), "");

    language->setChoice(OvikLanguageChoice::english);
    EXPECT_TRUE(waitUntil([&] {
        return labelText(main).startsWith(QStringLiteral("No Secret Service (key ring) was found"));
    })) << labelText(main).toStdString();
    EXPECT_TRUE(labelText(main).contains(QStringLiteral("OVIK keeps no API keys")));
}

TEST_F(WindowsTest, LanguageChangeRebuildsBothWindowsWithoutAddingWindows)
{
    QQuickWindow* main = load();
    ASSERT_TRUE(main);
    QQuickWindow* chat = chatWindow(main);
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->title(), QStringLiteral("OVIK 채팅"));
    EXPECT_EQ(chat->size(), QSize(520, 680));
    QPointer<QObject> before = findItem(main->contentItem(), QStringLiteral("rootView"));
    ASSERT_TRUE(before);

    language->setChoice(OvikLanguageChoice::english);
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return before.isNull();
    })) << "the old content is gone";
    QObject* after = findItem(main->contentItem(), QStringLiteral("rootView"));
    ASSERT_TRUE(after);
    EXPECT_EQ(chat->title(), "OVIK Chat");
    EXPECT_EQ(engine->rootObjects().size(), 1);
    EXPECT_EQ(chatWindow(main), chat) << "the chat window itself stays; its content is rebuilt";
}

TEST_F(WindowsTest, ChatWindowOpensOnTheNotificationAndTheShortcut)
{
    QQuickWindow* main = load();
    ASSERT_TRUE(main);
    QQuickWindow* chat = chatWindow(main);
    ASSERT_TRUE(chat);
    EXPECT_FALSE(chat->isVisible());
    hub->postNotification(QStringLiteral("ovik.somethingElse"));
    EXPECT_FALSE(chat->isVisible());
    hub->postNotification(QStringLiteral("ovik.openChatWindow"));
    EXPECT_TRUE(chat->isVisible());

    chat->close();
    EXPECT_FALSE(chat->isVisible());
    main->show();
    main->requestActivate();
    QTest::keyClick(main, Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(waitUntil([&] { return chat->isVisible(); }, 2000));
}
