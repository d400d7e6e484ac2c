/*
 * Decides what a tap on a shop card does and which badge the card shows. A tap either wears the
 * skin, buying it first if need be, or puts the card's id in the short list and starts a timed
 * notice that takes it out again. Each failed tap gets a new generation number for its card, and a
 * notice clears the badge only if its number is still the latest. The worn id is a cached copy,
 * refreshed by a successful tap and by the skin-change notification.
 */
#include "App/Companion/ShopController.h"

#include "App/AppServices.h"
#include "App/Companion/CompanionClock.h"
#include "App/Companion/CompanionProgress.h"
#include "App/Companion/OvikSkin.h"
#include "Core/OvikLanguageResolver.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

namespace ovik {

// The arguments are taken by value because the coroutine goes on after tap() has returned, so
// references to tap()'s locals would dangle.
struct ShopNotice {
    // Clears the card's badge 1.6 s after this failure, unless a later
    // failure on the same card has started its own 1.6 s.
    static QCoro::Task<> run(QPointer<ShopController> shop, std::shared_ptr<TaskScope> scope, QString skinId,
                             quint64 generation)
    {
        co_await scope->waitMs(ShopController::shortNoticeMs);
        // A cancelled wait: the controller is going.
        if (shop && !scope->isCancelled())
            shop->clearShort(skinId, generation);
    }
};

ShopController::ShopController(QObject* parent)
    : QObject(parent), m_wearing(OvikSkin::current().id), m_clock(&CompanionClock::shared())
{
    connect(&AppServices::shared(), &AppServices::notificationPosted, this, [this](const QString& name) {
        if (name != OvikSkin::changedNotification())
            return;
        m_wearing = OvikSkin::current().id;
        emit wearingChanged();
    });
    // The rows contain event counts, so a change of progress announces the whole table again.
    connect(&CompanionProgress::shared(), &CompanionProgress::stateChanged, this, &ShopController::earnRowsChanged);
}

// While this destructor runs, a QPointer to the controller is not yet null. The isCancelled()
// check in the notice is therefore what keeps a cancelled wait from calling back into it.
ShopController::~ShopController()
{
    // Ends every notice still waiting, so none outlives the controller.
    if (m_notices)
        m_notices->cancel();
}

void ShopController::tap(const QString& skinId)
{
    const auto skin = OvikSkin::withId(skinId);
    if (!skin)
        return;
    CompanionProgress& progress = CompanionProgress::shared();
    // The test for ownership comes first, so an owned skin never reaches buy() and is not paid for
    // again.
    if (progress.owns(skinId) || progress.buy(skinId, CompanionProgress::price(skinId))) {
        skin->wear();
        m_wearing = skinId;
        emit wearingChanged();
        return;
    }
    // A new card starts from 0, so its first failure is generation 1. A second failure 1.0 s later
    // makes it 2: the first wait ends at 1.6 s, finds its number stale and leaves the badge, and
    // the second clears it at 2.6 s.
    const quint64 generation = ++m_generation[skinId];
    if (!m_shortIds.contains(skinId)) {
        m_shortIds.append(skinId);
        emit shortIdsChanged();
    }
    // A scope belongs to the clock it was made with, so a clock set after the first notice needs a
    // new scope.
    if (!m_notices || &m_notices->clock() != m_clock) {
        if (m_notices)
            m_notices->cancel();
        m_notices = TaskScope::make(*m_clock);
    }
    ShopNotice::run(QPointer<ShopController>(this), m_notices, skinId, generation);
}

void ShopController::clearShort(const QString& skinId, quint64 generation)
{
    if (m_generation.value(skinId) != generation)
        return;
    if (m_shortIds.removeAll(skinId) > 0)
        emit shortIdsChanged();
}

// The order matters: a skin both owned and worn must hit the wearing test first, or its card would
// offer to wear it again.
ShopController::Badge ShopController::badgeFor(bool owned, bool wearing, bool shortOfCoins)
{
    if (wearing)
        return Badge::wearing;
    if (owned)
        return Badge::wear;
    if (shortOfCoins)
        return Badge::shortOfCoins;
    return Badge::price;
}

QVariantMap ShopController::badge(const QString& skinId) const
{
    const bool owned = CompanionProgress::shared().owns(skinId);
    const bool worn = skinId == m_wearing;
    const bool isShortOfCoins = m_shortIds.contains(skinId);
    QVariantMap map;
    switch (badgeFor(owned, worn, isShortOfCoins)) {
    case Badge::wearing:
        map.insert(QStringLiteral("kind"), QStringLiteral("wearing"));
        map.insert(QStringLiteral("text"), OvikLanguageResolver::pick(QStringLiteral("착용 중"), QStringLiteral("WEARING")));
        break;
    case Badge::wear:
        map.insert(QStringLiteral("kind"), QStringLiteral("wear"));
        map.insert(QStringLiteral("text"), OvikLanguageResolver::pick(QStringLiteral("착용하기"), QStringLiteral("WEAR")));
        break;
    case Badge::shortOfCoins:
        map.insert(QStringLiteral("kind"), QStringLiteral("short"));
        map.insert(QStringLiteral("text"),
                   OvikLanguageResolver::pick(QStringLiteral("코인이 부족해요"), QStringLiteral("NOT ENOUGH COINS")));
        break;
    case Badge::price:
        map.insert(QStringLiteral("kind"), QStringLiteral("price"));
        map.insert(QStringLiteral("text"), QString::number(CompanionProgress::price(skinId)));
        break;
    }
    // Colours are picked apart from the badge kind, by name for the view to resolve. A card
    // neither owned nor short gets a faint fill and gold text for its price.
    map.insert(QStringLiteral("fill"), worn ? QStringLiteral("mid") : isShortOfCoins ? QStringLiteral("orange") : QStringLiteral("faint"));
    map.insert(QStringLiteral("textColor"), owned || isShortOfCoins ? QStringLiteral("white") : QStringLiteral("gold"));
    return map;
}

QVariantList ShopController::earnRows() const
{
    const CompanionProgress& progress = CompanionProgress::shared();
    QVariantList rows;
    for (CompanionProgress::Event event : allCases<CompanionProgress::Event>()) {
        if (event == CompanionProgress::Event::memoryLearned)
            continue;
        rows.append(QVariantMap{
            {QStringLiteral("raw"), toRaw(event)},
            {QStringLiteral("label"), CompanionProgress::label(event)},
            {QStringLiteral("xpText"), QStringLiteral("+%1 XP").arg(CompanionProgress::xpFor(event))},
            {QStringLiteral("coinsText"), QStringLiteral("+%1").arg(CompanionProgress::coinsFor(event))},
            {QStringLiteral("countText"), QString::number(progress.count(event)) + OvikLanguageResolver::pick(QStringLiteral("회"), QStringLiteral("×"))},
        });
    }
    return rows;
}

} // namespace ovik
