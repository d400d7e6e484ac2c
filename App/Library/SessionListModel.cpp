#include "App/Library/SessionListModel.h"

#include "App/AppServices.h"
#include "App/Library/LibraryPasses.h"
#include "App/Library/LibraryText.h"
#include "App/Library/OvikClipboard.h"
#include "Core/KoreanParticle.h"
#include "Core/OffThread.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/SafePath.h"
#include "Core/SessionsDirectory.h"
#include "Core/TraceLog.h"
#include "Store/AudioAsset.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/QueryModel.h"
#include "Store/RecordingCopy.h"
#include "Store/RecordingSession.h"
#include "Store/SessionDeletions.h"
#include "Store/StoreError.h"
#include "Store/StoredSegment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <utility>

namespace ovik {

namespace {

// The meeting's text (notes and transcript as a Markdown file).
QString meetingText(const RecordingSession& session)
{
    QString text = meetingMarkdownFile(session);
    const QString transcript = transcriptMarkdownFile(session);
    if (!transcript.isEmpty() && transcript != text)
        text += (text.isEmpty() ? QString() : QStringLiteral("\n\n")) + transcript;
    return text.trimmed().isEmpty() ? QString() : text;
}

// The meeting's text as meeting.md in its folder, so that the folder in the
// trash holds the whole meeting. Written only when there is text and no such
// file yet; false when the text is not there afterwards.
bool writeMeetingText(const QString& text, const QString& folder)
{
    const QString path = folder + QStringLiteral("/meeting.md");
    if (text.isEmpty() || QFileInfo(path).isFile())
        return true;
    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// Beside meeting.md, what the next start needs to take the folder back as
// this recording when it returns from the trash.
bool writeRestoreCopy(const RecordingSession& session, const QString& folder)
{
    RecordingCopy copy(session);
    copy.minutesMailed = MailedMinutes::contains(session.directoryName());
    copy.vaultExported = VaultDigest::contains(session.directoryName());
    return copy.write(folder);
}

// The trash folder as the user would type it ("~/.local/share/Trash").
QString trashFolderForPeople()
{
    QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
    const QString home = QDir::homePath();
    if (trash.startsWith(home + QLatin1Char('/')))
        trash = QLatin1Char('~') + trash.mid(home.size());
    return trash;
}

// A recording whose page already explains how its last pass failed (and
// what the user can do: a new key, the provider's billing, Retry now, or
// waiting for the next try by itself) is left out of the banner, so that the
// failure is told once.
bool pageExplainsItsFailure(RecordingSession* session)
{
    const auto& trouble = LibraryPasses::current().passTrouble;
    if (!trouble)
        return false;
    return trouble(session).has_value();
}

// A recording whose pass runs now is getting its transcript: it no longer
// waits for one, and "Rebuild all" has nothing to start for it.
bool beingTranscribed(RecordingSession* session)
{
    const auto& running = LibraryPasses::current().passRunning;
    return running && running(session);
}

} // namespace

// The look at the files of the recordings without a transcript, off the
// GUI thread; the model takes what it found back here.
class SessionListLook {
public:
    static QCoro::Task<> run(QPointer<SessionListModel> self, QList<QPointer<RecordingSession>> sessions,
                             std::function<QList<QList<QVariantList>>()> rows, QString root)
    {
        auto look = LibraryPasses::current().lookAtAudio;
        auto work = [look = std::move(look), rows = std::move(rows), root = std::move(root)] {
            // Their files as the store lists them (the file's part read
            // here), none of its rows loaded for it.
            QList<QList<LibraryPasses::ChannelFile>> files;
            const QList<QList<QVariantList>> listed = rows ? rows() : QList<QList<QVariantList>>();
            files.reserve(listed.size());
            for (const QList<QVariantList>& recording : listed) {
                QList<LibraryPasses::ChannelFile> list;
                list.reserve(recording.size());
                for (const QVariantList& row : recording)
                    list.append({row.value(0).toString(), row.value(1).toDouble()});
                files.append(list);
            }
            return look ? look(root, files) : QList<LibraryPasses::LocalAudio>();
        };
        QList<LibraryPasses::LocalAudio> found;
        try {
            QCoro::Task<QList<LibraryPasses::LocalAudio>> looking =
                runOffThread<QList<LibraryPasses::LocalAudio>>(std::move(work));
            found = co_await std::move(looking);
        } catch (const std::exception&) {
            // Nothing found: no banner until the next look.
        }
        if (!self)
            co_return;
        QList<SessionListModel::Waiting> waiting;
        for (qsizetype i = 0; i < sessions.size() && i < found.size(); ++i)
            if (found[i].usable && sessions[i] && !sessions[i]->isDeleted())
                waiting.append({sessions[i], found[i].billableSeconds});
        self->m_waiting = waiting;
        self->m_looking = false;
        emit self->bannerChanged();
        if (std::exchange(self->m_lookAgain, false))
            self->lookAgain();
    }
};

SessionListModel::SessionListModel(QObject* parent)
    : QObject(parent)
{
    if (ModelContainer* container = AppServices::shared().container())
        setContext(container->mainContext());
    // Whether re-transcribing is offered follows the transcription settings.
    connect(&AppServices::shared(), &AppServices::settingChanged, this, [this](const QString& key) {
        if (key == QLatin1String("transcribeLocale") || key == QLatin1String("transcriptionEngine")) {
            emit bannerChanged();
            lookAgain();
        }
    });
    // And how the passes went.
    if (const auto& watch = LibraryPasses::current().watchPasses)
        watch(this, [this] { lookAgain(); });
}

SessionListModel::~SessionListModel() = default;

ModelContext* SessionListModel::context() const
{
    return m_context;
}

void SessionListModel::setContext(ModelContext* context)
{
    if (m_context == context)
        return;
    disconnect(m_storeConnection);
    delete m_query;
    m_query = nullptr;
    m_context = context;
    if (context) {
        FetchDescriptor<RecordingSession> newestFirst;
        newestFirst.sortBy.append({QStringLiteral("createdAt"), SortOrder::Reverse});
        m_query = new QueryModel(context, RecordingSession::staticModelInfo(), newestFirst, this);
        connect(m_query, &QueryModel::countChanged, this, &SessionListModel::countChanged);
        connect(m_query, &QAbstractItemModel::modelReset, this, &SessionListModel::rowsChanged);
        connect(m_query, &QAbstractItemModel::rowsInserted, this, &SessionListModel::rowsChanged);
        connect(m_query, &QAbstractItemModel::rowsRemoved, this, &SessionListModel::rowsChanged);
        connect(m_query, &QAbstractItemModel::rowsMoved, this, &SessionListModel::rowsChanged);
        // Only a save that touched recordings (their values, audio or
        // transcript) can change which of them lack a transcript; a chat
        // turn or a to-do saved asks nothing of the store.
        m_storeConnection = connect(context, &ModelContext::objectsChanged, this, [this](quint32 models) {
            constexpr quint32 recordings = (quint32(1) << RecordingSession::modelIndex)
                | (quint32(1) << AudioAsset::modelIndex) | (quint32(1) << StoredSegment::modelIndex);
            if (models & recordings)
                lookAgain();
        });
    }
    emit contextChanged();
    emit countChanged();
    emit bannerChanged();
    lookAgain();
}

void SessionListModel::lookAgain()
{
    if (m_looking) {
        m_lookAgain = true;
        return;
    }
    const QList<RecordingSession*> bare = bareSessions();
    if (bare.isEmpty()) {
        if (!m_waiting.isEmpty()) {
            m_waiting.clear();
            emit bannerChanged();
        }
        return;
    }
    // Their audio rows: those in memory now, the file's with the look.
    std::function<QList<QList<QVariantList>>()> rows;
    try {
        rows = m_context->memberValuesLater(bare, QStringLiteral("audioAssets"),
                                            {QStringLiteral("relativePath"), QStringLiteral("duration")});
    } catch (const StoreError&) {
        // Unread: none of them has audio to offer.
    }
    m_looking = true;
    SessionListLook::run(this, QList<QPointer<RecordingSession>>(bare.begin(), bare.end()), std::move(rows),
                         sessionsDirectory());
}

int SessionListModel::count() const
{
    return m_query ? m_query->count() : 0;
}

QList<RecordingSession*> SessionListModel::sessionList() const
{
    QList<RecordingSession*> list;
    if (!m_query)
        return list;
    for (StoredObject* object : m_query->objects())
        list.append(static_cast<RecordingSession*>(object));
    return list;
}

RecordingSession* SessionListModel::selection() const
{
    return m_selection && !m_selection->isDeleted() ? m_selection.data() : nullptr;
}

void SessionListModel::setSelection(RecordingSession* session)
{
    if (m_selection == session)
        return;
    m_selection = session;
    m_chosen = session != nullptr;
    emit selectionChanged();
    emit selectedRowChanged();
}

void SessionListModel::rowsChanged()
{
    // Deleted, or already gone from memory.
    if (m_chosen && !selection()) {
        m_selection = nullptr;
        m_chosen = false;
        emit selectionChanged();
    }
    emit selectedRowChanged();
}

int SessionListModel::selectedRow() const
{
    RecordingSession* selected = selection();
    return selected ? int(sessionList().indexOf(selected)) : -1;
}

void SessionListModel::selectRow(int row)
{
    const QList<RecordingSession*> list = sessionList();
    setSelection(row >= 0 && row < list.size() ? list[row] : nullptr);
}

QList<RecordingSession*> SessionListModel::bareSessions() const
{
    QList<RecordingSession*> bare;
    // Re-transcribing is offered only when the chosen engine can do it; a
    // recording that waits for a language or an engine says so on its page.
    if (!LibraryPasses::current().passAvailable())
        return bare;
    // The store answers which have segments; none are loaded for it.
    for (RecordingSession* session : RecordingSession::withoutTranscript(m_context, sessionList()))
        if (!pageExplainsItsFailure(session) && !beingTranscribed(session))
            bare.append(session);
    return bare;
}

QList<RecordingSession*> SessionListModel::sessionsMissingTranscript() const
{
    QList<RecordingSession*> sessions;
    for (const Waiting& waiting : m_waiting)
        if (waiting.session && !waiting.session->isDeleted())
            sessions.append(waiting.session);
    return sessions;
}

bool SessionListModel::showsBanner() const
{
    return !sessionsMissingTranscript().isEmpty();
}

QString SessionListModel::bannerAmount() const
{
    // A recording without local audio has no usable file to add.
    double seconds = 0;
    for (const Waiting& waiting : m_waiting)
        if (waiting.session && !waiting.session->isDeleted())
            seconds += waiting.seconds;
    return LibraryText::audioAmount(seconds);
}

QString SessionListModel::bannerTitle() const
{
    const qsizetype missing = sessionsMissingTranscript().size();
    const QString count = LibraryText::groupedCount(missing);
    if (OvikLanguageResolver::isKorean())
        return QStringLiteral("전사가 비어 있는 녹음 ") + count + QStringLiteral("개 — 오디오는 그대로 있어요");
    return count
        + (missing == 1 ? QStringLiteral(" recording has no transcript — the audio is still here")
                        : QStringLiteral(" recordings have no transcript — the audio is still here"));
}

QString SessionListModel::bannerEstimate() const
{
    // No length known, no estimate.
    const QString amount = bannerAmount();
    if (amount.isEmpty())
        return QString();
    const bool cloud = LibraryPasses::current().cloudEngineSelected();
    if (OvikLanguageResolver::isKorean())
        return QStringLiteral("오디오 약 ") + koreanWithParticle(amount, QStringLiteral("을"))
            + (cloud ? QStringLiteral(" 클라우드로 보내요 (채널 합산, 과금 기준).")
                     : QStringLiteral(" 이 컴퓨터에서 다시 전사해요 — 비용 0원, 네트워크 없이. 시간은 좀 걸려요."));
    return QStringLiteral("About ") + amount
        + (cloud ? QStringLiteral(" of audio would go to the cloud (channels summed, which is what gets billed).")
                 : QStringLiteral(" of audio, re-transcribed on this computer — free, no network. It takes a while."));
}

QString SessionListModel::rebuildTitle() const
{
    return LibraryPasses::current().cloudEngineSelected() ? LibraryText::pick("전부 복구하기", "Rebuild all")
                                                          : LibraryText::pick("무료로 전부 복구", "Rebuild all, free");
}

bool SessionListModel::showsPaidRebuild() const
{
    return !LibraryPasses::current().cloudEngineSelected() && LibraryPasses::current().hasOpenAIKey();
}

void SessionListModel::rebuildAll(bool paid)
{
    rebuildAll(paid ? std::optional<bool>(true) : std::nullopt);
}

void SessionListModel::rebuildAll(std::optional<bool> cloud)
{
    if (!m_context)
        return;
    LibraryPasses& passes = LibraryPasses::current();
    const QString owner = passes.ownerName();
    const QList<QString> hints = passes.languageHints();
    QList<RecordingSession*> sessions = passes.sessionsNeedingTranscript(m_context);
    // As the banner offers it: not the recordings whose page explains a
    // failure, nor those being transcribed now.
    sessions.removeIf([](RecordingSession* session) {
        return pageExplainsItsFailure(session) || beingTranscribed(session);
    });
    trace(QStringLiteral("library: rebuild all, ") + QString::number(sessions.size())
          + (cloud ? (*cloud ? QStringLiteral(" recordings, cloud engine") : QStringLiteral(" recordings, on-device engine"))
                   : QStringLiteral(" recordings, chosen engine")));
    for (RecordingSession* session : sessions) {
        session->setQualityPassPending(true);
        passes.startFinalPass(session, owner, hints, cloud);
    }
    try {
        m_context->save();
    } catch (const StoreError&) {
        // The passes that started keep running.
    }
}

void SessionListModel::deleteSessions(const QList<int>& rows)
{
    if (!m_context)
        return;
    const QList<RecordingSession*> listed = sessionList();
    QList<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QList<RecordingSession*> doomed;
    for (int row : sorted)
        if (row >= 0 && row < listed.size())
            doomed.append(listed[row]);
    const QString folder = sessionsDirectory();
    bool removedAny = false;
    int kept = 0;
    QList<Trashed> trashed;
    for (RecordingSession* session : doomed) {
        // Only a folder of the session's own, never the sessions folder or
        // anything a crafted name could reach.
        const std::optional<QString> path = safeChildPath(folder, session->directoryName());
        const QString text = meetingText(*session);
        if (path && (QFileInfo(*path).isDir() || !text.isEmpty())) {
            // One key press deletes: the folder goes to the desktop's trash,
            // with the meeting's text and its copy beside its audio, so a
            // stray key can be undone from the file manager. A recording
            // whose audio (and then its emptied folder) the clean-up has
            // removed gets the folder anew, for its text. What cannot go
            // there stays, and so does its recording.
            const bool madeAnew = !QFileInfo::exists(*path) && !QFileInfo(*path).isSymLink();
            if (madeAnew && !QDir().mkpath(*path)) {
                trace(QStringLiteral("library: kept a recording whose text could not be written for the trash"));
                ++kept;
                continue;
            }
            if (!QFileInfo(*path).isDir() || !writeMeetingText(text, *path) || !writeRestoreCopy(*session, *path)) {
                if (madeAnew)
                    QDir(*path).removeRecursively();
                trace(QStringLiteral("library: kept a recording whose text could not be written for the trash"));
                ++kept;
                continue;
            }
            const std::optional<QString> inTrash = LibraryPasses::current().moveToTrash(*path);
            if (!inTrash) {
                if (madeAnew)
                    QDir(*path).removeRecursively();
                trace(QStringLiteral("library: kept a recording whose folder could not be moved to the trash"));
                ++kept;
                continue;
            }
            trashed.append({session->title(), *path, *inTrash});
            trace(madeAnew ? QStringLiteral("library: moved a recording's text to the trash, its audio was already gone")
                           : QStringLiteral("library: moved a recording's folder to the trash"));
        } else if (!path && !session->directoryName().isEmpty()) {
            trace(QStringLiteral("library: kept the files of a recording whose folder name is not one path component"));
        }
        const QString folderName = session->directoryName();
        m_context->remove(session);
        removedAny = true;
        // The relay takes it off the other devices' way and never brings it
        // back here.
        SessionDeletions::note(UserDefaults::standard(), folderName, QDateTime::currentDateTimeUtc());
        if (const auto& deleted = LibraryPasses::current().recordingDeleted; deleted && !folderName.isEmpty())
            deleted(folderName);
    }
    if (kept != m_keptByTrash || kept > 0) {
        m_keptByTrash = kept;
        emit deleteProblemChanged();
    }
    // This delete's notice replaces the last one's.
    if (!trashed.isEmpty() || !m_trashed.isEmpty() || !m_notBroughtBack.isEmpty()) {
        m_trashed = trashed;
        m_notBroughtBack.clear();
        emit trashedChanged();
    }
    if (removedAny) {
        try {
            m_context->save();
        } catch (const StoreError&) {
            // Deleted in the context; its next save writes it.
        }
    }
}

QString SessionListModel::deleteProblem() const
{
    if (m_keptByTrash == 0)
        return {};
    const QString trash = trashFolderForPeople();
    if (m_keptByTrash == 1)
        return LibraryText::pick("휴지통으로 옮기지 못해서 녹음을 지우지 않았어요. 녹음과 회의록은 그대로 있어요. "
                                 "휴지통 폴더(%1)에 쓸 수 있는지, 디스크에 빈 공간이 있는지 확인한 뒤 다시 지워 주세요.",
                                 "The recording couldn't be moved to the trash, so it wasn't deleted — it is still "
                                 "here with its notes. Check that the trash folder (%1) can be written and that the "
                                 "disk has free space, then delete it again.")
            .arg(trash);
    return LibraryText::pick("휴지통으로 옮기지 못해서 녹음 %1개를 지우지 않았어요. 녹음과 회의록은 그대로 있어요. "
                             "휴지통 폴더(%2)에 쓸 수 있는지, 디스크에 빈 공간이 있는지 확인한 뒤 다시 지워 주세요.",
                             "%1 recordings couldn't be moved to the trash, so they weren't deleted — they are still "
                             "here with their notes. Check that the trash folder (%2) can be written and that the "
                             "disk has free space, then delete them again.")
        .arg(QString::number(m_keptByTrash), trash);
}

void SessionListModel::dismissDeleteProblem()
{
    if (m_keptByTrash == 0)
        return;
    m_keptByTrash = 0;
    emit deleteProblemChanged();
}

QString SessionListModel::trashedNotice() const
{
    const auto quoted = [](const QString& title) { return QStringLiteral("“") + title + QStringLiteral("”"); };
    if (!m_notBroughtBack.isEmpty()) {
        const QString trash = trashFolderForPeople();
        if (m_notBroughtBack.size() == 1)
            return OvikLanguageResolver::isKorean()
                       ? koreanWithParticle(quoted(m_notBroughtBack.first()), QStringLiteral("을"))
                             + QStringLiteral(" 되돌리지 못했어요. 휴지통(%1)에 더는 없거나, 그 자리에 다른 폴더가 있어요.").arg(trash)
                       : quoted(m_notBroughtBack.first())
                             + QStringLiteral(" couldn't be brought back: it is no longer in the trash (%1), "
                                              "or another folder has taken its place.")
                                   .arg(trash);
        return LibraryText::pick("녹음 %1개를 되돌리지 못했어요. 휴지통(%2)에 더는 없거나, 그 자리에 다른 폴더가 있어요.",
                                 "%1 recordings couldn't be brought back: they are no longer in the trash (%2), "
                                 "or other folders have taken their place.")
            .arg(QString::number(m_notBroughtBack.size()), trash);
    }
    if (m_trashed.isEmpty())
        return {};
    if (m_trashed.size() == 1)
        return OvikLanguageResolver::isKorean()
                   ? koreanWithParticle(quoted(m_trashed.first().title), QStringLiteral("을"))
                         + QStringLiteral(" 휴지통으로 옮겼어요.")
                   : quoted(m_trashed.first().title) + QStringLiteral(" went to the trash.");
    return LibraryText::pick("녹음 %1개를 휴지통으로 옮겼어요.", "%1 recordings went to the trash.")
        .arg(QString::number(m_trashed.size()));
}

bool SessionListModel::offersUndo() const
{
    return !m_trashed.isEmpty();
}

int SessionListModel::undoDelete()
{
    if (!m_context || m_trashed.isEmpty())
        return 0;
    const QList<Trashed> trashed = std::exchange(m_trashed, {});
    m_notBroughtBack.clear();
    LibraryPasses& passes = LibraryPasses::current();
    RecordingSession* first = nullptr;
    int back = 0;
    for (const Trashed& item : trashed) {
        // Put back from the trash by hand meanwhile, it is back already.
        const bool inPlace = QFileInfo(item.folder).isDir() && !QFileInfo::exists(item.inTrash);
        if (!inPlace && !passes.putBackFromTrash(item.inTrash, item.folder)) {
            trace(QStringLiteral("library: could not put a recording back from the trash"));
            m_notBroughtBack.append(item.title);
            continue;
        }
        const RecordingCopyFound found = RecordingCopy::read(item.folder);
        RecordingSession* session = found.copy ? found.copy->restore(item.folder, *m_context) : nullptr;
        if (!session) {
            // The folder stays in the sessions folder: the next start takes
            // it back from its copy, or from its audio.
            trace(QStringLiteral("library: put a recording's folder back, but its copy could not be stored"));
            m_notBroughtBack.append(item.title);
            continue;
        }
        trace(QStringLiteral("library: put a recording back from the trash, ")
              + QString::number(session->segments().size()) + QStringLiteral(" segments"));
        if (session->qualityPassPending() && passes.startFinalPass)
            passes.startFinalPass(session, passes.ownerName(), passes.languageHints(), std::nullopt);
        if (!first)
            first = session;
        ++back;
    }
    emit trashedChanged();
    if (first)
        setSelection(first);
    return back;
}

void SessionListModel::dismissTrashedNotice()
{
    if (m_trashed.isEmpty() && m_notBroughtBack.isEmpty())
        return;
    m_trashed.clear();
    m_notBroughtBack.clear();
    emit trashedChanged();
}

void SessionListModel::deleteRows(const QVariantList& rows)
{
    QList<int> list;
    for (const QVariant& row : rows)
        list.append(row.toInt());
    deleteSessions(list);
}

void SessionListModel::deleteSelected()
{
    const int row = selectedRow();
    if (row >= 0)
        deleteSessions({row});
}

QString SessionListModel::rowDate(QObject* object)
{
    auto* session = qobject_cast<RecordingSession*>(object);
    return session ? LibraryText::monthDay(session->createdAt()) : QString();
}

QString SessionListModel::rowDuration(QObject* object)
{
    auto* session = qobject_cast<RecordingSession*>(object);
    return session ? LibraryText::minutesSeconds(session->duration()) : QString();
}

QString SessionListModel::sourceSymbol(QObject* object)
{
    auto* session = qobject_cast<RecordingSession*>(object);
    if (!session)
        return {};
    switch (session->source()) {
    case SessionSource::macMeeting: return QStringLiteral("video.fill");
    case SessionSource::watchMemo: return QStringLiteral("applewatch");
    case SessionSource::dayLog: return QStringLiteral("sun.horizon.fill");
    default: return {};
    }
}

bool SessionListModel::isProcessing(QObject* object)
{
    auto* session = qobject_cast<RecordingSession*>(object);
    return session && session->state() == SessionState::processing;
}

bool SessionListModel::hasSegments(QObject* object)
{
    auto* session = qobject_cast<RecordingSession*>(object);
    return session && !session->segments().isEmpty();
}

bool SessionListModel::copyNotes(QObject* object)
{
    auto* session = qobject_cast<RecordingSession*>(object);
    return session && copyToPasteboard(meetingMarkdown(*session));
}

bool SessionListModel::copyTranscript(QObject* object)
{
    auto* session = qobject_cast<RecordingSession*>(object);
    return session && copyToPasteboard(transcriptMarkdown(*session));
}

} // namespace ovik
