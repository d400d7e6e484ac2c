#pragma once

#include "Store/StoredObject.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

namespace ovik {

// What every proposal waiting for the user's approval stores, whatever it
// proposes: its uid, where it came from (`sourceRaw`), its state
// (`stateRaw`, "proposed" when new) and when it was made. Each model names
// these four in its own schema and signals; their attribute indexes are
// handed in here.
class ProposalRecord : public StoredObject {
public:
    // The four attributes' indexes in the model's schema.
    struct Columns {
        int uid;
        int sourceRaw;
        int stateRaw;
        int createdAt;
    };

    QUuid uid() const;
    void setUid(const QUuid& value);
    QString sourceRaw() const;
    void setSourceRaw(const QString& value);
    QString stateRaw() const;
    void setStateRaw(const QString& value);
    QDateTime createdAt() const;
    void setCreatedAt(const QDateTime& value);

protected:
    // The stored defaults of `stateRaw` and `createdAt` (now, in
    // milliseconds since the epoch).
    static constexpr const char* kProposedSql = "'proposed'";
    static constexpr const char* kNowSql = "(CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER))";

    // A row being loaded: the values come from the row.
    ProposalRecord(const ModelInfo& info, Columns columns, Materialize);
    // A new proposal from `sourceRaw`: fresh uid, state "proposed", created
    // now.
    ProposalRecord(const ModelInfo& info, Columns columns, const QString& sourceRaw);

    QUuid m_uid;
    QString m_sourceRaw;
    QString m_stateRaw;
    QDateTime m_createdAt;

private:
    Columns m_columns;
};

} // namespace ovik
