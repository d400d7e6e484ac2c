/*
 * Exports finished meeting notes one by one and gathers a day's meetings into a single daily note,
 * with a status line for the interface. runIfDue() and runNow() both call exportNewNotes() first
 * and runDigest() after it; only runIfDue() looks at the settings and records the day as done.
 * runDigest() suspends while the language model answers, and m_isRunning, set before that, turns
 * other runs away meanwhile. Status lines are stored as functions that build their text when read,
 * so they follow a change of language. Exported recordings and the last finished day are kept in
 * the user defaults, while failed exports are remembered only in memory.
 */
#include "App/DayLog/NightlyDigest.h"

#include "App/AppServices.h"
#include "App/Shared/NotesFolder.h"
#include "App/Shared/OvikLanguage.h"
#include "Core/OvikCloud.h"
#include "Core/OvikError.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/TraceLog.h"
#include "Intelligence/DailyInsightGenerator.h"
#include "Store/MemoryFact.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"
#include "Store/SessionNote.h"

#include <QDir>
#include <QFileInfo>
#include <QJSEngine>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace ovik {

namespace {

// Not owned: whoever sets it keeps it alive while shared() may return it.
NightlyDigest* g_override = nullptr;

QString describe(const std::exception& error)
{
    // An OvikError with an empty message falls through to what(), so the trace still gets some
    // text.
    if (const auto* own = dynamic_cast<const OvikError*>(&error); own && !own->message().isEmpty())
        return own->message();
    return QString::fromUtf8(error.what());
}

// What kind of error it is, the same in every interface language.
QString causeOf(const std::exception& error)
{
    // Domain "store" with code 3 gives "store:3". exportNewNotes() compares these strings to tell
    // a repeated failure from a new one, which a translated message would not allow.
    if (const auto* own = dynamic_cast<const OvikError*>(&error))
        return own->domain() + QLatin1Char(':') + QString::number(own->code());
    return QString::fromUtf8(error.what());
}

QString plural(qsizetype n)
{
    return n == 1 ? QString() : QStringLiteral("s");
}

// A folder as the status lines name it: below the home folder from "~".
QString shownFolder(const QString& folder)
{
    const QString home = QDir::homePath();
    const QString clean = QDir::cleanPath(folder);
    // The slash keeps a sibling folder from matching: with home /home/u, /home/u/Notes becomes
    // ~/Notes, but /home/u2/Notes stays whole. The home folder itself is also shown in full.
    if (clean.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + clean.mid(home.size());
    return clean;
}

// Without a usable vault the notes go to the local notes folder, and the
// status lines say so instead of naming Obsidian (whose card then says "Not
// connected").
bool intoVault()
{
    return obsidianVaultURL().has_value();
}

// Both the export and the daily note filter with this, so day-log recordings and those not ready
// yet stay out of both.
bool isListed(const RecordingSession& session)
{
    return session.state() == SessionState::ready && session.source() != SessionSource::dayLog;
}

QList<RecordingSession*> allSessions(ModelContext& context)
{
    try {
        return context.fetch(FetchDescriptor<RecordingSession>());
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

NightlyDigest& NightlyDigest::shared()
{
    // The override is looked at on every call, so passing null to the setter brings the usual
    // instance back. While an override is set, the usual instance is not created here.
    if (g_override)
        return *g_override;
    static NightlyDigest* digest = new NightlyDigest(nullptr);  // lives until the process ends
    return *digest;
}

void NightlyDigest::setSharedForTesting(NightlyDigest* digest)
{
    g_override = digest;
}

NightlyDigest* NightlyDigest::create(QQmlEngine*, QJSEngine*)
{
    NightlyDigest* digest = &shared();
    // Without this the QML engine could take ownership of the object and delete it, though C++
    // callers still hold it through shared().
    QJSEngine::setObjectOwnership(digest, QJSEngine::CppOwnership);
    return digest;
}

NightlyDigest::NightlyDigest(QObject* parent)
    : QObject(parent)
    , m_defaults(UserDefaults::standard())
{
    // The result line is said again in the language chosen.
    connect(&OvikLanguage::shared(), &OvikLanguage::generationChanged, this, [this] {
        // With no result yet there are no words to renew, so nothing is notified.
        if (m_lastResult)
            emit lastResultChanged();
    });
}

std::optional<QString> NightlyDigest::lastResult() const
{
    if (!m_lastResult)
        return std::nullopt;
    // The words are built on each call and not cached; this is what makes the signal sent on a
    // language change enough to refresh the text.
    return m_lastResult();
}

QVariant NightlyDigest::lastResultValue() const
{
    const std::optional<QString> text = lastResult();
    // No result gives an invalid QVariant, which QML sees as undefined and can tell from an empty
    // string.
    return text ? QVariant(*text) : QVariant();
}

void NightlyDigest::reloadSettings()
{
    // Absent or not a boolean: on. Absent or not an integer: 21.
    bool enabled = true;
    if (const std::optional<QVariant> stored = m_defaults.object(QLatin1String(enabledKey))) {
        // Text counts as off only when it is exactly "false"; "0" or "no" leaves the digest on.
        if (stored->typeId() == QMetaType::Bool)
            enabled = stored->toBool();
        else if (stored->typeId() == QMetaType::QString && stored->toString() == QLatin1String("false"))
            enabled = false;
    }
    int hour = 21;
    if (const std::optional<QVariant> stored = m_defaults.object(QLatin1String(hourKey))) {
        bool ok = false;
        // " 22 " gives 22, while "21.5" fails to parse and leaves 21.
        const qlonglong value = stored->typeId() == QMetaType::QString ? stored->toString().trimmed().toLongLong(&ok)
                                                                       : stored->toLongLong(&ok);
        // Booleans would convert to 0 or 1, so they are refused by type, as are doubles. Clamping
        // keeps a huge number from wrapping into a plausible hour: 4294967317 cut to 32 bits would
        // read as 21. The range 0 to 23 is not enforced here.
        if (ok && stored->typeId() != QMetaType::Bool && stored->typeId() != QMetaType::Double)
            hour = int(std::clamp<qlonglong>(value, INT_MIN, INT_MAX));
    }
    if (m_isEnabled != enabled) {
        m_isEnabled = enabled;
        emit isEnabledChanged();
    }
    if (m_hour != hour) {
        m_hour = hour;
        emit hourChanged();
    }
}

void NightlyDigest::setRunning(bool running)
{
    // Signals go out only on a real change, so setting the same state twice does not notify.
    if (m_isRunning == running)
        return;
    m_isRunning = running;
    emit isRunningChanged();
}

void NightlyDigest::setLastResult(Told told)
{
    m_lastResult = std::move(told);
    emit lastResultChanged();
}

void NightlyDigest::addExported(int count)
{
    // The count adds up over the runs of this instance and is not stored. A run that exported
    // nothing sends no signal.
    if (count <= 0)
        return;
    m_exportedCount += count;
    emit exportedCountChanged();
}

QCoro::Task<> NightlyDigest::runIfDue(ModelContext& context, QDateTime now, QTimeZone calendar)
{
    // Read on every pass, so a changed setting takes effect at the next one without a restart.
    // This also happens while a run is going, before the pass is turned away.
    reloadSettings();
    if (!m_isEnabled || m_isRunning)
        co_return;
    // Exporting comes before the day and hour tests, so new notes go out at any time of day, even
    // after the daily note is done.
    const int exported = exportNewNotes(context);
    QList<Told> told;
    if (exported > 0) {
        addExported(exported);
        const QString n = QString::number(exported);
        if (intoVault()) {
            // The count and the destination are fixed now, while the language is picked when the
            // line is read.
            told << [n, exported] {
                return OvikLanguageResolver::pick(n + QStringLiteral("개 회의록을 옵시디언에 새로 내보냈어요."),
                                                  QStringLiteral("Exported ") + n + QStringLiteral(" new note")
                                                      + plural(exported) + QStringLiteral(" to Obsidian."));
            };
        } else {
            const QString folder = shownFolder(QDir(notesRootURL()).filePath(notesFolderName()));
            told << [n, exported, folder] {
                return OvikLanguageResolver::pick(
                    n + QStringLiteral("개 회의록을 노트 폴더 ") + folder
                        + QStringLiteral("에 새로 내보냈어요 (연결된 옵시디언 볼트가 없어요)."),
                    QStringLiteral("Exported ") + n + QStringLiteral(" new note") + plural(exported)
                        + QStringLiteral(" to the notes folder ") + folder
                        + QStringLiteral(" (no Obsidian vault is connected)."));
            };
        }
    }
    // Set by exportNewNotes() only for a first failure or a new cause, so a meeting failing the
    // same way at every pass does not bring the line back each time.
    if (m_newExportFailure)
        told << failedExportsLine();
    // A pass with nothing to tell leaves the previous result in place.
    if (!told.isEmpty()) {
        setLastResult([told] {
            QStringList words;
            for (const Told& part : told)
                words << part();
            return words.join(QLatin1Char(' '));
        });
    }
    // The day is taken in the given time zone, as are the hour below and the day's bounds in
    // runDigest(), so all three agree near midnight.
    const QString day = MeetingNoteMarkdown::dayKey(now, calendar);
    if (m_defaults.string(QLatin1String(lastDayKey)) == day)
        co_return;
    // With hour 21, 20:59 is too early and 21:00 is due. A stored hour of 24 or more never comes
    // due here, and a negative one is due at once.
    if (now.toTimeZone(calendar).time().hour() < m_hour)
        co_return;
    QCoro::Task<Outcome> digest = runDigest(context, now, calendar);
    const Outcome outcome = co_await digest;
    // A note that could not be written is tried again by the next pass; a
    // day without meetings counts as done.
    if (outcome == Outcome::written || outcome == Outcome::emptyDay)
        m_defaults.setString(QLatin1String(lastDayKey), day);
}

QCoro::Task<> NightlyDigest::runNow(ModelContext& context, QDateTime now, QTimeZone calendar)
{
    // runDigest() does not test the flag itself, so its callers must. The test, the export and the
    // setting of the flag follow one another without a suspension on the main thread, so no second
    // run can slip in between.
    if (m_isRunning)
        co_return;
    addExported(exportNewNotes(context));
    QCoro::Task<Outcome> digest = runDigest(context, now, calendar);
    // The last-day setting is not touched, so a later automatic run still writes the same day's
    // note, with meetings that ended in between.
    co_await digest;
    if (!m_failedExports.isEmpty()) {
        // The present function is copied because setLastResult() replaces it; reading m_lastResult
        // inside the new one would make it call itself.
        const Told result = m_lastResult;
        const Told failed = failedExportsLine();
        setLastResult([result, failed] {
            return (result ? result() : QString()) + QLatin1Char(' ') + failed();
        });
    }
}

NightlyDigest::Told NightlyDigest::failedExportsLine() const
{
    QList<ObsidianExporter::ExportFailure> failures;
    for (const FailedExport& failed : m_failedExports)
        failures.append(failed.told);
    // QHash has no fixed order. Sorting by title keeps the meeting named in the line the same from
    // one reading to the next.
    std::sort(failures.begin(), failures.end(),
              [](const auto& a, const auto& b) { return a.title < b.title; });
    if (failures.isEmpty())
        return [] { return QString(); };
    const qsizetype m = failures.size();
    const QString first = ObsidianExporter::failureText(failures.constFirst());
    const bool vault = intoVault();
    // Three failures give "Couldn't export 3 meetings", the first one's text and "and 2 more"; a
    // single one drops the plural and the tail. Failure text goes in through an arg() call with
    // several values, which fills its places at once, so a "%1" in a meeting title is not taken
    // for a placeholder.
    return [m, first, vault] { return OvikLanguageResolver::pick(
        (vault ? QStringLiteral("옵시디언에") : QStringLiteral("노트 폴더에"))
            + QStringLiteral(" 내보내지 못한 회의 %1개 — %2%3 (실행할 때마다 다시 시도해요)")
                  .arg(m)
                  .arg(first, m > 1 ? QStringLiteral(" 외 %1개").arg(m - 1) : QString()),
        QStringLiteral("Couldn't export %1 meeting%2 to %3 — %4%5 (tried again at every run)")
            .arg(m)
            .arg(plural(m), vault ? QStringLiteral("Obsidian") : QStringLiteral("the notes folder"), first,
                 m > 1 ? QStringLiteral(" and %1 more").arg(m - 1) : QString())); };
}

void NightlyDigest::runNowFromSettings()
{
    ModelContainer* container = AppServices::shared().container();
    if (!container || !container->mainContext())
        return;
    // runNow() would turn a second start away too, but testing here keeps the start and result
    // lines out of the trace.
    if (m_isRunning)
        return;
    trace(QStringLiteral("nightly digest: run now"));
    // The pointers are passed as parameters, which the coroutine keeps in its own frame. A
    // captured `this` would be lost with the temporary lambda once the run suspends.
    [](NightlyDigest* self, ModelContext* context) -> QCoro::Task<> {
        QCoro::Task<> run = self->runNow(*context, QDateTime::currentDateTimeUtc(), QTimeZone::systemTimeZone());
        co_await run;
        trace(QStringLiteral("nightly digest: ") + self->lastResult().value_or(QString()));
    }(this, container->mainContext());
}

int NightlyDigest::exportNewNotes(ModelContext& context)
{
    const QString root = notesRootURL();
    const std::optional<QVariant> stored = m_defaults.object(QLatin1String(exportedKey));
    // The list keeps the stored order for writing back, and the set answers the lookups. Both are
    // extended together below.
    QStringList doneList = stored ? stored->toStringList() : QStringList();
    QSet<QString> done(doneList.cbegin(), doneList.cend());
    int count = 0;
    m_newExportFailure = false;
    QSet<QString> pending;
    for (RecordingSession* session : allSessions(context)) {
        // A ready recording without a summary is passed over without being marked, so it is
        // exported by a later run once its summary exists.
        if (!isListed(*session) || !content(*session))
            continue;
        const QString id = session->directoryName();
        if (done.contains(id))
            continue;
        // Holds every recording that was still to be exported when this run reached it, including
        // those that now succeed. The clean-up after the loop uses it to see which failures still
        // matter.
        pending.insert(id);
        try {
            ObsidianExporter::exportSession(*session, root, notesFolderName());
            done.insert(id);
            doneList.append(id);
            // A success after earlier failures drops the meeting from the failure line and from
            // failingExports().
            m_failedExports.remove(id);
            ++count;
        } catch (const std::exception& error) {
            const ObsidianExporter::ExportFailure failure{session->title(), ObsidianExporter::failureReason(error)};
            const QString cause = causeOf(error);
            const bool toldBefore = m_failedExports.contains(id) && m_failedExports.value(id).cause == cause;
            // Stored even when the cause is unchanged, so the line tells the current title and
            // reason. The comparison above must come first, as this overwrites the old cause.
            m_failedExports.insert(id, {failure, cause});
            if (toldBefore)
                continue;
            m_newExportFailure = true;
            trace(QStringLiteral("nightly export failed for ") + failure.title + QStringLiteral(": ") + failure.reason
                  + QStringLiteral(" (tried again at every run, traced again when the reason changes)"));
        }
    }
    // A recording deleted or no longer ready is no failure any more.
    for (auto it = m_failedExports.begin(); it != m_failedExports.end();)
        it = pending.contains(it.key()) ? std::next(it) : m_failedExports.erase(it);
    // Written once after the loop, and only when something was added.
    if (count > 0)
        m_defaults.setObject(QLatin1String(exportedKey), doneList);

    QList<MemoryFact*> facts;
    try {
        facts = context.fetch(FetchDescriptor<MemoryFact>());
    } catch (const std::exception&) {
        facts.clear();
    }
    // Runs on every call, not only when a meeting was exported, so changed memories reach their
    // file too. Without any facts the existing file is left alone.
    if (!facts.isEmpty()) {
        const QString folder = QDir(root).filePath(notesFolderName());
        ensureNotesFolderLayout(folder);
        try {
            ObsidianExporter::exportMemories(facts, folder);
        } catch (const std::exception&) {
        }
    }
    return count;
}

QCoro::Task<NightlyDigest::Outcome> NightlyDigest::runDigest(ModelContext& context, QDateTime now, QTimeZone calendar)
{
    const QString root = notesRootURL();
    // Set before the first suspension, so callers that test the flag are turned away while the
    // model's answer is awaited.
    setRunning(true);
    const QDateTime start(now.toTimeZone(calendar).date(), QTime(0, 0), calendar);
    // A calendar day, not 24 hours: when the clocks change, the day may last 23 or 25 hours and
    // still ends at the next local midnight. The end is exclusive, so a meeting created at 00:00
    // belongs to the new day only.
    QDateTime end = start.addDays(1);
    if (!end.isValid())
        end = now;

    QList<RecordingSession*> sessions;
    for (RecordingSession* session : allSessions(context))
        if (isListed(*session) && session->createdAt() >= start && session->createdAt() < end)
            sessions.append(session);
    // Stable, so meetings created at the same moment keep the order of the fetch.
    std::stable_sort(sessions.begin(), sessions.end(),
                     [](RecordingSession* a, RecordingSession* b) { return a->createdAt() < b->createdAt(); });
    // Copies are taken here, and the code after the wait works on these alone, not on the sessions
    // or the context. Meetings without a summary drop out, so a day that has only such meetings
    // also ends as emptyDay.
    QList<MeetingNoteMarkdown::Content> contents;
    for (RecordingSession* session : sessions)
        if (std::optional<MeetingNoteMarkdown::Content> c = content(*session))
            contents.append(std::move(*c));

    Outcome outcome = Outcome::emptyDay;
    if (contents.isEmpty()) {
        setLastResult([] {
            return OvikLanguageResolver::pick(QStringLiteral("오늘은 정리할 회의 기록이 없었어요."),
                                              QStringLiteral("No meeting notes to gather today."));
        });
    } else {
        const QString day = MeetingNoteMarkdown::dayKey(now, calendar);
        // The note's entries are escaped for Markdown readers; the model
        // reads them as they were said.
        QStringList rendered;
        QStringList said;
        for (const MeetingNoteMarkdown::Content& c : contents) {
            rendered << MeetingNoteMarkdown::renderDigestEntry(c, calendar);
            said << MeetingNoteMarkdown::renderDigestEntry(c, calendar, MeetingNoteMarkdown::Form::asStored);
        }
        const QString entries = rendered.join(u'\n');

        // Stays empty without a key, after a failed request or after an empty answer. The note is
        // written in each of these cases, and the status line adds that the insights were skipped.
        std::optional<QString> insight;
        const std::optional<QString> key = OvikCloud::anthropicKey();
        if (key && !key->isEmpty()) {
            const QString model =
                m_defaults.string(QLatin1String(chatModelKey)).value_or(QStringLiteral("claude-sonnet-5"));
            const DailyInsightGenerator generator(*key, model, OvikCloud::anthropicMessagesURL());
            const std::optional<QString> vitals = vitalsContextLine();
            try {
                QCoro::Task<DailyInsight> request = generator.generate(said.join(u'\n'), day, vitals);
                const DailyInsight result = co_await request;
                // An answer with only a headline is kept; it is dropped when the headline is empty
                // as well.
                if (!(result.isEmpty() && result.headline.isEmpty()))
                    insight = result.markdown();
            } catch (const std::exception& error) {
                trace(QStringLiteral("daily insight failed: ") + describe(error));
            }
        }

        // Each meeting links to its own note: meetings of one day with the
        // same title keep a file each (" 2", " 3", …).
        const QString notesFolder = QDir(root).filePath(notesFolderName());
        QStringList noteNames;
        for (const MeetingNoteMarkdown::Content& c : contents) {
            // The exporter is asked first, since its path may carry a number that the title alone
            // cannot give. Without a path, the name is built from the content.
            const std::optional<QString> path = ObsidianExporter::meetingNotePath(c, notesFolder);
            QString name = path ? QFileInfo(*path).fileName() : MeetingNoteMarkdown::fileName(c, calendar);
            // The link names must come without the ending that renderDailyNote() leaves off: "Plan
            // 2.md" becomes "Plan 2".
            if (name.endsWith(QLatin1String(".md")))
                name.chop(3);
            noteNames << name;
        }
        const QString text = renderDailyNote(day, contents, noteNames, entries, insight);
        const QString folder = QDir(root).filePath(QStringLiteral("OVIK/Daily"));
        // Why the note was not written, told in the language of the moment
        // it is read.
        Told failure;
        // Creates missing parent folders as well and succeeds when the folder is already there, so
        // only a real failure skips the write.
        if (!QDir().mkpath(folder)) {
            const QString shown = shownFolder(folder);
            failure = [shown] {
                return OvikLanguageResolver::pick(QStringLiteral("폴더를 만들 수 없었어요 (") + shown + QStringLiteral(")"),
                                                  QStringLiteral("could not create the folder ") + shown);
            };
        } else {
            // Whole or not at all: a note cut short by a full disk is never
            // put in place of the one that was there.
            try {
                ObsidianExporter::writeNote(QDir(folder).filePath(day + QStringLiteral(".md")), text);
            } catch (const std::exception&) {
                // Keeps the exception alive after the catch block ends. The status line throws it
                // again at each reading to word the reason in the language of that moment, which a
                // plain reference could not do.
                const std::exception_ptr error = std::current_exception();
                failure = [error] {
                    try {
                        std::rethrow_exception(error);
                    } catch (const std::exception& e) {
                        return ObsidianExporter::failureReason(e);
                    } catch (...) {
                    }
                    return QString();
                };
            }
        }
        // Fixed at the time of the run, so the line still names the place this note went to if a
        // vault is connected or removed later.
        const bool vault = intoVault();
        const QString shownPlace = shownFolder(folder);
        const auto place = [vault, shownPlace] {
            return vault ? OvikLanguageResolver::pick(QStringLiteral("옵시디언"), QStringLiteral("Obsidian")) : shownPlace;
        };
        if (!failure) {
            outcome = Outcome::written;
            const qsizetype m = contents.size();
            const bool insightWritten = insight.has_value();
            setLastResult([day, place, m, insightWritten] {
                return OvikLanguageResolver::pick(
                    day + QStringLiteral(" 정리를 ") + place() + QStringLiteral("에 저장했어요 — 회의 ")
                        + QString::number(m) + QStringLiteral("개")
                        + (insightWritten ? QString() : QStringLiteral(" (인사이트는 건너뜀)")) + QStringLiteral("."),
                    QStringLiteral("Saved the ") + day + QStringLiteral(" digest to ") + place() + QStringLiteral(" — ")
                        + QString::number(m) + QStringLiteral(" meeting") + plural(m)
                        + (insightWritten ? QString() : QStringLiteral(" (insights skipped)")) + QStringLiteral("."));
            });
        } else {
            outcome = Outcome::writeFailed;
            setLastResult([vault, failure] {
                return OvikLanguageResolver::pick(
                    (vault ? QStringLiteral("옵시디언에") : QStringLiteral("노트 폴더에")) + QStringLiteral(" 쓰지 못했어요: ")
                        + failure(),
                    (vault ? QStringLiteral("Couldn't write to Obsidian: ")
                           : QStringLiteral("Couldn't write to the notes folder: "))
                        + failure());
            });
        }
    }
    // Written, failed and empty runs all come through here. The result is already set by now, so a
    // listener to this signal reads the new line.
    setRunning(false);
    // The moment the run ended by the wall clock, not the `now` passed in, which decides only
    // which day is gathered.
    m_lastRunAt = QDateTime::currentDateTimeUtc();
    emit lastRunAtChanged();
    co_return outcome;
}

std::optional<MeetingNoteMarkdown::Content> NightlyDigest::content(const RecordingSession& session)
{
    const SessionNote* note = session.note();
    if (!note)
        return std::nullopt;
    const std::optional<QString> summary = note->summaryMarkdown();
    // A summary of blanks alone counts as none, so it neither exports a meeting nor puts it into
    // the daily note.
    if (!summary || summary->trimmed().isEmpty())
        return std::nullopt;
    MeetingNoteMarkdown::Content c;
    c.title = session.title();
    c.date = session.createdAt();
    c.summary = summary->trimmed();
    c.decisions = MeetingNoteMarkdown::decodeDecisions(note->decisionsJSON());
    c.actionItems = MeetingNoteMarkdown::decodeActionItems(note->actionItemsJSON());
    c.durationSeconds = session.duration();
    // The id is left unset, not empty, when the recording has no directory name.
    if (!session.directoryName().isEmpty())
        c.recordingId = session.directoryName();
    return c;
}

QString NightlyDigest::renderDailyNote(const QString& dayKey, const QList<MeetingNoteMarkdown::Content>& contents,
                                       const QStringList& noteNames, const QString& entries,
                                       const std::optional<QString>& insight)
{
    const qsizetype n = contents.size();
    qint64 minutes = 0;
    qsizetype actions = 0;
    for (const MeetingNoteMarkdown::Content& c : contents) {
        const double seconds = c.durationSeconds.value_or(0);
        // Each meeting is cut to whole minutes before adding: two of 90 seconds give 1 + 1 = 2,
        // not 3. A missing length counts as 0, and so does one that is not finite, since
        // converting it to an integer is undefined.
        minutes += std::isfinite(seconds) ? qint64(std::trunc(seconds / 60)) : 0;
        actions += c.actionItems.size();
    }
    // The meeting count is always shown, while minutes and actions appear only above zero. Two
    // meetings of 30 and 15 minutes without actions give "2 meetings · 45 min total".
    QStringList counts{OvikLanguageResolver::pick(QStringLiteral("회의 %1개").arg(n),
                                                  QString::number(n) + QStringLiteral(" meeting") + plural(n))};
    if (minutes > 0)
        counts << OvikLanguageResolver::pick(QStringLiteral("총 %1분").arg(minutes),
                                             QStringLiteral("%1 min total").arg(minutes));
    if (actions > 0)
        counts << OvikLanguageResolver::pick(QStringLiteral("액션 %1개").arg(actions),
                                             QString::number(actions) + QStringLiteral(" action") + plural(actions));

    // The block between the "---" lines is front matter, which readers recognise only at the very
    // start of the file, so nothing may be put before it.
    QStringList lines{QStringLiteral("---"), QStringLiteral("date: ") + dayKey, QStringLiteral("source: ovik"),
                      QStringLiteral("type: daily"), QStringLiteral("---"), QString(), QStringLiteral("# ") + dayKey,
                      QString(), counts.join(QStringLiteral(" · ")), QString()};
    if (insight)
        lines << *insight;
    lines << QStringLiteral("# ") + OvikLanguageResolver::pick(QStringLiteral("오늘의 기록"), QStringLiteral("Today's records"))
          << QString() << entries
          << QStringLiteral("## ") + OvikLanguageResolver::pick(QStringLiteral("개별 회의록"), QStringLiteral("Individual notes"));
    for (const QString& name : noteNames)
        lines << QStringLiteral("- [[") + name + QStringLiteral("]]");
    // The empty last item makes join() end the file with a line break.
    lines << QString();
    return lines.join(u'\n');
}

std::optional<QString> NightlyDigest::vitalsContextLine(const std::optional<VitalsContext>& vitals)
{
    if (!vitals)
        return std::nullopt;
    QStringList parts;
    if (vitals->readiness)
        parts << QStringLiteral("readiness %1/100").arg(*vitals->readiness);
    // Zero minutes of sleep is left out instead of being told as a sleepless night. In the same
    // way, interruptions are told only together with some focus time.
    if (vitals->asleepMinutes && *vitals->asleepMinutes >= 1)
        parts << QStringLiteral("slept %1 minutes").arg(*vitals->asleepMinutes);
    if (vitals->solmMinutes > 0)
        parts << QStringLiteral("%1 minutes of focus, %2 interruptions absorbed").arg(vitals->solmMinutes).arg(vitals->absorbed);
    if (parts.isEmpty())
        return std::nullopt;
    // Readiness 72, 410 minutes asleep, 50 of focus and 3 absorbed give "readiness 72/100, slept
    // 410 minutes, 50 minutes of focus, 3 interruptions absorbed". The words are the same in every
    // interface language, as they go to the model and not to the screen.
    return parts.join(QStringLiteral(", "));
}

std::optional<QString> NightlyDigest::vitalsContextLine() const
{
    // The source is asked at each call, so the request gets the values of that moment. Calling an
    // empty std::function would throw, hence the test.
    return vitalsContextLine(m_vitals ? m_vitals() : std::nullopt);
}

} // namespace ovik
