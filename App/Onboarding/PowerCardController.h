#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace ovik {

struct KeyVerdict;
struct TranscriptionPlan;

// The companion's four abilities woken in the first-run story, in order.
enum class CompanionPower { brain, ears, eyes, wiki };

QString toRaw(CompanionPower power);
std::optional<CompanionPower> companionPowerFromRaw(const QString& raw);
QString powerTitle(CompanionPower power);
QString powerDetail(CompanionPower power);
QString powerSymbol(CompanionPower power);

struct PowerCardState;

// One power card: whether its ability's need is met (a credential, a
// microphone to record, an X display to see), the inputs it collects and the
// button that meets the need. Each change into "awake" is reported once
// through `unlocked`. The card's state lives in an object shared with the
// waits it starts (the microphone answer, the screen watch), which run on
// after the card has gone and then change only that state.
class PowerCardController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // "brain", "ears", "eyes" or "wiki".
    Q_PROPERTY(QString power READ power WRITE setPower NOTIFY powerChanged)
    Q_PROPERTY(QString title READ title NOTIFY powerChanged)
    // What the ability does; for the ears, with the transcription
    // language and the keys as they stand.
    Q_PROPERTY(QString detail READ detail NOTIFY changed)
    Q_PROPERTY(QString symbol READ symbol NOTIFY powerChanged)
    // "locked", "waking", "awake" or "needsSettings".
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString anthropicKey READ anthropicKey WRITE setAnthropicKey NOTIFY changed)
    Q_PROPERTY(QString openAIKey READ openAIKey WRITE setOpenAIKey NOTIFY changed)
    // The brain card's field shows while it sleeps without a credential a
    // request would carry (one the key rule refuses does not count).
    Q_PROPERTY(bool hasCredential READ hasCredential NOTIFY changed)
    // The ears card's field shows while no OpenAI key a request would carry
    // is kept.
    Q_PROPERTY(bool hasOpenAIKey READ hasOpenAIKey NOTIFY changed)
    // The ears card's line about the OpenAI key: what a recording becomes
    // with the transcription language, the engine and the key as they
    // stand, and what the key would add (empty when nothing is missing).
    Q_PROPERTY(QString earsHint READ earsHint NOTIFY changed)
    // The badge of an awake card: "AWAKE", or for the ears what a recording
    // made now keeps when that is less than its notes ("AUDIO ONLY" …).
    Q_PROPERTY(QString awakeLabel READ awakeLabel NOTIFY changed)
    // The awake card does all its line says it can: its badge shows the
    // check mark (the ears without a transcript or notes show their own
    // symbol).
    Q_PROPERTY(bool fullyAwake READ fullyAwake NOTIFY changed)
    // The orange line of a card that needs the user (empty otherwise).
    Q_PROPERTY(QString message READ message NOTIFY changed)
    // The line under a key field that was given the other service's key
    // (an OpenAI key for the brain, an Anthropic key for the ears), which
    // was not kept; empty otherwise, and again once the field is edited.
    Q_PROPERTY(QString keyRefusal READ keyRefusal NOTIFY changed)

public:
    static constexpr const char* anthropicKeyPrefix = "sk-ant";
    static constexpr const char* openAIKeyPrefix = "sk-";
    static constexpr int eyesChecks = 90;
    static constexpr int eyesCheckMs = 1000;

    // What a card asks outside itself; tests replace any of them.
    struct Hooks {
        std::function<bool()> microphoneGranted;
        std::function<bool()> screenGranted;
        // Hands a refused permission ("microphone", "screenRecording") to
        // the permission coach.
        std::function<void(const QString&)> guide;
        // Runs `step` once after `ms` milliseconds unless `context` is gone.
        std::function<void(int ms, QObject* context, std::function<void()> step)> after;
    };
    // Every card made from now on uses these (empty members: the program's).
    static void setHooksForTesting(Hooks hooks);

    explicit PowerCardController(QObject* parent = nullptr);
    ~PowerCardController() override;

    QString power() const;
    void setPower(const QString& raw);
    QString title() const;
    QString detail() const;
    QString symbol() const;
    QString status() const;
    QString anthropicKey() const;
    void setAnthropicKey(const QString& text);
    QString openAIKey() const;
    void setOpenAIKey(const QString& text);
    bool hasCredential() const;
    bool hasOpenAIKey() const;
    QString earsHint() const;
    QString awakeLabel() const;
    bool fullyAwake() const;
    QString message() const;
    QString keyRefusal() const;

    // When the card comes on screen: wakes it when its need is met.
    Q_INVOKABLE void refresh();
    // The card's button.
    Q_INVOKABLE void wake();
    // The OpenAI field's Return. Whether the field's text was fit to keep
    // (an empty field is; an Anthropic key, an invite code or a key with a
    // blank inside is not, and is left in it).
    Q_INVOKABLE bool storeOpenAIKey();
    // The card's field is left (by Tab, a click, the scene going on): what
    // was typed is kept as the card's own press keeps it (the OpenAI key
    // stored; the brain woken with its key or invite code). Whether nothing
    // typed is left unkept; otherwise the field says why.
    Q_INVOKABLE bool keepTypedKey();

signals:
    void powerChanged();
    void changed();
    // Once for each change into "awake".
    void unlocked();

private:
    // Whether `verdict` takes the key; else the field says why, and false.
    bool takes(const KeyVerdict& verdict);
    // What a recording made now becomes, with the keys as the cards count
    // them (ones a request would carry).
    TranscriptionPlan earsPlan() const;

    std::shared_ptr<PowerCardState> d;
};

} // namespace ovik
