/*
 * Describes the reply proposal to the store and carries its reads, writes and change signals. The
 * model description lists the columns in the order of the Attr indexes, and the same indexes are
 * passed to access before a read, to didWrite after a write, and to emitPropertyChanged to pick
 * the signal. The uid, source, state and creation time live in the ProposalRecord base, which is
 * told their indexes at construction. A new attribute therefore needs its place in the enum, the
 * property list and the signal switch alike.
 */
#include "Store/ReplyProposal.h"

#include "Store/detail/Columns.h"

namespace ovik {

namespace {
using Attr = ReplyProposal::Attr;
// The shared attributes do not sit side by side in this model (0, 1, 8 and 9), so the base class
// gets their positions from here instead of assuming them.
constexpr ProposalRecord::Columns proposalColumns{Attr::uid, Attr::sourceRaw, Attr::stateRaw, Attr::createdAt};
} // namespace

const ModelInfo& ReplyProposal::staticModelInfo()
{
    // Built by the lambda on the first call and shared from then on; C++ runs the initialisation
    // of a local static once, even when several threads call at the same time.
    static const ModelInfo info = [] {
        ModelInfo m;
        m.index = modelIndex;
        m.name = "ReplyProposal";
        // The order must follow Attr, since an entry's position is its index: "draft" is the
        // seventh entry and Attr::draft is 6. The second argument is SQL text, so a text default
        // carries its own single quotes; `subject` and `sentAt` name no default, matching their
        // optional members.
        m.properties = {
            detail::property<&ReplyProposal::m_uid>("uid"),
            detail::property<&ReplyProposal::m_sourceRaw>("sourceRaw", "'slack'"),
            detail::property<&ReplyProposal::m_channel>("channel", "''"),
            detail::property<&ReplyProposal::m_threadTs>("threadTs", "''"),
            detail::property<&ReplyProposal::m_author>("author", "''"),
            detail::property<&ReplyProposal::m_original>("original", "''"),
            detail::property<&ReplyProposal::m_draft>("draft", "''"),
            detail::property<&ReplyProposal::m_subject>("subject"),
            detail::property<&ReplyProposal::m_stateRaw>("stateRaw", kProposedSql),
            detail::property<&ReplyProposal::m_createdAt>("createdAt", kNowSql),
            detail::property<&ReplyProposal::m_sentAt>("sentAt"),
        };
        m.materialize = []() -> StoredObject* { return new ReplyProposal(Materialize{}); };
        return m;
    }();
    return info;
}

ReplyProposal::ReplyProposal(Materialize)
    : ProposalRecord(staticModelInfo(), proposalColumns, Materialize{})
{
}

ReplyProposal::ReplyProposal(const QString& sourceRaw, const QString& channel, const QString& threadTs,
                             const QString& author, const QString& original, const QString& draft)
    : ProposalRecord(staticModelInfo(), proposalColumns, sourceRaw)
{
    // The members are set directly, not through the setters, so this body makes no didWrite call
    // for them. `subject` and `sentAt` keep their empty initial state.
    m_channel = channel;
    m_threadTs = threadTs;
    m_author = author;
    m_original = original;
    m_draft = draft;
}

QString ReplyProposal::channel() const
{
    access(Attr::channel);
    return m_channel;
}

void ReplyProposal::setChannel(const QString& value)
{
    m_channel = value;
    // Called after the assignment, so whatever reacts to the write already reads the new value.
    // There is no comparison with the old one: writing an equal text reports a write too.
    didWrite(Attr::channel);
}

QString ReplyProposal::threadTs() const
{
    access(Attr::threadTs);
    return m_threadTs;
}

void ReplyProposal::setThreadTs(const QString& value)
{
    m_threadTs = value;
    didWrite(Attr::threadTs);
}

QString ReplyProposal::author() const
{
    access(Attr::author);
    return m_author;
}

void ReplyProposal::setAuthor(const QString& value)
{
    m_author = value;
    didWrite(Attr::author);
}

QString ReplyProposal::original() const
{
    access(Attr::original);
    return m_original;
}

void ReplyProposal::setOriginal(const QString& value)
{
    m_original = value;
    didWrite(Attr::original);
}

QString ReplyProposal::draft() const
{
    access(Attr::draft);
    return m_draft;
}

void ReplyProposal::setDraft(const QString& value)
{
    m_draft = value;
    didWrite(Attr::draft);
}

std::optional<QString> ReplyProposal::subject() const
{
    access(Attr::subject);
    return m_subject;
}

void ReplyProposal::setSubject(const std::optional<QString>& value)
{
    m_subject = value;
    didWrite(Attr::subject);
}

std::optional<QDateTime> ReplyProposal::sentAt() const
{
    access(Attr::sentAt);
    return m_sentAt;
}

void ReplyProposal::setSentAt(const std::optional<QDateTime>& value)
{
    m_sentAt = value;
    didWrite(Attr::sentAt);
}

QVariant ReplyProposal::subjectVariant() const
{
    // Goes through the getter, not the member, so a read by a view also passes through access.
    return detail::toVariant(subject());
}

QVariant ReplyProposal::sentAtVariant() const
{
    return detail::toVariant(sentAt());
}

void ReplyProposal::emitPropertyChanged(int property)
{
    // Covers the base class's attributes too, because their signals are declared in this class.
    // Index 6, for example, emits draftChanged; an index outside Attr emits nothing.
    switch (property) {
    case Attr::uid:
        emit uidChanged();
        break;
    case Attr::sourceRaw:
        emit sourceRawChanged();
        break;
    case Attr::channel:
        emit channelChanged();
        break;
    case Attr::threadTs:
        emit threadTsChanged();
        break;
    case Attr::author:
        emit authorChanged();
        break;
    case Attr::original:
        emit originalChanged();
        break;
    case Attr::draft:
        emit draftChanged();
        break;
    case Attr::subject:
        emit subjectChanged();
        break;
    case Attr::stateRaw:
        emit stateRawChanged();
        break;
    case Attr::createdAt:
        emit createdAtChanged();
        break;
    case Attr::sentAt:
        emit sentAtChanged();
        break;
    default:
        break;
    }
}

} // namespace ovik
