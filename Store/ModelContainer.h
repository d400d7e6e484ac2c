#pragma once

#include <QString>

#include <memory>

namespace ovik {

class ModelContext;

// An open store of the ten models: one SQLite database file per account, or
// an in-memory database of the same schema. Holds the main context.
class ModelContainer {
public:
    ~ModelContainer();

    // Opens (creating when missing) the database file at `filePath`. The
    // folder must exist. Throws StoreError when the file cannot be opened, is
    // not a database of this schema (another program's), has another schema
    // version, fails SQLite's quick check (damaged pages; the whole file is
    // read unless the store was closed the normal way and left untouched
    // since) or is read-only (StoreError::readOnly); a refused file is not
    // written to. A write-ahead log beside the file that is not the store's
    // own is never replayed: it is moved aside (setAsideLog names where) and
    // the file opens as it is.
    static std::unique_ptr<ModelContainer> open(const QString& filePath);
    static std::unique_ptr<ModelContainer> openInMemory();

    // The store file of an account: OvikVoiceBeta/ovik-beta.store for the
    // default account, OvikVoice/accounts/<id>/ovik.store for any other,
    // under the data folder. Empty for an id that cannot name a folder.
    static QString storeFilePath(const QString& accountId);
    // Creates the account's folder and opens its file. When that fails,
    // returns an in-memory store of the same schema and puts the reason into
    // `failure` (left empty on success) and the StoreError code into
    // `failureCode` (0 on success).
    static std::unique_ptr<ModelContainer> openForAccount(const QString& accountId, QString* failure = nullptr,
                                                          int* failureCode = nullptr);

    ModelContext* mainContext() const { return m_context.get(); }
    bool isInMemory() const;
    QString filePath() const;
    // Where this open moved a log that lay beside the file and was not the
    // store's own; empty when it moved none.
    QString setAsideLog() const { return m_setAsideLog; }
    // Whether this open read every page of the file to check it: always,
    // unless the file was closed the normal way and left untouched since
    // (then only its header, schema and `_meta` were checked).
    bool checkedWholeFile() const { return m_checkedWholeFile; }

private:
    ModelContainer();
    std::unique_ptr<ModelContext> m_context;
    QString m_setAsideLog;
    bool m_checkedWholeFile = false;
};

} // namespace ovik
