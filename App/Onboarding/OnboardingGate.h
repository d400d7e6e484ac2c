#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace ovik {

class ModelContext;

// Whether the current account still goes through the first-run story: not
// when its "macOnboarded" is true; otherwise not when its store holds any
// recording (which then also marks it onboarded); the story when the store
// holds none or cannot be counted.
bool onboardingGateShowsStory(ModelContext* context);

// The decision for the gate view, made once per gate over the program's
// main context.
class OnboardingGateController : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit OnboardingGateController(QObject* parent = nullptr);
    Q_INVOKABLE bool decide() const;
};

} // namespace ovik
