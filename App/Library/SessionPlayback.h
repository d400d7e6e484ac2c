#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

namespace ovik {

class AudioFilePlayer;
class PlaybackOutput;
class RecordingSession;

// Plays a recording's channel files together: one player per file, all
// started on the same sample, one position (the first player's), one
// length (the longest file's, read as the bar appears). Loaded by the first
// press of play. GUI thread only.
class SessionPlayback : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(double currentTime READ currentTime NOTIFY currentTimeChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString currentTimeText READ currentTimeText NOTIFY currentTimeChanged)
    Q_PROPERTY(QString durationText READ durationText NOTIFY durationChanged)
    Q_PROPERTY(int playerCount READ playerCount NOTIFY playersChanged)

public:
    explicit SessionPlayback(QObject* parent = nullptr);
    ~SessionPlayback() override;

    // The channel files of a recording that are present on this machine, in
    // the order the recording lists them; only files that pass the recording
    // engine's rule for channel files (a folder name and a file name below
    // the sessions folder).
    static QStringList audioURLs(const RecordingSession& session);
    Q_INVOKABLE static QStringList audioFilesOf(QObject* session);
    // What the bar shows in its first place, by where the recording was made
    // and whether its audio was ever here:
    //  "player": a channel file holding audio (a length above 0, or over
    //    4096 bytes when it cannot be read) is here;
    //  "retention": the storage janitor removed its audio (or, in a store
    //    from before that was kept, a recording made here has no assets and
    //    a length);
    //  "otherDevice": made on another device, its audio never downloaded;
    //  "noAudio": it captured none: made here, its files hold no audio (or
    //    it has no files and no length); made on another device, whose pass
    //    found no audio captured;
    //  "missing": made here, its channel files are gone from the folder.
    Q_INVOKABLE static QString barState(QObject* session);
    // Whether the bar offers to download the audio from the relay: for a
    // recording made on another device whose audio is not here, or only
    // some of its channel files (sidesMissingHere), and for one kept before
    // the origin was recorded that has no audio rows.
    Q_INVOKABLE static bool offersDownload(QObject* session);
    // What the notice says is kept: the transcript, the notes, both, or
    // nothing (an empty text) — followed by how to change the retention.
    Q_INVOKABLE static QString keptText(QObject* session);

    bool isPlaying() const { return m_isPlaying; }
    double currentTime() const { return m_currentTime; }
    double duration() const { return m_duration; }
    double progress() const;
    QString currentTimeText() const;
    QString durationText() const;
    int playerCount() const { return int(m_players.size()); }

    // Play or pause; loads the players from `files` first when there are none.
    Q_INVOKABLE void toggle(const QStringList& files);
    void load(const QStringList& files);
    // Before any player is loaded: the length shown becomes the longest of
    // `files` (1 s when none can be read), so that the total is right before
    // the first play. Players loaded already keep theirs.
    Q_INVOKABLE void preview(const QStringList& files);
    // A fraction of the length; every player moves there.
    Q_INVOKABLE void seek(double fraction);
    // Stops every player and drops them; position and length stay.
    Q_INVOKABLE void stop();
    // The bar shows another recording: whatever played stops and its
    // players go, the position is back at 0 and the length is that of
    // `files`, the new recording's own, as if the bar were new.
    Q_INVOKABLE void reset(const QStringList& files);
    void startTicker();
    void handlePlayerFinished();

    // The output the players use; replaceable in tests.
    void setOutput(std::shared_ptr<PlaybackOutput> output);
    // The ticker's period (0.25 s).
    static constexpr int tickMs = 250;

    // Players, for tests and the benchmark.
    const std::vector<std::unique_ptr<AudioFilePlayer>>& players() const { return m_players; }

signals:
    void isPlayingChanged();
    void currentTimeChanged();
    void durationChanged();
    void progressChanged();
    void playersChanged();

private:
    void setIsPlaying(bool playing);
    void setCurrentTime(double seconds);
    void setDuration(double seconds);
    void tick();

    std::shared_ptr<PlaybackOutput> m_output;
    std::vector<std::unique_ptr<AudioFilePlayer>> m_players;
    bool m_isPlaying = false;
    double m_currentTime = 0;
    double m_duration = 1.0;
    QTimer m_ticker;
};

} // namespace ovik
