// Hands the inbound work to the relay loop: after every pass the loop
// harvests the inbox (at most every ten minutes) and then makes the morning
// briefing once a day.
#include "App/AppServices.h"
#include "App/Inbound/AmbientOps.h"
#include "App/Inbound/ProposalEngine.h"
#include "Core/TraceLog.h"
#include "App/Relay/RelaySync.h"

namespace ovik {

namespace {

QCoro::Task<> harvestOnTick(ModelContext& context, QDateTime)
{
    co_await AmbientOps::shared().harvest(&context, false);
}

QCoro::Task<> briefOnTick(ModelContext& context, QDateTime now)
{
    co_await AmbientOps::shared().autoBriefIfDue(&context, now);
}

} // namespace

void installInboundFeature(AppServices&)
{
    RelaySync& relay = RelaySync::shared();
    relay.setTickJob(RelaySync::TickJob::inboundHarvest, harvestOnTick);
    relay.setTickJob(RelaySync::TickJob::morningBriefing, briefOnTick);

    // What the notch would announce, kept in the trace log.
    const auto notice = [](const QString& text, double) { trace(QStringLiteral("inbound: notice ") + text); };
    const auto celebration = [](const QString& text) { trace(QStringLiteral("inbound: celebration ") + text); };
    QObject::connect(&AmbientOps::shared(), &AmbientOps::notice, notice);
    QObject::connect(&AmbientOps::shared(), &AmbientOps::celebration, celebration);
    QObject::connect(&ProposalEngine::shared(), &ProposalEngine::notice, notice);
    QObject::connect(&ProposalEngine::shared(), &ProposalEngine::celebration, celebration);
}

} // namespace ovik
