#pragma once

#include "Core/RawEnum.h"
#include "Core/UserDefaults.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QJSEngine;
class QVariant;
class QQmlEngine;

namespace ovik {

// The companion's experience points and coins. Other areas award it an event
// when they finish a rewarded piece of work; the shop spends the coins on
// skins. The state is kept per account as compact JSON under the account's
// "companionProgress" setting and belongs to the account that was current
// when it was loaded: a change of account takes effect from the next launch,
// and a process that is still finishing work for the old account saves under
// the old account's key, never over the new one's.
class CompanionProgress : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(qint64 xp READ xp NOTIFY stateChanged)
    Q_PROPERTY(qint64 coins READ coins NOTIFY stateChanged)
    Q_PROPERTY(QStringList ownedSkinIds READ ownedSkinIds NOTIFY stateChanged)
    Q_PROPERTY(QVariantMap counts READ countsMap NOTIFY stateChanged)
    Q_PROPERTY(int level READ level NOTIFY stateChanged)
    Q_PROPERTY(int levelXp READ levelXp NOTIFY stateChanged)
    // The rewarded events in order, as {raw, label, xp, coins} maps (labels
    // in the current language).
    Q_PROPERTY(QVariantList events READ eventsList CONSTANT)

public:
    enum class Event { meetingSummarized, chatTurn, memoryLearned, dayReport, todoDone, insightWoven, noteSaved, browserTask };

    static constexpr const char* storageKey = "companionProgress";
    static constexpr int xpPerLevel = 120;

    struct State {
        qint64 xp = 0;
        qint64 coins = 0;
        QStringList ownedSkinIds{QStringLiteral("ember")};
        QMap<QString, qint64> counts;
        std::optional<QDateTime> lastAward;

        friend bool operator==(const State&, const State&) = default;

        // Exactly the keys xp, coins, ownedSkinIds, counts and, when
        // present, lastAward (seconds since 1 January 2001).
        QJsonObject toJson() const;
        QByteArray encode() const;
        // Absent unless the text is a JSON object with well-formed xp,
        // coins, ownedSkinIds and counts (lastAward may be missing).
        static std::optional<State> decode(const QByteArray& json);
        // Every field of the text that reads, defaults for the rest;
        // `complete` tells whether everything read.
        static State decodeReadable(const QByteArray& json, bool* complete);
    };

    // The one shared instance, made (and loaded) on first use; tests may put
    // another in its place (not owned; nullptr goes back).
    static CompanionProgress& shared();
    static void setSharedForTesting(CompanionProgress* progress);
    static CompanionProgress* create(QQmlEngine*, QJSEngine*);

    // Loads the state of the account that is current now.
    // Not default-constructible, so that QML takes the shared instance from
    // create() instead of making one of its own.
    explicit CompanionProgress(QObject* parent);
    ~CompanionProgress() override;

    const State& state() const { return m_state; }
    // The account the state belongs to.
    QString accountId() const { return m_accountId; }

    qint64 xp() const { return m_state.xp; }
    qint64 coins() const { return m_state.coins; }
    QStringList ownedSkinIds() const { return m_state.ownedSkinIds; }
    QVariantMap countsMap() const;
    int level() const { return levelFor(m_state.xp); }
    int levelXp() const { return levelXpFor(m_state.xp); }

    void award(Event event);
    // The award without its write: the state changes (and says so) now; the
    // next save writes it, and traces it once written.
    void awardUnsaved(Event event);
    // Writes the state together with `more`, a change of other settings of
    // the same file (`moreKeys`, as UserDefaults::update takes them), in one
    // write off the GUI thread; true when it was written. A save after it
    // waits for it, so that the file takes the writes in their order.
    QCoro::Task<bool> saveWith(QStringList moreKeys, std::function<void(UserDefaults::Values&)> more);
    qint64 count(Event event) const;
    // True when the skin is owned afterwards; false (nothing changed) when
    // the coins do not reach the price.
    bool buy(const QString& skinId, qint64 price);

    static qint64 price(const QString& skinId);
    static qint64 xpFor(Event event);
    static qint64 coinsFor(Event event);
    static QString label(Event event);
    static int levelFor(qint64 xp);
    static int levelXpFor(qint64 xp);

    // The same for the views, by raw value.
    Q_INVOKABLE bool owns(const QString& skinId) const;
    Q_INVOKABLE qint64 countOf(const QString& eventRaw) const;
    Q_INVOKABLE bool buySkin(const QString& skinId, qint64 price);
    Q_INVOKABLE static qint64 priceOf(const QString& skinId) { return price(skinId); }
    QVariantList eventsList() const;

signals:
    void stateChanged();

private:
    void load();
    void keepAside(UserDefaults defaults, const QString& key, const QVariant& stored);
    void save();
    // The state after the event, told to the observers.
    void apply(Event event);

    State m_state;
    QString m_accountId;
    // Awarded, not yet written.
    QList<Event> m_unsaved;
    // The write saveWith runs off the GUI thread.
    QFuture<bool> m_writing;
};

QString toRaw(CompanionProgress::Event event);
template <>
std::optional<CompanionProgress::Event> fromRaw<CompanionProgress::Event>(const QString& raw);
template <>
QList<CompanionProgress::Event> allCases<CompanionProgress::Event>();

} // namespace ovik
