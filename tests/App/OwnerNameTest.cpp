#include "App/Shared/OwnerName.h"

#include "Core/AccountDefaults.h"
#include "Core/AccountStore.h"
#include "Core/UserDefaults.h"

#include "TempHome.h"

#include <gtest/gtest.h>

using namespace ovik;

class OwnerNameTest : public ovik::test::TempHomeTest {};

TEST_F(OwnerNameTest, DisplayNameFollowsTheStoredName)
{
    struct Row {
        std::optional<QString> stored;
        QString resolved;
        QString display;
    };
    const QList<Row> rows = {
        {std::nullopt, "Me", "하랑님"},
        {QStringLiteral("Me"), "Me", "하랑님"},
        {QStringLiteral("   "), "   ", "하랑님"},
        {QStringLiteral(""), "", "하랑님"},
        {QStringLiteral("  지수 "), "  지수 ", "지수님"},
        {QStringLiteral("지수님"), "지수님", "지수님"},
        {QStringLiteral("Alex"), "Alex", "Alex님"},
    };
    for (const Row& row : rows) {
        UserDefaults::standard().setString(QStringLiteral("ownerName"), row.stored);
        EXPECT_EQ(resolvedOwnerName(), row.resolved) << row.stored.value_or("<absent>").toStdString();
        EXPECT_EQ(ownerDisplayName(), row.display) << row.stored.value_or("<absent>").toStdString();
    }
}

TEST_F(OwnerNameTest, AnotherAccountFallsBackToThePlainSetting)
{
    UserDefaults::standard().setString(QStringLiteral("ownerName"), QStringLiteral("Plain"));
    const OvikAccount account = AccountStore::addAccount(QStringLiteral("Mina"), std::nullopt);
    ASSERT_TRUE(AccountStore::switchTo(account.id));
    EXPECT_EQ(resolvedOwnerName(), "Plain");
    AccountDefaults::setString(QStringLiteral("Mina"), QStringLiteral("ownerName"));
    EXPECT_EQ(resolvedOwnerName(), "Mina");
    EXPECT_EQ(ownerDisplayName(), "Mina님");
}
