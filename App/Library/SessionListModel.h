#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace ovik {

class ModelContext;
class QueryModel;
class RecordingSession;

// The list of every stored recording, newest first, with the selected one,
// the banner about recordings whose audio is here but whose transcript is
// missing (and rebuilding them), the copies of a row and deleting rows with
// their audio folders. Follows the store at once. GUI thread only.
class SessionListModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("Store/RecordingSession.h")
    Q_MOC_INCLUDE("Store/QueryModel.h")
    Q_PROPERTY(ovik::QueryModel* sessions READ sessions NOTIFY contextChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(ovik::RecordingSession* selection READ selection WRITE setSelection NOTIFY selectionChanged)
    Q_PROPERTY(int selectedRow READ selectedRow NOTIFY selectedRowChanged)
    Q_PROPERTY(bool showsBanner READ showsBanner NOTIFY bannerChanged)
    Q_PROPERTY(QString bannerTitle READ bannerTitle NOTIFY bannerChanged)
    Q_PROPERTY(QString bannerEstimate READ bannerEstimate NOTIFY bannerChanged)
    Q_PROPERTY(QString rebuildTitle READ rebuildTitle NOTIFY bannerChanged)
    Q_PROPERTY(bool showsPaidRebuild READ showsPaidRebuild NOTIFY bannerChanged)
    Q_PROPERTY(QString deleteProblem READ deleteProblem NOTIFY deleteProblemChanged)
    Q_PROPERTY(QString trashedNotice READ trashedNotice NOTIFY trashedChanged)
    Q_PROPERTY(bool offersUndo READ offersUndo NOTIFY trashedChanged)

public:
    // Reads the store of the hub (AppServices) unless given a context.
    explicit SessionListModel(QObject* parent = nullptr);
    ~SessionListModel() override;

    void setContext(ModelContext* context);
    ModelContext* context() const;

    QueryModel* sessions() const { return m_query; }
    int count() const;
    QList<RecordingSession*> sessionList() const;

    // The chosen recording. `selectionChanged` means another recording (or
    // none) was chosen; the list moving around it only moves `selectedRow`.
    RecordingSession* selection() const;
    void setSelection(RecordingSession* session);
    int selectedRow() const;
    Q_INVOKABLE void selectRow(int row);

    // Ready or failed recordings without a transcript whose audio is here:
    // no segments (counted by the store, not loaded) and no pass that ran
    // and found no speech; leaving out those whose page explains a failure
    // only the user can mend (a refused key, used-up credit). As the last
    // look at their files found it: the store is asked, and the files looked
    // at once each, off the GUI thread, whenever the store, the passes or
    // the transcription settings change (`bannerChanged` follows the look).
    QList<RecordingSession*> sessionsMissingTranscript() const;
    bool showsBanner() const;
    // A look at the files runs now; the banner follows when it ends.
    bool looksAtFiles() const { return m_looking; }
    // The audio the banner's rebuild would transcribe ("20 s", "2 min");
    // empty when its length is not known.
    QString bannerAmount() const;
    QString bannerTitle() const;
    QString bannerEstimate() const;
    QString rebuildTitle() const;

private:
    // The recordings without a transcript, as the store answers, less those
    // whose page explains a failure; the files are not looked at. Empty when
    // re-transcribing is not offered.
    QList<RecordingSession*> bareSessions() const;

public:
    bool showsPaidRebuild() const;

    // Starts the pass of every recording that needs one (the paid engine
    // when `paid`), then saves.
    Q_INVOKABLE void rebuildAll(bool paid = false);
    void rebuildAll(std::optional<bool> cloud);

    // Deletes the sessions at these rows (as listed now). Each audio folder
    // goes to the desktop's trash (the freedesktop trash, restorable from the
    // file manager) with the meeting's text written into it as meeting.md
    // and, beside it, the recording's copy (RecordingCopy) by which the next
    // start takes the folder back as this recording once it is restored;
    // a recording whose audio and folder are already gone (the storage
    // janitor's clean-up) gets its folder made anew for the text. A session
    // whose text or folder cannot reach the trash is kept whole, and
    // `deleteProblem` says so. A folder is touched only when the session's
    // folder name is one safe path component; a session without a folder of
    // its own goes in any case.
    void deleteSessions(const QList<int>& rows);
    Q_INVOKABLE void deleteRows(const QVariantList& rows);
    // The Delete key: the selected row.
    Q_INVOKABLE void deleteSelected();

    // Why the last delete kept recordings, in the current language; empty
    // when it kept none. Put away by the next delete or dismissDeleteProblem.
    QString deleteProblem() const;
    Q_INVOKABLE void dismissDeleteProblem();

    // What the last delete moved to the trash, said in the current language
    // ("“Weekly sync” went to the trash."), with `offersUndo`; after an undo
    // that could not bring a recording back, why. Empty when there is
    // nothing to tell. Put away by the next delete or dismissTrashedNotice.
    QString trashedNotice() const;
    bool offersUndo() const;
    // Brings back what the last delete moved to the trash: each folder goes
    // back to the sessions folder and its recording into the store from the
    // copy the delete left in it (RecordingCopy::restore), whole, as the
    // next start would take it back; a recording the delete caught waiting
    // for its pass gets it started. The first one brought back is selected.
    // How many came back.
    Q_INVOKABLE int undoDelete();
    Q_INVOKABLE void dismissTrashedNotice();

    // The texts of a row.
    Q_INVOKABLE static QString rowDate(QObject* session);
    Q_INVOKABLE static QString rowDuration(QObject* session);
    Q_INVOKABLE static QString sourceSymbol(QObject* session);
    Q_INVOKABLE static bool isProcessing(QObject* session);
    Q_INVOKABLE static bool hasSegments(QObject* session);
    Q_INVOKABLE static bool copyNotes(QObject* session);
    Q_INVOKABLE static bool copyTranscript(QObject* session);

signals:
    void contextChanged();
    void countChanged();
    void selectionChanged();
    void selectedRowChanged();
    void bannerChanged();
    void deleteProblemChanged();
    void trashedChanged();

private:
    // The rows changed: the selected row may have moved, and a selected
    // recording that was deleted is no longer chosen.
    void rowsChanged();
    // Asks the store which recordings lack a transcript and starts the look
    // at their files (after the one running, if any).
    void lookAgain();
    friend class SessionListLook;

    // What the last look found: the recordings with audio, and the seconds
    // of each one's usable files.
    struct Waiting {
        QPointer<RecordingSession> session;
        double seconds = 0;
    };
    QList<Waiting> m_waiting;
    bool m_looking = false;
    bool m_lookAgain = false;

    QPointer<ModelContext> m_context;
    QueryModel* m_query = nullptr;
    QPointer<RecordingSession> m_selection;
    bool m_chosen = false;
    int m_keptByTrash = 0;
    // The recordings the last delete moved to the trash, for its undo.
    struct Trashed {
        QString title;
        QString folder;   // its place in the sessions folder
        QString inTrash;  // where it lies in the trash
    };
    QList<Trashed> m_trashed;
    // The titles an undo could not bring back.
    QStringList m_notBroughtBack;
    QMetaObject::Connection m_storeConnection;
};

} // namespace ovik
