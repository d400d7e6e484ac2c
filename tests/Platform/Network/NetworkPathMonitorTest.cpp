/*
 * Checks how a network path monitor turns Qt's reachability into satisfied or unsatisfied and
 * passes it to the callback given to start, until cancel ends the reports. Two cases need Qt's
 * GLib backend and are skipped where it is not available. They emit the signal of the shared
 * QNetworkInformation object by hand, so changes can be tried without touching the real network.
 */
#include "Platform/Network/NetworkPathMonitor.h"

#include "TempHome.h"

#include <QCoreApplication>
#include <QNetworkInformation>

#include <gtest/gtest.h>

using namespace ovik;

namespace {

TEST(NetworkPathMonitorTest, WithoutABackendThereAreNoUpdates)
{
    auto monitor = makeNetworkPathMonitor(QStringLiteral("no-such-backend"));
    int calls = 0;
    monitor->start([&](NetworkPathStatus) { ++calls; });
    // Gives a queued report the chance to arrive, so that a count of zero means something.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
    // So nobody promises a retry when the connection comes back.
    EXPECT_FALSE(monitor->isWatching());
}

TEST(NetworkPathMonitorTest, ReportsTheCurrentPathOnceAtStartThenStopsWhenCancelled)
{
    if (!QNetworkInformation::availableBackends().contains(QStringLiteral("glib"), Qt::CaseInsensitive))
        GTEST_SKIP() << "no GLib network backend on this machine";
    auto monitor = makeNetworkPathMonitor(QStringLiteral("glib"));
    QList<NetworkPathStatus> seen;
    EXPECT_FALSE(monitor->isWatching());
    monitor->start([&](NetworkPathStatus status) { seen.append(status); });
    monitor->start([&](NetworkPathStatus status) { seen.append(status); });  // ignored
    EXPECT_TRUE(monitor->isWatching());
    ASSERT_TRUE(test::waitUntil([&] { return !seen.isEmpty(); }, 10000));
    ASSERT_NE(QNetworkInformation::instance(), nullptr);
    // The machine may be online or not, so the expected status is read from Qt.
    const bool online = QNetworkInformation::instance()->reachability() == QNetworkInformation::Reachability::Online;
    EXPECT_EQ(seen.first(), online ? NetworkPathStatus::satisfied : NetworkPathStatus::unsatisfied);

    monitor->cancel();
    EXPECT_FALSE(monitor->isWatching());
    // A change after cancel reaches nobody.
    emit QNetworkInformation::instance()->reachabilityChanged(QNetworkInformation::Reachability::Online);
    QCoreApplication::processEvents();
    // One entry proves two things: the second start added no callback, and the signal after cancel
    // was not passed on.
    EXPECT_EQ(seen.size(), 1);
}

TEST(NetworkPathMonitorTest, OnlyOnlineCountsAsSatisfied)
{
    if (!QNetworkInformation::availableBackends().contains(QStringLiteral("glib"), Qt::CaseInsensitive))
        GTEST_SKIP() << "no GLib network backend on this machine";
    auto monitor = makeNetworkPathMonitor(QStringLiteral("glib"));
    QList<NetworkPathStatus> seen;
    monitor->start([&](NetworkPathStatus status) { seen.append(status); });
    ASSERT_TRUE(test::waitUntil([&] { return !seen.isEmpty(); }, 10000));
    // Drops the report made at start, leaving only the five sent below.
    seen.clear();
    using R = QNetworkInformation::Reachability;
    for (R r : {R::Online, R::Site, R::Local, R::Disconnected, R::Unknown})
        emit QNetworkInformation::instance()->reachabilityChanged(r);
    // Reaching just the site or the local network is not enough. Equal statuses in a row are each
    // reported, not merged.
    EXPECT_EQ(seen, (QList<NetworkPathStatus>{NetworkPathStatus::satisfied, NetworkPathStatus::unsatisfied,
                                              NetworkPathStatus::unsatisfied, NetworkPathStatus::unsatisfied,
                                              NetworkPathStatus::unsatisfied}));
}

} // namespace
