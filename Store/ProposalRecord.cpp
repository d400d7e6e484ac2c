/*
 * Holds the four attributes common to proposals and ties each to the index its model handed in.
 * Getters call access() before they touch the member; setters store first and then call
 * didWrite(), so whatever that notifies can find the new value.
 */
#include "Store/ProposalRecord.h"

namespace ovik {

// The uid, texts and date start out null, to be filled from the row.
ProposalRecord::ProposalRecord(const ModelInfo& info, Columns columns, Materialize)
    : StoredObject(info)
    , m_columns(columns)
{
}

ProposalRecord::ProposalRecord(const ModelInfo& info, Columns columns, const QString& sourceRaw)
    : StoredObject(info)
    , m_uid(QUuid::createUuid())
    , m_sourceRaw(sourceRaw)
    , m_stateRaw(QStringLiteral("proposed"))
    , m_createdAt(QDateTime::currentDateTimeUtc())
    , m_columns(columns)
{
}

QUuid ProposalRecord::uid() const
{
    access(m_columns.uid);
    return m_uid;
}

void ProposalRecord::setUid(const QUuid& value)
{
    // Not compared with the old value: setting the same uid again still counts as a write.
    m_uid = value;
    didWrite(m_columns.uid);
}

QString ProposalRecord::sourceRaw() const
{
    access(m_columns.sourceRaw);
    return m_sourceRaw;
}

void ProposalRecord::setSourceRaw(const QString& value)
{
    m_sourceRaw = value;
    didWrite(m_columns.sourceRaw);
}

QString ProposalRecord::stateRaw() const
{
    access(m_columns.stateRaw);
    return m_stateRaw;
}

void ProposalRecord::setStateRaw(const QString& value)
{
    m_stateRaw = value;
    didWrite(m_columns.stateRaw);
}

QDateTime ProposalRecord::createdAt() const
{
    access(m_columns.createdAt);
    return m_createdAt;
}

void ProposalRecord::setCreatedAt(const QDateTime& value)
{
    m_createdAt = value;
    didWrite(m_columns.createdAt);
}

} // namespace ovik
