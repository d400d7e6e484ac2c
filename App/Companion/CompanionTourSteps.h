#pragma once

#include "App/Shared/OvikLanguage.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <optional>

namespace ovik {

// One step of the guided tour of the home window: the sidebar section it is
// about (none for the greeting), its title and body, and on the last step the
// label of its button.
struct TourStep {
    std::optional<OvikSection> section;
    QString title;
    QString body;
    std::optional<QString> cta;

    friend bool operator==(const TourStep&, const TourStep&) = default;
    // {section (raw, or ""), title, body, cta (or "")} for the views.
    QVariantMap toVariant() const;
};

// What the tour says of recordings when a recording made now gets no
// summary on this computer: the bodies of the library step and of the last
// step. Empty keeps the tour's own, which promise a transcript and notes.
struct TourRecordingTexts {
    QString libraryBody;
    QString firstRecordingBody;
};

// The tour's seven steps in the companion's voice, with its name in the first
// title. The texts are those of the language current when the list is built.
QList<TourStep> companionTourSteps(const QString& name, const TourRecordingTexts& recording = {});

} // namespace ovik
