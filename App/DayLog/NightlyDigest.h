#pragma once

#include "App/Memory/ObsidianExporter.h"
#include "Core/UserDefaults.h"
#include "Store/MeetingNoteMarkdown.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimeZone>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace ovik {

class ModelContext;
class RecordingSession;

// Keeps the Obsidian vault in step with the day's meetings: every finished
// meeting note goes into the vault once (and the memories file is
// refreshed), and once a day, from the configured hour, a daily note
// gathers the day's meetings into OVIK/Daily/<day>.md with an optional
// insight section written by the language model.
//
// The relay loop awaits runIfDue() after every pass; the settings window
// starts runNow() and shows `lastResult`. All work runs on the main thread.
// One shared instance.
class NightlyDigest : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(QVariant lastRunAt READ lastRunAtValue NOTIFY lastRunAtChanged)
    Q_PROPERTY(QVariant lastResult READ lastResultValue NOTIFY lastResultChanged)
    Q_PROPERTY(int exportedCount READ exportedCount NOTIFY exportedCountChanged)
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY isEnabledChanged)
    Q_PROPERTY(int hour READ hour NOTIFY hourChanged)

public:
    static constexpr const char* enabledKey = "nightlyObsidianDigest";
    static constexpr const char* hourKey = "nightlyDigestHour";
    static constexpr const char* lastDayKey = "nightlyDigestLastDay";
    static constexpr const char* exportedKey = "obsidianExportedSessionUIDs";
    static constexpr const char* chatModelKey = "chatModel";

    // What the daily note's insight request is told about the user's body
    // and focus; every part optional.
    struct VitalsContext {
        std::optional<int> readiness;
        std::optional<int> asleepMinutes;
        int solmMinutes = 0;
        int absorbed = 0;
    };

    // How a daily-note run ended.
    enum class Outcome { written, emptyDay, writeFailed, busy };

    static NightlyDigest& shared();
    static void setSharedForTesting(NightlyDigest* digest);
    static NightlyDigest* create(QQmlEngine*, QJSEngine*);

    // Not default-constructible, so that QML takes the shared instance
    // through create().
    explicit NightlyDigest(QObject* parent);

    void setDefaults(const UserDefaults& defaults) { m_defaults = defaults; }
    const UserDefaults& defaults() const { return m_defaults; }
    // Where the vitals of today come from (the vitals feature installs it);
    // none gives no context line.
    void setVitalsSource(std::function<std::optional<VitalsContext>()> source) { m_vitals = std::move(source); }

    bool isRunning() const { return m_isRunning; }
    std::optional<QDateTime> lastRunAt() const { return m_lastRunAt; }
    QVariant lastRunAtValue() const { return m_lastRunAt ? QVariant(*m_lastRunAt) : QVariant(); }
    // The last run's result in the interface language shown now: what the
    // run found is kept, its words are made when read (a change of language
    // notifies).
    std::optional<QString> lastResult() const;
    QVariant lastResultValue() const;
    int exportedCount() const { return m_exportedCount; }
    bool isEnabled() const { return m_isEnabled; }
    int hour() const { return m_hour; }

    Q_INVOKABLE void reloadSettings();
    // The automatic run: exports new notes while on, and makes the day's
    // note once from `hour` o'clock. A day whose note could not be written
    // is tried again by the next pass.
    QCoro::Task<> runIfDue(ModelContext& context, QDateTime now, QTimeZone calendar);
    // The manual run: exports and makes the day's note, whatever the settings.
    QCoro::Task<> runNow(ModelContext& context, QDateTime now, QTimeZone calendar);
    // The settings window's action: runNow with the hub's store, the wall
    // clock and the system time zone; nothing without a store or while a
    // run is going. The start and the result go to the trace log.
    Q_INVOKABLE void runNowFromSettings();
    // Exports the notes not exported yet. A meeting that cannot be written
    // is tried again at every run, but traced (and told in `lastResult` by
    // the runs) only when it first fails or fails for another reason.
    int exportNewNotes(ModelContext& context);
    // How many meetings fail to export now.
    qsizetype failingExports() const { return m_failedExports.size(); }
    QCoro::Task<Outcome> runDigest(ModelContext& context, QDateTime now, QTimeZone calendar);

    // ---- the daily note (pure) ----------------------------------------------
    // The meeting content of a session (naming its recording); none without
    // a note or a summary.
    static std::optional<MeetingNoteMarkdown::Content> content(const RecordingSession& session);
    // The day's note; `noteNames` holds the file name (without ".md") of each
    // meeting's own note, in the order of `contents`, for the links to them.
    static QString renderDailyNote(const QString& dayKey, const QList<MeetingNoteMarkdown::Content>& contents,
                                   const QStringList& noteNames, const QString& entries,
                                   const std::optional<QString>& insight);
    static std::optional<QString> vitalsContextLine(const std::optional<VitalsContext>& vitals);
    std::optional<QString> vitalsContextLine() const;

signals:
    void isRunningChanged();
    void lastRunAtChanged();
    void lastResultChanged();
    void exportedCountChanged();
    void isEnabledChanged();
    void hourChanged();

private:
    void setRunning(bool running);
    // The result line is kept as what makes its words.
    using Told = std::function<QString()>;
    void setLastResult(Told told);
    void addExported(int count);
    // The line telling the exports failing now, in the interface language
    // when it is read.
    Told failedExportsLine() const;

    UserDefaults m_defaults;
    std::function<std::optional<VitalsContext>()> m_vitals;
    bool m_isRunning = false;
    std::optional<QDateTime> m_lastRunAt;
    Told m_lastResult;
    int m_exportedCount = 0;
    // A meeting that fails to export: what to tell (in the language of its
    // last try) and the error's kind, the same in every language.
    struct FailedExport {
        ObsidianExporter::ExportFailure told;
        QString cause;
    };
    QHash<QString, FailedExport> m_failedExports;  // by recording (directory name)
    bool m_newExportFailure = false;
    bool m_isEnabled = true;
    int m_hour = 21;
};

} // namespace ovik
