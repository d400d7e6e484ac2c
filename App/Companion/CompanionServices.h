#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace ovik {

// The companion's texts for other areas' views: the guided tour's steps and
// the hatched companion's name.
class CompanionServices : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Companion)
    QML_SINGLETON

public:
    using QObject::QObject;

    // companionTourSteps(name), as {section, title, body, cta} maps.
    Q_INVOKABLE static QVariantList tourSteps(const QString& name);
    // The hatched companion's name, "OVIK" when none is stored.
    Q_INVOKABLE static QString name();
};

} // namespace ovik
