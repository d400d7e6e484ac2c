#include "Store/ActionProposal.h"

#include "Store/detail/Columns.h"
#include <QJsonDocument>
#include <QJsonValue>
#include <cmath>

namespace ovik {

namespace {
using Attr = ActionProposal::Attr;
constexpr ProposalRecord::Columns proposalColumns{Attr::uid, Attr::sourceRaw, Attr::stateRaw, Attr::createdAt};
} // namespace

const ModelInfo& ActionProposal::staticModelInfo()
{
    static const ModelInfo info = [] {
        ModelInfo m;
        m.index = modelIndex;
        m.name = "ActionProposal";
        m.properties = {
            detail::property<&ActionProposal::m_uid>("uid"),
            detail::property<&ActionProposal::m_kindRaw>("kindRaw", "'calendar'"),
            detail::property<&ActionProposal::m_sourceRaw>("sourceRaw", "'gmail'"),
            detail::property<&ActionProposal::m_sender>("sender", "''"),
            detail::property<&ActionProposal::m_subject>("subject", "''"),
            detail::property<&ActionProposal::m_summary>("summary", "''"),
            detail::property<&ActionProposal::m_question>("question", "''"),
            detail::property<&ActionProposal::m_payloadJSON>("payloadJSON", "'{}'"),
            detail::property<&ActionProposal::m_stateRaw>("stateRaw", kProposedSql),
            detail::property<&ActionProposal::m_createdAt>("createdAt", kNowSql),
            detail::property<&ActionProposal::m_resolvedAt>("resolvedAt"),
            detail::property<&ActionProposal::m_note>("note"),
        };
        m.materialize = []() -> StoredObject* { return new ActionProposal(Materialize{}); };
        return m;
    }();
    return info;
}

ActionProposal::ActionProposal(Materialize)
    : ProposalRecord(staticModelInfo(), proposalColumns, Materialize{})
{
}

ActionProposal::ActionProposal(const QString& kindRaw, const QString& sourceRaw, const QString& sender,
                               const QString& subject, const QString& summary, const QString& question,
                               const QString& payloadJSON)
    : ProposalRecord(staticModelInfo(), proposalColumns, sourceRaw)
{
    m_kindRaw = kindRaw;
    m_sender = sender;
    m_subject = subject;
    m_summary = summary;
    m_question = question;
    m_payloadJSON = payloadJSON;
}

QString ActionProposal::kindRaw() const
{
    access(Attr::kindRaw);
    return m_kindRaw;
}

void ActionProposal::setKindRaw(const QString& value)
{
    m_kindRaw = value;
    didWrite(Attr::kindRaw);
}

QString ActionProposal::sender() const
{
    access(Attr::sender);
    return m_sender;
}

void ActionProposal::setSender(const QString& value)
{
    m_sender = value;
    didWrite(Attr::sender);
}

QString ActionProposal::subject() const
{
    access(Attr::subject);
    return m_subject;
}

void ActionProposal::setSubject(const QString& value)
{
    m_subject = value;
    didWrite(Attr::subject);
}

QString ActionProposal::summary() const
{
    access(Attr::summary);
    return m_summary;
}

void ActionProposal::setSummary(const QString& value)
{
    m_summary = value;
    didWrite(Attr::summary);
}

QString ActionProposal::question() const
{
    access(Attr::question);
    return m_question;
}

void ActionProposal::setQuestion(const QString& value)
{
    m_question = value;
    didWrite(Attr::question);
}

QString ActionProposal::payloadJSON() const
{
    access(Attr::payloadJSON);
    return m_payloadJSON;
}

void ActionProposal::setPayloadJSON(const QString& value)
{
    m_payloadJSON = value;
    didWrite(Attr::payloadJSON);
}

std::optional<QDateTime> ActionProposal::resolvedAt() const
{
    access(Attr::resolvedAt);
    return m_resolvedAt;
}

void ActionProposal::setResolvedAt(const std::optional<QDateTime>& value)
{
    m_resolvedAt = value;
    didWrite(Attr::resolvedAt);
}

std::optional<QString> ActionProposal::note() const
{
    access(Attr::note);
    return m_note;
}

void ActionProposal::setNote(const std::optional<QString>& value)
{
    m_note = value;
    didWrite(Attr::note);
}

QVariant ActionProposal::resolvedAtVariant() const
{
    return detail::toVariant(resolvedAt());
}

QVariant ActionProposal::noteVariant() const
{
    return detail::toVariant(note());
}

void ActionProposal::emitPropertyChanged(int property)
{
    switch (property) {
    case Attr::uid:
        emit uidChanged();
        break;
    case Attr::kindRaw:
        emit kindRawChanged();
        break;
    case Attr::sourceRaw:
        emit sourceRawChanged();
        break;
    case Attr::sender:
        emit senderChanged();
        break;
    case Attr::subject:
        emit subjectChanged();
        break;
    case Attr::summary:
        emit summaryChanged();
        break;
    case Attr::question:
        emit questionChanged();
        break;
    case Attr::payloadJSON:
        emit payloadJSONChanged();
        break;
    case Attr::stateRaw:
        emit stateRawChanged();
        break;
    case Attr::createdAt:
        emit createdAtChanged();
        break;
    case Attr::resolvedAt:
        emit resolvedAtChanged();
        break;
    case Attr::note:
        emit noteChanged();
        break;
    default:
        break;
    }
}

QJsonObject ActionProposal::payload() const
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payloadJSON().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    return document.object();
}

std::optional<qint64> ActionProposal::payloadInteger(const QString& member) const
{
    const QJsonValue value = payload().value(member);
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 9.0e15)
        return std::nullopt;
    return qint64(number);
}

} // namespace ovik
