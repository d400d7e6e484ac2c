#pragma once

#include "App/Look/Motion.h"

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace ovik {

class CompanionClock;
class CompanionRandom;
class TaskScope;

// The wardrobe's state: the worn skin as the screen knows it, and the dice.
// A roll advances the stage face fourteen times (sleeping 70 ms after each
// of the first nine, then 94, 127, 172, 232 and 313 ms) and then wears a
// random skin the user owns other than the worn one; a second press cancels
// the running roll and starts over. A roll goes on to its end when the
// screen closes.
class WardrobeController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString wearing READ wearing NOTIFY wearingChanged)
    Q_PROPERTY(bool rolling READ rolling NOTIFY rollingChanged)
    Q_PROPERTY(int rollFace READ rollFace NOTIFY rollFaceChanged)
    // The skin the stage shows while rolling (every skin comes up in turn).
    Q_PROPERTY(QVariantMap rollSkin READ rollSkin NOTIFY rollFaceChanged)

public:
    explicit WardrobeController(QObject* parent = nullptr);
    ~WardrobeController() override;

    void setClock(CompanionClock& clock) { m_clock = &clock; }
    void setRandom(CompanionRandom& random) { m_random = &random; }

    QString wearing() const { return m_wearing; }
    bool rolling() const { return m_rolling; }
    int rollFace() const { return m_rollFace; }
    QVariantMap rollSkin() const;

    // A card's tap: wears the skin when it is owned; nothing otherwise.
    Q_INVOKABLE void wear(const QString& skinId);
    // The dice.
    Q_INVOKABLE void roll();

    // How each change animates (for the view): the stage's advance, the end
    // of a roll, wearing from a card.
    static Motion advanceMotion() { return Motion::spring(0.14, 1.0); }
    static Motion settleMotion() { return Motion::spring(0.4, 0.45); }
    static Motion wearMotion() { return Motion::spring(0.35, 0.6); }

signals:
    void wearingChanged();
    void rollingChanged();
    void rollFaceChanged();

private:
    friend struct WardrobeRoll;
    void advance();
    void finishRoll(const QString& worn);

    QString m_wearing;
    bool m_rolling = false;
    int m_rollFace = 0;
    std::shared_ptr<TaskScope> m_roll;
    CompanionClock* m_clock;
    CompanionRandom* m_random;
};

} // namespace ovik
