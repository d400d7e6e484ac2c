#pragma once

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace ovik {

class CompanionClock;
class TaskScope;

// The skin shop's state: the worn skin, which cards show the lack of coins,
// and a tap on a card (wear an owned skin; buy and wear one the coins cover;
// otherwise show "NOT ENOUGH COINS" on that card for 1.6 s). Every failed
// purchase shows its badge for its full 1.6 s, however many other cards fail
// meanwhile.
class ShopController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString wearing READ wearing NOTIFY wearingChanged)
    Q_PROPERTY(QStringList shortIds READ shortIds NOTIFY shortIdsChanged)
    // The earn table: every rewarded event that pays coins, in order, as
    // {raw, label, xpText, coinsText, countText}.
    Q_PROPERTY(QVariantList earnRows READ earnRows NOTIFY earnRowsChanged)

public:
    enum class Badge { wearing, wear, shortOfCoins, price };

    explicit ShopController(QObject* parent = nullptr);
    ~ShopController() override;

    void setClock(CompanionClock& clock) { m_clock = &clock; }

    QString wearing() const { return m_wearing; }
    QStringList shortIds() const { return m_shortIds; }
    QVariantList earnRows() const;

    Q_INVOKABLE void tap(const QString& skinId);
    Q_INVOKABLE bool isShort(const QString& skinId) const { return m_shortIds.contains(skinId); }

    // The card's badge: the first rule that applies.
    static Badge badgeFor(bool owned, bool wearing, bool shortOfCoins);
    // {kind, text, fill ("mid", "orange", "faint"), textColor ("white", "gold")}
    // for a card of the catalogue, as the view shows it.
    Q_INVOKABLE QVariantMap badge(const QString& skinId) const;

    static constexpr int shortNoticeMs = 1600;

signals:
    void wearingChanged();
    void shortIdsChanged();
    void earnRowsChanged();

private:
    friend struct ShopNotice;
    void clearShort(const QString& skinId, quint64 generation);

    QString m_wearing;
    QStringList m_shortIds;
    QHash<QString, quint64> m_generation;
    CompanionClock* m_clock;
    // The notices' waits, on m_clock; cancelled with the controller.
    std::shared_ptr<TaskScope> m_notices;
};

} // namespace ovik
