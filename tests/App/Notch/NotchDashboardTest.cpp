// The dashboard's figures: the newest 40 chat turns, the vitals tooltip and
// the relay line (a failure wins over the time of the last sync).
#include "App/Notch/NotchChatLog.h"
#include "App/Notch/NotchDashboardText.h"
#include "Core/OvikLanguageResolver.h"

#include <QVariantMap>

#include <gtest/gtest.h>

namespace ovik {
namespace {

TEST(NotchDashboard, ChatColumnShowsTheNewest40TurnsOldestFirst)
{
    QList<NotchChatLog::Turn> all;
    for (int i = 0; i < 41; ++i)
        all.append({i % 2 ? QStringLiteral("assistant") : (i == 40 ? QStringLiteral("User") : QStringLiteral("user")),
                    QString::number(i)});
    const QVariantList shown = NotchChatLog::lastTurns(all);
    ASSERT_EQ(shown.size(), 40);
    EXPECT_EQ(shown.first().toMap().value("text"), "1");
    EXPECT_EQ(shown.last().toMap().value("text"), "40");
    EXPECT_TRUE(shown[1].toMap().value("isUser").toBool());   // "user"
    EXPECT_FALSE(shown[0].toMap().value("isUser").toBool());  // "assistant"
    EXPECT_FALSE(shown.last().toMap().value("isUser").toBool());  // "User" is not exactly "user"
    EXPECT_TRUE(NotchChatLog::lastTurns({}).isEmpty());
}

TEST(NotchDashboard, VitalsTooltipAndRelayLine)
{
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
    EXPECT_EQ(NotchDashboardText::vitalsTooltip(std::nullopt, "Ready", QString("14:00–15:00")),
              "No reading yet — allow Health access in OVIK on your iPhone and it shows up here.");
    EXPECT_EQ(NotchDashboardText::vitalsTooltip(72, "Ready to focus", std::nullopt), "Ready to focus");
    EXPECT_EQ(NotchDashboardText::vitalsTooltip(72, "Ready to focus", QString("14:00–15:00")),
              "Ready to focus · Next focus window 14:00–15:00");

    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);
    EXPECT_EQ(NotchDashboardText::relayText(QString("403"), now.addSecs(-5), now), "Sync failing — 403");
    EXPECT_EQ(NotchDashboardText::relayText(std::nullopt, now.addSecs(-3700), now), "Synced 1 hr, 1 min ago");
    EXPECT_EQ(NotchDashboardText::relayText(std::nullopt, std::nullopt, now), "");
    OvikLanguageResolver::setChoice(OvikLanguageChoice::korean);
    EXPECT_EQ(NotchDashboardText::vitalsTooltip(72, "집중 준비", QString("14:00–15:00")), "집중 준비 · 다음 골든타임 14:00–15:00");
    EXPECT_EQ(NotchDashboardText::relayText(std::nullopt, now.addSecs(-45), now), "동기화 45초 전");
    OvikLanguageResolver::setChoice(OvikLanguageChoice::english);
}

} // namespace
} // namespace ovik
