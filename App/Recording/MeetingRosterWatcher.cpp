#include "App/Recording/MeetingRosterWatcher.h"

#include "App/Recording/ScreenGrab.h"
#include "Core/OvikCloud.h"
#include "Core/TraceLog.h"
#include "Core/UserDefaults.h"
#include "Intelligence/Generators.h"

#include <QSocketNotifier>
#include <QTimer>

#include <coroutine>

#include <sys/timerfd.h>
#include <unistd.h>

namespace ovik {

namespace {

class BoottimeClock final : public WatchClock {
public:
    class FdAlarm final : public Alarm {
    public:
        FdAlarm(std::chrono::milliseconds delay, std::function<void()> wake) : m_wake(std::move(wake))
        {
            m_fd = ::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
            if (m_fd < 0) {
                // No timer file descriptor: an ordinary timer is the next best.
                m_timer = std::make_unique<QTimer>();
                m_timer->setSingleShot(true);
                m_timer->setTimerType(Qt::PreciseTimer);
                QObject::connect(m_timer.get(), &QTimer::timeout, [this] { fire(); });
                m_timer->start(delay);
                return;
            }
            const qint64 ms = std::max<qint64>(delay.count(), 1);
            itimerspec spec{};
            spec.it_value.tv_sec = time_t(ms / 1000);
            spec.it_value.tv_nsec = long((ms % 1000) * 1000000);
            ::timerfd_settime(m_fd, 0, &spec, nullptr);
            m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
            QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
                uint64_t expirations = 0;
                [[maybe_unused]] const ssize_t n = ::read(m_fd, &expirations, sizeof expirations);
                m_notifier->setEnabled(false);
                fire();
            });
        }
        ~FdAlarm() override
        {
            m_notifier.reset();
            if (m_fd >= 0)
                ::close(m_fd);
        }

    private:
        void fire()
        {
            if (std::function<void()> wake = std::exchange(m_wake, nullptr))
                wake();
        }
        int m_fd = -1;
        std::unique_ptr<QSocketNotifier> m_notifier;
        std::unique_ptr<QTimer> m_timer;
        std::function<void()> m_wake;
    };

    std::unique_ptr<Alarm> schedule(std::chrono::milliseconds delay, std::function<void()> wake) override
    {
        return std::make_unique<FdAlarm>(delay, std::move(wake));
    }
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
};

bool autoRosterCaptureOn()
{
    // Only a stored Boolean false switches it off; the settings file keeps a
    // Boolean as the text "false", so that text counts as one, while any
    // other value (a number, another text) leaves it on.
    const std::optional<QVariant> value = UserDefaults::standard().object(QStringLiteral("autoRosterCapture"));
    if (!value)
        return true;
    if (value->typeId() == QMetaType::Bool)
        return value->toBool();
    return !(value->typeId() == QMetaType::QString && value->toString() == QLatin1String("false"));
}

} // namespace

std::shared_ptr<WatchClock> WatchClock::boottime()
{
    static const std::shared_ptr<WatchClock> clock = std::make_shared<BoottimeClock>();
    return clock;
}

// One running watch. The coroutine keeps it alive; the watcher only points
// at it and may go away first.
struct MeetingRosterWatcher::Watch {
    MeetingRosterWatcher* owner = nullptr;
    std::weak_ptr<bool> ownerAlive;
    std::shared_ptr<WatchClock> clock;
    Capture capture;
    bool cancelled = false;
    std::unique_ptr<WatchClock::Alarm> alarm;
    std::coroutine_handle<> sleeper;

    // Resumes the sleeping coroutine from the event loop, never from inside
    // the alarm's own notification or the caller of cancel().
    static void wakeLater(const std::shared_ptr<Watch>& self)
    {
        QTimer::singleShot(0, [self] {
            if (std::coroutine_handle<> h = std::exchange(self->sleeper, nullptr))
                h.resume();
        });
    }

    MeetingRosterWatcher* liveOwner() const { return ownerAlive.expired() ? nullptr : owner; }
};

namespace {

// Sleeps on the watch's clock; answers false when the watch was cancelled.
struct Sleep {
    std::shared_ptr<MeetingRosterWatcher::Watch> watch;
    std::chrono::milliseconds delay;

    bool await_ready() const noexcept { return watch->cancelled; }
    void await_suspend(std::coroutine_handle<> h)
    {
        watch->sleeper = h;
        std::weak_ptr<MeetingRosterWatcher::Watch> weak = watch;
        watch->alarm = watch->clock->schedule(delay, [weak] {
            if (std::shared_ptr<MeetingRosterWatcher::Watch> w = weak.lock())
                MeetingRosterWatcher::Watch::wakeLater(w);
        });
    }
    bool await_resume() const noexcept { return !watch->cancelled; }
};

} // namespace

MeetingRosterWatcher::MeetingRosterWatcher(std::shared_ptr<WatchClock> clock)
    : m_clock(std::move(clock)), m_capture(&MeetingRosterWatcher::captureRoster), m_alive(std::make_shared<bool>(true))
{
}

MeetingRosterWatcher::~MeetingRosterWatcher()
{
    cancel();
}

const QList<std::chrono::seconds>& MeetingRosterWatcher::schedule()
{
    using std::chrono::seconds;
    static const QList<seconds> waits = {seconds(25),  seconds(90),  seconds(240), seconds(300),
                                         seconds(300), seconds(300), seconds(300), seconds(300),
                                         seconds(300), seconds(300), seconds(300), seconds(300)};
    return waits;
}

void MeetingRosterWatcher::start()
{
    if (m_task)
        return;
    if (!autoRosterCaptureOn())
        return;
    m_snapshots.clear();
    auto watch = std::make_shared<Watch>();
    watch->owner = this;
    watch->ownerAlive = m_alive;
    watch->clock = m_clock;
    watch->capture = m_capture;
    m_task = watch;
    run(watch);
}

void MeetingRosterWatcher::beginRecording()
{
    m_snapshots.clear();
}

void MeetingRosterWatcher::cancel()
{
    const std::shared_ptr<Watch> watch = std::exchange(m_task, nullptr);
    if (!watch)
        return;
    watch->cancelled = true;
    watch->alarm.reset();
    if (watch->sleeper)
        Watch::wakeLater(watch);
}

QCoro::Task<> MeetingRosterWatcher::run(std::shared_ptr<Watch> watch)
{
    for (const std::chrono::seconds wait : schedule()) {
        // The awaiter is a named local: GCC 12 mishandles temporaries with
        // destructors inside a co_await expression.
        Sleep sleep{watch, wait};
        const bool awake = co_await sleep;
        if (!awake)
            co_return;
        if (watch->cancelled || !watch->liveOwner())
            co_return;
        const QDateTime capturedAt = watch->clock->now();
        const std::optional<MeetingRoster> roster = co_await watch->capture();
        // A watch cancelled during the capture keeps nothing: its recording
        // has stopped and handed on its snapshots.
        MeetingRosterWatcher* owner = watch->liveOwner();
        if (watch->cancelled || !owner)
            co_return;
        if (roster)
            owner->m_snapshots.append(RosterSnapshot{capturedAt, *roster});
    }
}

QCoro::Task<std::optional<MeetingRoster>> MeetingRosterWatcher::captureRoster()
{
    const std::optional<QString> key = OvikCloud::anthropicKey();
    if (!key || key->isEmpty())
        co_return std::nullopt;
    // A picture the program takes by itself waits for the user's yes; the
    // line says why no roster was read.
    if (!ScreenGrab::preflightAccess()) {
        trace(QStringLiteral("roster: skipped, screen capture not allowed"));
        co_return std::nullopt;
    }
    const std::optional<JpegThumbnail> picture = co_await ScreenGrab::captureMeetingWindow(maxDimension);
    if (!picture)
        co_return std::nullopt;
    const MeetingRosterReader reader(*key, QString::fromLatin1(rosterModel), OvikCloud::anthropicMessagesURL());
    MeetingRoster roster;
    try {
        roster = co_await reader.read(picture->data, picture->mediaType);
    } catch (...) {
        co_return std::nullopt;
    }
    if (!roster.activeSpeaker && roster.participants.isEmpty())
        co_return std::nullopt;
    trace(QStringLiteral("roster: ") + roster.participants.join(QStringLiteral(", ")) + QStringLiteral(" active=")
          + roster.activeSpeaker.value_or(QStringLiteral("-")));
    co_return roster;
}

} // namespace ovik
