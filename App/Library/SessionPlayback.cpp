/*
 * Plays the channel files of a recording together as one, and works out which bar a recording's
 * page shows when its audio can or cannot be played. The static functions judge a recording from
 * its stored rows and the files found on disk, and keep nothing between calls. An instance holds
 * one player per readable file: preview() reads only the length, the first toggle() loads the
 * players, and later ones pause or resume them. While playing, a timer copies the first player's
 * position into the current time, from which progress follows. reset() has to come before another
 * recording's files are shown, since toggle() and preview() ignore their files while players are
 * loaded.
 */
#include "App/Library/SessionPlayback.h"

#include "App/Library/LibraryPasses.h"
#include "App/Library/LibraryText.h"
#include "Platform/Playback/AudioPlayback.h"
#include "Store/AudioAsset.h"
#include "Store/RecordingSession.h"
#include "Store/SessionNote.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace ovik {

SessionPlayback::SessionPlayback(QObject* parent)
    : QObject(parent)
{
    m_ticker.setInterval(tickMs);
    // Qt's default coarse timer may drift by about 5% of the interval; the precise one keeps the
    // displayed position moving evenly.
    m_ticker.setTimerType(Qt::PreciseTimer);
    connect(&m_ticker, &QTimer::timeout, this, &SessionPlayback::tick);
}

SessionPlayback::~SessionPlayback()
{
    m_ticker.stop();
    m_players.clear();  // no finish handler runs once they are gone
}

namespace {

// A channel file at or under this size holds no audio.
constexpr qint64 kEmptyChannelBytes = 4096;

// A channel file holds audio when it has a length; one the player cannot
// read counts by its size (the container alone stays under it).
bool holdsAudio(const QString& file)
{
    // A readable length decides alone: a file of 0 seconds holds no audio however large it is, and
    // the size is never asked.
    if (const std::optional<double> seconds = AudioFilePlayer::fileDuration(file))
        return *seconds > 0;
    return QFileInfo(file).size() > kEmptyChannelBytes;
}

bool present(const std::optional<QString>& text)
{
    return text && !text->trimmed().isEmpty();
}

} // namespace

// The checks run from strongest to weakest, and the first match wins. One file with audio gives
// "player" even when a clean-up date is set or other channels are missing. An object that is null
// or no RecordingSession gives "noAudio".
QString SessionPlayback::barState(QObject* object)
{
    auto* session = qobject_cast<RecordingSession*>(object);
    if (!session)
        return QStringLiteral("noAudio");
    const QStringList files = audioURLs(*session);
    for (const QString& file : files)
        if (holdsAudio(file))
            return QStringLiteral("player");
    if (session->audioClearedAt())
        return QStringLiteral("retention");
    // The device that made it captured no audio: there is none to fetch.
    if (session->recordedElsewhere() && session->noTranscriptReason() == NoTranscriptReason::noAudio
        && files.isEmpty())
        return QStringLiteral("noAudio");
    if (session->recordedElsewhere())
        return QStringLiteral("otherDevice");
    // Files exist, but the loop above found audio in none of them.
    if (!files.isEmpty())
        return QStringLiteral("noAudio");
    // With no audio rows, the duration tells the cases apart: a 90 s recording must once have had
    // audio, so it counts as cleaned up, while one of 0 s never had any.
    if (session->audioAssets().isEmpty())
        return session->duration() > 0 ? QStringLiteral("retention") : QStringLiteral("noAudio");
    // Audio rows are stored, yet none of them leads to a file on disk.
    return QStringLiteral("missing");
}

bool SessionPlayback::offersDownload(QObject* object)
{
    auto* session = qobject_cast<RecordingSession*>(object);
    if (!session)
        return false;
    // A recording kept before where it was made was written down holds no
    // audio rows and no clean-up date: it may well come from another
    // device, whose audio the relay is the only way to fetch, so it keeps
    // its download.
    const bool unmarked =
        !session->audioClearedAt() && session->audioAssets().isEmpty() && session->duration() > 0;
    // A recording made here with its audio rows or clean-up date intact stops at this point, so a
    // local "retention" or "missing" state offers no download.
    if (!session->recordedElsewhere() && !unmarked)
        return false;
    const QString state = barState(session);
    // Some of another device's files are here and play: the rest can still
    // come.
    if (state == QLatin1String("player"))
        return !session->sidesMissingHere().isEmpty();
    // An unmarked recording arrives here as "retention": it has no rows, hence no files, and a
    // duration above 0. "noAudio" and "missing" offer nothing.
    return state == QLatin1String("otherDevice") || state == QLatin1String("retention");
}

QString SessionPlayback::keptText(QObject* object)
{
    auto* session = qobject_cast<RecordingSession*>(object);
    const QString change = LibraryText::pick("보관 기간은 설정 › 저장 공간에서 바꿀 수 있어요.",
                                             "Change the retention period in Settings › Storage.");
    if (!session)
        return change;
    const bool transcript = !session->segments().isEmpty();
    const SessionNote* note = session->note();
    // Any one of the summary, the enhanced notes or the rough notes is enough, and text of
    // whitespace alone does not count.
    const bool notes = note && (present(note->summaryMarkdown()) || present(note->enhancedMarkdown())
                                || !note->roughMarkdown().trimmed().isEmpty());
    QString kept;
    if (transcript && notes)
        kept = LibraryText::pick("전사와 회의록은 그대로 남아 있어요. ", "The transcript and notes are kept. ");
    else if (transcript)
        kept = LibraryText::pick("전사는 그대로 남아 있어요. ", "The transcript is kept. ");
    else if (notes)
        kept = LibraryText::pick("회의록은 그대로 남아 있어요. ", "The notes are kept. ");
    // With neither transcript nor notes the first part stays empty, and only the hint about the
    // setting is shown.
    return kept + change;
}

// Keeps the order of the audio rows but drops those without a path or whose path is no regular
// file, so the list can be shorter than the rows.
QStringList SessionPlayback::audioURLs(const RecordingSession& session)
{
    QStringList files;
    for (const AudioAsset* asset : session.audioAssets()) {
        const std::optional<QString> path = LibraryPasses::current().channelFilePath(*asset);
        if (path && QFileInfo(*path).isFile())
            files.append(*path);
    }
    return files;
}

QStringList SessionPlayback::audioFilesOf(QObject* session)
{
    auto* s = qobject_cast<RecordingSession*>(session);
    return s ? audioURLs(*s) : QStringList();
}

double SessionPlayback::progress() const
{
    // The cap keeps a position slightly past the end, such as 60.1 s of 60 s, at 1.0; a duration
    // of 0 gives 0 instead of a division by zero.
    return m_duration > 0 ? std::min(m_currentTime / m_duration, 1.0) : 0;
}

QString SessionPlayback::currentTimeText() const
{
    return LibraryText::minutesSeconds(m_currentTime);
}

QString SessionPlayback::durationText() const
{
    return LibraryText::minutesSeconds(m_duration);
}

// Takes effect at the next load(): players already made keep the output they were created with.
// With a null output, load() builds players on their own default.
void SessionPlayback::setOutput(std::shared_ptr<PlaybackOutput> output)
{
    m_output = std::move(output);
}

void SessionPlayback::toggle(const QStringList& files)
{
    if (m_players.empty())
        load(files);
    // Still empty after loading means that no file could be read, so the state stays at not
    // playing.
    if (m_players.empty())
        return;
    if (m_isPlaying) {
        for (const auto& player : m_players)
            player->pause();
        setIsPlaying(false);
        m_ticker.stop();
        return;
    }
    // Every player starts on the same sample, a little ahead of now.
    const double at = m_players.front()->deviceCurrentTime() + 0.05;
    for (const auto& player : m_players)
        player->playAt(at);
    setIsPlaying(true);
    startTicker();
}

void SessionPlayback::load(const QStringList& files)
{
    // The new players are gathered apart and replace the old set in one step, once every file has
    // been tried.
    std::vector<std::unique_ptr<AudioFilePlayer>> players;
    for (const QString& file : files) {
        try {
            players.push_back(m_output ? std::make_unique<AudioFilePlayer>(file, m_output)
                                       : std::make_unique<AudioFilePlayer>(file));
        } catch (const PlaybackError&) {
            // A file that cannot be read is left out.
        }
    }
    m_players = std::move(players);
    double longest = 0;
    for (const auto& player : m_players) {
        // The audio thread reports the end; the news is handled here.
        QPointer<SessionPlayback> self(this);
        player->setFinishHandler([self] {
            QMetaObject::invokeMethod(self, [self] {
                if (self)
                    self->handlePlayerFinished();
            }, Qt::QueuedConnection);
        });
        player->prepareToPlay();
        longest = std::max(longest, player->duration());
    }
    // The longest channel sets the length: 61.2 s and 60.8 s give 61.2 s. Without players, 1.0
    // stands in so that the duration stays above zero.
    setDuration(m_players.empty() ? 1.0 : longest);
    emit playersChanged();
}

// Shows the length before anything is played, without creating players. Loaded players have
// already set the duration, so it leaves that alone.
void SessionPlayback::preview(const QStringList& files)
{
    if (!m_players.empty())
        return;
    double longest = 0;
    bool any = false;
    for (const QString& file : files) {
        if (const std::optional<double> seconds = AudioFilePlayer::fileDuration(file)) {
            any = true;
            longest = std::max(longest, *seconds);
        }
    }
    setDuration(any ? longest : 1.0);
}

void SessionPlayback::seek(double fraction)
{
    // Written as a negation so that a NaN duration is turned away too, which `m_duration <= 0`
    // would let through.
    if (!(m_duration > 0))
        return;
    // Out-of-range fractions land on the ends: 1.2 of a 90 s recording seeks to 90 s, and -0.1 to
    // 0.
    const double target = std::clamp(fraction, 0.0, 1.0) * m_duration;
    for (const auto& player : m_players)
        player->setCurrentTime(target);
    setCurrentTime(target);
}

void SessionPlayback::startTicker()
{
    m_ticker.start();
    // Updates the position at once rather than one interval later.
    tick();
}

void SessionPlayback::tick()
{
    if (m_players.empty()) {
        m_ticker.stop();
        return;
    }
    setCurrentTime(m_players.front()->currentTime());
}

void SessionPlayback::handlePlayerFinished()
{
    for (const auto& player : m_players)
        if (player->isPlaying())
            return;  // a shorter channel ended; a longer one plays on
    // The last channel has ended. The players stay loaded, so the next toggle() starts them again
    // without reading the files anew.
    setIsPlaying(false);
    setCurrentTime(0);
    m_ticker.stop();
}

// Lets go of the players, so the next toggle() loads whatever files it is given. The current time
// and duration keep their values; reset() is what clears them.
void SessionPlayback::stop()
{
    for (const auto& player : m_players)
        player->stop();
    m_players.clear();
    emit playersChanged();
    setIsPlaying(false);
    m_ticker.stop();
}

void SessionPlayback::reset(const QStringList& files)
{
    // Has to come first: preview() returns early while players are loaded, and the old recording's
    // length would never be replaced.
    stop();
    setCurrentTime(0);
    setDuration(1.0);
    preview(files);
}

void SessionPlayback::setIsPlaying(bool playing)
{
    if (playing == m_isPlaying)
        return;
    m_isPlaying = playing;
    emit isPlayingChanged();
}

void SessionPlayback::setCurrentTime(double seconds)
{
    if (seconds == m_currentTime)
        return;
    m_currentTime = seconds;
    emit currentTimeChanged();
    // Progress is computed from both the time and the duration, so each of the two setters
    // announces it.
    emit progressChanged();
}

void SessionPlayback::setDuration(double seconds)
{
    if (seconds == m_duration)
        return;
    m_duration = seconds;
    emit durationChanged();
    emit progressChanged();
}

} // namespace ovik
