#pragma once

#include "App/Companion/CompanionGenesis.h"

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace ovik {

struct OvikSkin;

// The first-run story's saved progress: the scene, the answers given so far,
// the salt and re-rolls, the two names and the experience. Stored as compact
// JSON under the account's "hatchProgress".
struct HatchProgress {
    QString scene;
    std::optional<CompanionGenesis::Pace> pace;
    std::optional<CompanionGenesis::Tone> tone;
    std::optional<CompanionGenesis::Focus> focus;
    qint64 salt = 0;
    qint64 rerollsLeft = 3;
    QString companionName;
    QString ownerName;
    qint64 xp = 0;

    QByteArray toJson() const;
    // Absent when a required key is missing, a value has the wrong type or
    // an answer is not one of its enumeration's values; unknown keys are
    // ignored.
    static std::optional<HatchProgress> fromJson(const QByteArray& json);
};

// The state and steps of the hatching story: a parcel arrives, three
// questions, the hatch and its reveal with up to three re-rolls, naming,
// powers, quick connect and done. The progress is saved after every step and
// restored when the story is shown again; finishing hands the companion to
// the rest of the program. GUI thread only; its waits go through `after`,
// which tests replace with a clock of their own.
class HatchOnboardingController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString scene READ scene NOTIFY sceneChanged)
    Q_PROPERTY(int question READ question NOTIFY questionChanged)
    Q_PROPERTY(QString pace READ paceRaw NOTIFY answersChanged)
    Q_PROPERTY(QString tone READ toneRaw NOTIFY answersChanged)
    Q_PROPERTY(QString focus READ focusRaw NOTIFY answersChanged)
    Q_PROPERTY(int salt READ salt NOTIFY specChanged)
    Q_PROPERTY(int rerollsLeft READ rerollsLeft NOTIFY specChanged)
    Q_PROPERTY(bool hasSpec READ hasSpec NOTIFY specChanged)
    Q_PROPERTY(QString rarity READ rarityRaw NOTIFY specChanged)
    Q_PROPERTY(QString archetype READ archetype NOTIFY specChanged)
    Q_PROPERTY(QStringList traits READ traits NOTIFY specChanged)
    Q_PROPERTY(QStringList nameCandidates READ nameCandidates NOTIFY specChanged)
    Q_PROPERTY(QString skinId READ skinId NOTIFY specChanged)
    Q_PROPERTY(QString skinLine READ skinLine NOTIFY specChanged)
    Q_PROPERTY(QColor tint READ tint NOTIFY tintChanged)
    Q_PROPERTY(QColor skinMid READ skinMid NOTIFY specChanged)
    // The hatched skin as the face takes it ({id, hi, mid, lo, fin …}).
    Q_PROPERTY(QVariantMap skin READ skinMap NOTIFY specChanged)
    Q_PROPERTY(QColor rarityTint READ rarityTint NOTIFY specChanged)
    Q_PROPERTY(QString hatchPhase READ hatchPhase NOTIFY hatchPhaseChanged)
    Q_PROPERTY(QString companionName READ companionName WRITE setCompanionName NOTIFY companionNameChanged)
    Q_PROPERTY(QString ownerName READ ownerName WRITE setOwnerName NOTIFY ownerNameChanged)
    Q_PROPERTY(int xp READ xp NOTIFY xpChanged)
    Q_PROPERTY(bool confetti READ confetti NOTIFY confettiChanged)
    // When the burst started, in ms since the epoch (0 without one).
    Q_PROPERTY(double confettiStartMs READ confettiStartMs NOTIFY confettiChanged)
    Q_PROPERTY(bool restored READ restored NOTIFY restoredChanged)
    Q_PROPERTY(bool canNameIt READ canNameIt NOTIFY companionNameChanged)
    Q_PROPERTY(QString greeting READ greeting NOTIFY greetingChanged)

public:
    static constexpr const char* progressKey = "hatchProgress";
    static constexpr const char* onboardedKey = "macOnboarded";
    static constexpr int interviewAdvanceMs = 380;

    // Runs `step` once after `ms` milliseconds on the GUI thread, unless
    // `context` is gone by then.
    using After = std::function<void(int ms, QObject* context, std::function<void()> step)>;

    explicit HatchOnboardingController(QObject* parent = nullptr);
    ~HatchOnboardingController() override;

    void setAfter(After after);

    QString scene() const { return m_scene; }
    int question() const { return m_question; }
    std::optional<CompanionGenesis::Pace> pace() const { return m_pace; }
    std::optional<CompanionGenesis::Tone> tone() const { return m_tone; }
    std::optional<CompanionGenesis::Focus> focus() const { return m_focus; }
    QString paceRaw() const;
    QString toneRaw() const;
    QString focusRaw() const;
    int salt() const { return int(m_salt); }
    int rerollsLeft() const { return int(m_rerollsLeft); }
    bool hasSpec() const { return m_spec.has_value(); }
    const std::optional<CompanionGenesis::Spec>& spec() const { return m_spec; }
    QString rarityRaw() const;
    QString archetype() const { return m_spec ? m_spec->archetype : QString(); }
    QStringList traits() const { return m_spec ? m_spec->traits : QStringList(); }
    QStringList nameCandidates() const { return m_spec ? m_spec->nameCandidates : QStringList(); }
    QString skinId() const;
    // The skin's name and flavour joined by " · ".
    QString skinLine() const;
    // Orange before the hatch, the skin's middle colour from then on.
    QColor tint() const;
    QColor skinMid() const;
    QVariantMap skinMap() const;
    QColor rarityTint() const;
    QString hatchPhase() const { return m_hatchPhase; }
    QString companionName() const { return m_companionName; }
    void setCompanionName(const QString& name);
    QString ownerName() const { return m_ownerName; }
    void setOwnerName(const QString& name);
    int xp() const { return int(m_xp); }
    bool confetti() const { return m_confettiStart.has_value(); }
    std::optional<QDateTime> confettiStart() const { return m_confettiStart; }
    double confettiStartMs() const { return m_confettiStart ? double(m_confettiStart->toMSecsSinceEpoch()) : 0; }
    bool restored() const { return m_restored; }

    // Unanswered questions count as steady, warm and meetings.
    CompanionGenesis::Profile profile() const;
    // The companion name without spaces and tabs around it.
    static QString blankTrimmed(const QString& text);
    bool canNameIt() const { return !blankTrimmed(m_companionName).isEmpty(); }
    // The companion's first words for the trimmed name and the owner's name,
    // empty while the trimmed name is.
    QString greeting() const;
    // The first quest for the profile's focus: {symbol, text}.
    Q_INVOKABLE QVariantMap firstQuest() const;
    // What the meeting quest says in place of its own words when a recording
    // made now gets no summary; empty keeps them. The program asks the
    // transcription plan; nullptr restores that.
    static void setMeetingQuestSourceForTesting(std::function<QString()> source);

    // Restores the saved progress; runs each time the story is shown.
    Q_INVOKABLE void restoreProgress();
    // Saves the progress (not before restoring, not in `done`).
    Q_INVOKABLE void saveProgress();

    // Arrival: "Open the box".
    Q_INVOKABLE void openBox();
    // Interview: the answer to the question on show, by raw value; the next
    // question (or the hatch) follows 0.38 s later.
    Q_INVOKABLE void answer(const QString& raw);
    void startHatch(bool reroll);
    // Reveal.
    Q_INVOKABLE void reroll();
    Q_INVOKABLE void chooseThisOne();
    // Naming: "Name it" (only with a name that is not blank).
    Q_INVOKABLE void nameIt();
    // Powers: a card woke; the bottom button.
    Q_INVOKABLE void powerUnlocked();
    Q_INVOKABLE void leavePowers();
    // Connect: the quick connect's hand-over.
    Q_INVOKABLE void connectDone();
    // The skip button, in every scene but done.
    Q_INVOKABLE void skip();
    // Done: stores the companion and the flags, then `finished`.
    Q_INVOKABLE void finish();

    // The accounts the arrival's menu offers: every account but the current
    // one, as {id, name}.
    Q_INVOKABLE QVariantList otherAccounts() const;
    // Switches to the account and restarts the program; when the restart
    // fails, the current account is switched back.
    Q_INVOKABLE void switchAccount(const QString& accountId);

signals:
    void sceneChanged();
    void questionChanged();
    void answersChanged();
    void specChanged();
    void tintChanged();
    void hatchPhaseChanged();
    void companionNameChanged();
    void ownerNameChanged();
    void xpChanged();
    void confettiChanged();
    void restoredChanged();
    void greetingChanged();
    void finished();

private:
    void setScene(const QString& scene);
    void setQuestion(int question);
    void setHatchPhase(const QString& phase);
    void setConfetti(std::optional<QDateTime> start);
    void setSpec(std::optional<CompanionGenesis::Spec> spec);
    void setXp(qint64 xp);
    void advanceInterview(int asked);
    void hatchStep(int step, double factor, quint64 generation);
    OvikSkin skin() const;

    After m_after;
    QString m_scene = QStringLiteral("arrival");
    int m_question = 0;
    std::optional<CompanionGenesis::Pace> m_pace;
    std::optional<CompanionGenesis::Tone> m_tone;
    std::optional<CompanionGenesis::Focus> m_focus;
    qint64 m_salt = 0;
    qint64 m_rerollsLeft = 3;
    std::optional<CompanionGenesis::Spec> m_spec;
    QString m_hatchPhase = QStringLiteral("compress");
    QString m_companionName;
    QString m_ownerName;
    qint64 m_xp = 0;
    std::optional<QDateTime> m_confettiStart;
    bool m_restored = false;
    // Each hatch sequence runs while its generation is the current one.
    quint64 m_hatchGeneration = 0;
};

} // namespace ovik
