// Hands the inbound work to the relay loop: after every pass the loop
// harvests the inbox (at most every ten minutes) and then makes the morning
// briefing once a day.
#include "App/AppServices.h"
#include "App/Inbound/AmbientOps.h"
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
}

} // namespace ovik
