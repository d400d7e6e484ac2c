#pragma once

#include "App/Companion/CompanionTourSteps.h"
#include "App/Shared/OvikLanguage.h"

#include <QList>
#include <QObject>
#include <QRectF>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace ovik {

// The guided tour of the home window: the running script, which step is
// current, and the callbacks that join the home window (where a section's
// row lies, which section to show, what the last step's button does) and
// the floating orb (how the orb moves beside a row and back to rest). One
// shared instance; GUI thread only.
class TourDirector : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isActive READ isActive NOTIFY isActiveChanged)
    Q_PROPERTY(int index READ index NOTIFY indexChanged)
    Q_PROPERTY(int stepCount READ stepCount NOTIFY stepsChanged)
    // {section, title, body, cta} of the current step; empty when none.
    Q_PROPERTY(QVariantMap currentStep READ currentStepForView NOTIFY currentStepChanged)

public:
    // Each move waits this long, so that the window has laid out the section.
    static constexpr double moveDelaySeconds = 0.12;
    static constexpr const char* doneKey = "companionTourDone";

    using AnchorFor = std::function<std::optional<QRectF>(std::optional<OvikSection>)>;
    using OnFocus = std::function<void(std::optional<OvikSection>)>;
    using OnMove = std::function<void(std::optional<QRectF>)>;

    // Not default-constructible, so that QML takes the shared instance
    // through create().
    explicit TourDirector(QObject* parent);
    ~TourDirector() override;

    static TourDirector& shared();
    static TourDirector* create(QQmlEngine*, QJSEngine*);
    // Replaces the shared director (tests); nullptr goes back to the lazy one.
    static void setSharedForTesting(TourDirector* director);

    bool isActive() const { return m_active; }
    int index() const { return m_index; }
    const QList<TourStep>& steps() const { return m_steps; }
    int stepCount() const { return int(m_steps.size()); }
    std::optional<TourStep> currentStep() const;
    QVariantMap currentStepForView() const;

    // Installed by the orb's controller: a move beside a screen rectangle (Qt
    // coordinates; none: the middle of the screen) and the way back to rest.
    void setOnMove(OnMove onMove) { m_onMove = std::move(onMove); }
    void setOnEnd(std::function<void()> onEnd) { m_onEnd = std::move(onEnd); }

    // Starts (or restarts) the tour at its first step.
    void start(QList<TourStep> steps, AnchorFor anchorFor, OnFocus onFocus, std::function<void()> onRecord);
    // Shows the current step: the focus at once, the orb's move after the
    // delay. A move whose tour has moved on (another step, a finish, a new
    // start) by the end of the delay is dropped.
    Q_INVOKABLE void presentCurrent();
    Q_INVOKABLE void advance();
    Q_INVOKABLE void finish();
    // The last step's button: the tour ends, then the call to action runs.
    Q_INVOKABLE void callToAction();

signals:
    void isActiveChanged();
    void indexChanged();
    void stepsChanged();
    void currentStepChanged();

private:
    void setIndex(int index);
    void setActive(bool active);

    bool m_active = false;
    int m_index = 0;
    // Counts starts, so that a delayed move knows its own tour.
    quint64 m_run = 0;
    QList<TourStep> m_steps;
    AnchorFor m_anchorFor;
    OnFocus m_onFocus;
    std::function<void()> m_onRecord;
    OnMove m_onMove;
    std::function<void()> m_onEnd;
};

} // namespace ovik
