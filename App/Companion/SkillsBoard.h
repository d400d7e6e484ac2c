#pragma once

#include "App/Companion/CompanionProgress.h"

#include <QColor>
#include <QHash>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace ovik {

class ConnectorHub;

// The skills board: a fixed catalogue of ten skills, each awake once what it
// needs is there (an Anthropic credential, an OpenAI key, screen capture
// together with the day log, or a connected account of a connector) and
// rated by how often its rewarded event happened.
class SkillsBoard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The catalogue in the current language, each skill as {id, name, blurb,
    // symbol, tint, awake, uses, stars, usesText, statusLine, canTry,
    // tryPrompt}; worked out afresh on every change.
    Q_PROPERTY(QVariantList skills READ skills NOTIFY changed)

public:
    enum class Requirement { connector, none, anthropic, openAI, screenRecording };

    struct Skill {
        QString id;
        QString name;
        QString blurb;
        QString symbol;
        QColor tint;
        std::optional<CompanionProgress::Event> event;
        Requirement requirement = Requirement::none;
        QString connectorSlug;  // for a connector requirement
        std::optional<QString> tryPrompt;
    };

    explicit SkillsBoard(QObject* parent = nullptr);
    ~SkillsBoard() override;

    // The catalogue, with the texts of the current language.
    static QList<Skill> catalog();

    bool isAwake(const Skill& skill) const;
    QVariantList skills() const;

    // 0 for no uses, else floor(log2(uses + 1)) + 1, at most 5.
    static int stars(qint64 uses);
    static QString statusLine(const Skill& skill, bool awake);
    static QString lockedCaption(const Skill& skill);
    // "GOOGLECALENDAR" → "Googlecalendar": each word's first letter upper
    // case, the rest lower case.
    static QString capitalized(const QString& slug);

    // Where screen-capture permission and the connected accounts come from
    // (the program's own by default: an X display that answers, and the
    // board's own connector hub; tests replace them).
    void setScreenCapturePreflight(std::function<bool()> preflight) { m_preflight = std::move(preflight); }
    void setConnectedAccounts(std::function<QHash<QString, QString>()> accounts);

    // The board's own connector hub, made with it.
    ConnectorHub& hub() const { return *m_hub; }

    // Each time the board comes on screen: tests keys and permissions anew
    // and asks the connector service for the connected accounts again (the
    // connector skills follow when they arrive; a failure leaves them as
    // they were).
    Q_INVOKABLE void refresh();

signals:
    void changed();

private:
    ConnectorHub* m_hub;
    std::function<bool()> m_preflight;
    std::function<QHash<QString, QString>()> m_accounts;
};

} // namespace ovik
