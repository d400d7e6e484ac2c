/*
 * Holds the state of the home window and turns stored rows into lists that views can show. Setters
 * return early when nothing changes and signal otherwise; the navigation methods are built from
 * them, so the order of calls inside those methods matters. Store changes arrive as a bit mask and
 * recorder changes as signals, and both are passed on as this object's own signals, after which
 * views read the values again. Without a store the lists come back empty and the counts zero.
 * During the tour, row frames reported by the sidebar become screen positions for the orb.
 */
#include "App/Home/HomeController.h"

#include "App/AppServices.h"
#include "App/Companion/CompanionTourSteps.h"
#include "App/Companion/HatchedCompanion.h"
#include "App/Home/TourDirector.h"
#include "App/Shared/OwnerName.h"
#include "App/Recording/RecordingCoordinator.h"
#include "App/Recording/RecordingHub.h"
#include "App/Recording/TranscriptionPlan.h"
#include "Core/DateText.h"
#include "Core/AccountDefaults.h"
#include "Core/Clock.h"
#include "Core/CompanionHomeLogic.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/TraceLog.h"
#include "Core/UserDefaults.h"
#include "Store/ChatLogEntry.h"
#include "Store/MemoryFact.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"

#include <QJSEngine>
#include <QLocale>
#include <QTimeZone>
#include <QVariantMap>
#include <QWindow>

#include <algorithm>
#include <cstdlib>

namespace ovik {

namespace {

constexpr int kTitleLength = 28;

// Both texts are read as UTF-8, since the Korean literals would be garbled as Latin-1.
QString pick(const char* korean, const char* english)
{
    return OvikLanguageResolver::pick(QString::fromUtf8(korean), QString::fromUtf8(english));
}

// A key that was never stored counts as false.
bool holdsTrue(const char* key)
{
    return AccountDefaults::boolean(QString::fromLatin1(key)).value_or(false);
}

// The views of other areas that a section shows; a section whose view is
// not part of the program is left out.
QString sectionView(OvikSection section)
{
    // An empty path means that no view file is needed, and sectionAvailable() takes it as
    // available. A new section left without a case would therefore be listed even if its view is
    // not built in.
    switch (section) {
    case OvikSection::home:
        return {};
    case OvikSection::condition:
        return QStringLiteral("Focus/VitalsView.qml");
    case OvikSection::tasks:
        return QStringLiteral("Todos/CompanionTodoRail.qml");
    case OvikSection::memory:
        return QStringLiteral("Memory/MemorySection.qml");
    case OvikSection::day:
        return QStringLiteral("DayLog/DayLogView.qml");
    case OvikSection::wiki:
        return QStringLiteral("Memory/UserWikiView.qml");
    case OvikSection::library:
        return QStringLiteral("Library/SessionListView.qml");
    case OvikSection::skills:
        return QStringLiteral("Companion/SkillsView.qml");
    case OvikSection::shop:
        return QStringLiteral("Companion/ShopView.qml");
    }
    return {};
}

} // namespace

// The container may be null; the context is then null too, and methods that need the store return
// empty results or do nothing.
HomeController::HomeController(QObject* parent)
    : HomeController(AppServices::shared(),
                     AppServices::shared().container() ? AppServices::shared().container()->mainContext() : nullptr,
                     parent)
{
}

HomeController::HomeController(AppServices& hub, ModelContext* context, QObject* parent)
    : QObject(parent), m_hub(&hub), m_context(context)
{
    // Both flags are read once, here: the tour is due when onboarding is finished and the tour
    // itself is not. focusTour() clears the result when the tour ends.
    m_showTour = holdsTrue(onboardedKey) && !holdsTrue(TourDirector::doneKey);
    if (context) {
        // Each model owns the bit at its modelIndex, so one call can report several kinds at once.
        // A change to chat turns alone raises both signals; a change to facts alone raises only
        // storeChanged.
        connect(context, &ModelContext::objectsChanged, this, [this](quint32 mask) {
            if (mask & ((1u << RecordingSession::modelIndex) | (1u << MemoryFact::modelIndex)
                        | (1u << ChatLogEntry::modelIndex)))
                emit storeChanged();
            if (mask & (1u << ChatLogEntry::modelIndex))
                emit conversationsChanged();
        });
    }
    // These connections are made once, so the recording hub has to exist before this controller
    // for its phase changes to reach the views. The phase also decides between record screen and
    // banner, hence libraryChanged beside recorderChanged.
    if (RecordingCoordinator* recorder = coordinator()) {
        connect(recorder, &RecordingCoordinator::phaseChanged, this, [this] {
            emit recorderChanged();
            emit libraryChanged();
        });
        connect(recorder, &RecordingCoordinator::errorMessageChanged, this, &HomeController::recorderChanged);
    }
    connect(&hub, &AppServices::sessionToOpenChanged, this, &HomeController::openRequestedSession);
    // A recording asked for before the window was there.
    openRequestedSession();
}

HomeController::~HomeController() = default;

// Looked up anew on every call instead of being kept. Null when the hub or its recording part is
// absent; callers read that as an idle recorder with no error.
RecordingCoordinator* HomeController::coordinator() const
{
    RecordingHub* recording = m_hub ? m_hub->find<RecordingHub>() : nullptr;
    return recording ? recording->coordinatorPointer() : nullptr;
}

// ---- texts and dates ----------------------------------------------------------

std::optional<QDateTime> HomeController::firstDayTogether(const QList<QDateTime>& sessions,
                                                          const QList<QDateTime>& facts,
                                                          const QList<QDateTime>& chatLog)
{
    return CompanionHomeLogic::firstDayTogether(sessions, facts, chatLog);
}

QString HomeController::togetherLine(int days, int memories)
{
    return CompanionHomeLogic::togetherLine(days, memories);
}

// The ending is added in either interface language, and only once: " Sky " becomes "Sky님", while
// "Sky님" stays as it is. An empty name and the placeholder "Me" both give the fixed default.
QString HomeController::ownerDisplayName(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || trimmed == QLatin1String("Me"))
        return QStringLiteral("하랑님");
    if (trimmed.endsWith(QStringLiteral("님")))
        return trimmed;
    return trimmed + QStringLiteral("님");
}

QString HomeController::greeting(const QString& name, const QDateTime& date)
{
    const int hour = date.toLocalTime().time().hour();
    QString opening;
    // The bounds include whole hours of local time: 10:59 is still morning, 11:00 is afternoon,
    // 21:59 is evening. What remains, 22:00 to 4:59, wraps past midnight and so is left to the
    // last branch.
    if (hour >= 5 && hour <= 10)
        opening = pick("좋은 아침이에요", "Good morning");
    else if (hour >= 11 && hour <= 16)
        opening = pick("좋은 오후예요", "Good afternoon");
    else if (hour >= 17 && hour <= 21)
        opening = pick("좋은 저녁이에요", "Good evening");
    else
        opening = pick("고요한 밤이에요", "Quiet night");
    return opening + QStringLiteral(", ") + ownerDisplayName(name);
}

QString HomeController::greetingNow() const
{
    return greeting(resolvedOwnerName(), Clock::shared().now());
}

// An invalid date gives an empty text. The AP in both patterns switches h to the 12-hour clock, so
// 15:05 shows as 3:05 with the locale's afternoon mark.
QString HomeController::cardDate(const QDateTime& createdAt)
{
    if (!createdAt.isValid())
        return {};
    const QDateTime local = createdAt.toLocalTime();
    return OvikLanguageResolver::isKorean()
        ? OvikLanguageResolver::locale().toString(local, QStringLiteral("yyyy년 M월 d일 AP h:mm"))
        : OvikLanguageResolver::locale().toString(local, QStringLiteral("MMM d, yyyy, h:mm AP"));
}

// ---- stored conversations -------------------------------------------------

QList<ConversationSummary> HomeController::conversationSummaries(const QList<ChatLogEntry*>& chatLog)
{
    // The hash has no order of its own, so `order` keeps the ids as they first appear: turns of a,
    // b, a give [a, b]. Every id listed has at least one turn, which makes first() below valid.
    QStringList order;
    QHash<QString, QList<ChatLogEntry*>> byId;
    for (ChatLogEntry* entry : chatLog) {
        const QString id = entry->conversationId();
        if (!byId.contains(id))
            order.append(id);
        byId[id].append(entry);
    }
    QList<ConversationSummary> summaries;
    for (const QString& id : order) {
        const QList<ChatLogEntry*>& turns = byId[id];
        ChatLogEntry* latest = turns.first();
        // The latest turn is found by its date, not by its place in the list. On equal dates the
        // one met first stays.
        for (ChatLogEntry* turn : turns)
            if (turn->createdAt() > latest->createdAt())
                latest = turn;
        std::optional<QString> firstUser;
        // This search does go by place: it takes the first user turn with text, which is the
        // oldest only if the caller passes the log oldest first, as chatLog() does. With none, the
        // title has only the latest turn's text to work from.
        for (ChatLogEntry* turn : turns)
            if (turn->roleRaw() == QLatin1String("user") && !turn->text().isEmpty()) {
                firstUser = turn->text();
                break;
            }
        ConversationSummary summary;
        summary.id = id;
        summary.title = CompanionHomeLogic::conversationTitle(firstUser, latest->text(), kTitleLength);
        summary.lastAt = latest->createdAt();
        summary.count = int(turns.size());
        // The first turn that carries a non-empty project name decides for the whole conversation;
        // later turns with another name are not looked at.
        for (ChatLogEntry* turn : turns)
            if (const std::optional<QString> project = turn->projectName(); project && !project->isEmpty()) {
                summary.projectName = project;
                break;
            }
        summaries.append(summary);
    }
    // Newest conversation first; the stable sort leaves those with equal dates in order of first
    // appearance.
    std::stable_sort(summaries.begin(), summaries.end(),
                     [](const ConversationSummary& a, const ConversationSummary& b) { return a.lastAt > b.lastAt; });
    return summaries;
}

// Conversations without a project go under the general name in the interface language. A project
// that bears exactly that name shares the group with them.
QList<ConversationGroup> HomeController::conversationGroups(const QList<ConversationSummary>& summaries)
{
    const QString general = pick("일반", "General");
    QList<ConversationGroup> groups;
    for (const ConversationSummary& summary : summaries) {
        const QString name = summary.projectName.value_or(general);
        auto it = std::find_if(groups.begin(), groups.end(), [&](const ConversationGroup& g) { return g.name == name; });
        if (it == groups.end())
            groups.append({name, {summary}});
        else
            it->conversations.append(summary);
    }
    std::stable_sort(groups.begin(), groups.end(), [&](const ConversationGroup& a, const ConversationGroup& b) {
        // The general group goes last whatever its name: General, Zed, Art become Art, Zed,
        // General. Answering false when `a` is the general group, even against itself, keeps the
        // ordering strict, as the sort requires.
        if (a.name == general || b.name == general)
            return b.name == general && a.name != general;
        return QString::localeAwareCompare(a.name, b.name) < 0;
    });
    for (ConversationGroup& group : groups)
        std::stable_sort(group.conversations.begin(), group.conversations.end(),
                         [](const ConversationSummary& a, const ConversationSummary& b) { return a.lastAt > b.lastAt; });
    return groups;
}

// Names are compared after trimming, so "Art" and " Art " count once, but letter case still tells
// them apart. The final sort goes by character code, not by the locale as the groups do.
QStringList HomeController::knownProjectNames(const QList<ChatLogEntry*>& chatLog)
{
    QStringList names;
    for (ChatLogEntry* entry : chatLog)
        if (const std::optional<QString> project = entry->projectName()) {
            const QString trimmed = project->trimmed();
            if (!trimmed.isEmpty() && !names.contains(trimmed))
                names.append(trimmed);
        }
    std::sort(names.begin(), names.end());
    return names;
}

// Sorts by creation date in the store and applies the limit after that order, so a limit of 1 with
// newestFirst false yields the very oldest row. No limit means every row.
template <typename T>
QList<T*> HomeController::fetchAll(bool newestFirst, std::optional<int> limit) const
{
    if (!m_context)
        return {};
    FetchDescriptor<T> descriptor;
    descriptor.fetchLimit = limit;
    descriptor.sortBy.append({QStringLiteral("createdAt"), newestFirst ? SortOrder::Reverse : SortOrder::Forward});
    return m_context->fetch(descriptor);
}

// Oldest first, the order conversationSummaries() needs to find the opening user turn.
QList<ChatLogEntry*> HomeController::chatLog() const
{
    return fetchAll<ChatLogEntry>(false);
}

// ---- state ----------------------------------------------------------------

RecordingSession* HomeController::selectedSession() const
{
    return m_selectedSession.data();
}

// Choosing the session already selected does nothing at all, so it does not close the record
// screen either; openSession() and openRequestedSession() close that themselves. Null clears the
// selection and leaves the record screen as it is.
void HomeController::setSelectedSession(RecordingSession* session)
{
    if (m_selectedSession == session)
        return;
    if (m_selectedSession) {
        // The old session may live on after it is left. Still connected, its later deletion would
        // signal a change of a selection it no longer belongs to.
        disconnect(m_selectedSession, &QObject::destroyed, this, nullptr);
        if (!session)
            trace(QStringLiteral("library: page closed"));
    }
    m_selectedSession = session;
    if (session) {
        // The store's context manages this object. Without the explicit mark, the QML engine could
        // claim a parentless object handed to it and delete it during garbage collection.
        QJSEngine::setObjectOwnership(session, QJSEngine::CppOwnership);
        // If the session is deleted while its page is open, the views must read the selection
        // again rather than keep showing it.
        connect(session, &QObject::destroyed, this, [this] {
            emit selectedSessionChanged();
            emit libraryChanged();
        });
    }
    emit selectedSessionChanged();
    // A recording chosen closes the record screen.
    if (session) {
        trace(QStringLiteral("library: page ") + session->directoryName());
        setShowRecorder(false);
    }
    // Needed for null as well: clearing the selection can swap the banner for the record screen
    // without setShowRecorder() being called.
    emit libraryChanged();
}

void HomeController::setShowRecorder(bool show)
{
    if (m_showRecorder == show)
        return;
    m_showRecorder = show;
    emit showRecorderChanged();
    emit libraryChanged();
}

void HomeController::setShowSkins(bool show)
{
    if (m_showSkins == show)
        return;
    m_showSkins = show;
    emit showSkinsChanged();
}

void HomeController::setShowRightRail(bool show)
{
    if (m_showRightRail == show)
        return;
    m_showRightRail = show;
    emit showRightRailChanged();
    trace(show ? QStringLiteral("home: right rail shown") : QStringLiteral("home: right rail folded"));
}

void HomeController::toggleRightRail()
{
    setShowRightRail(!m_showRightRail);
}

// Everything but idle counts as busy, so a recording that is still being stopped does too.
bool HomeController::recorderBusy() const
{
    RecordingCoordinator* recorder = coordinator();
    return recorder && recorder->phase() != RecordingCoordinator::Phase::idle;
}

QString HomeController::errorMessage() const
{
    RecordingCoordinator* recorder = coordinator();
    return recorder ? recorder->errorMessageText() : QString();
}

// The record screen shows when asked for, or by itself while the recorder is busy and no session
// is selected. With a session selected and the screen not asked for, a busy recorder gets the
// banner instead; the two never show together.
bool HomeController::libraryShowsRecordScreen() const
{
    return m_showRecorder || (recorderBusy() && !m_selectedSession);
}

bool HomeController::libraryShowsBanner() const
{
    return recorderBusy() && !libraryShowsRecordScreen() && m_selectedSession;
}

// The tasks section has a view and a symbol but is not listed, so it gets no sidebar row. The
// order here is the order of the rows.
QList<OvikSection> HomeController::listedSections()
{
    // After the library: the condition page, the skills board and the shop,
    // which no other control of the window reaches.
    return {OvikSection::home,    OvikSection::memory,    OvikSection::day,    OvikSection::wiki,
            OvikSection::library, OvikSection::condition, OvikSection::skills, OvikSection::shop};
}

QString HomeController::sectionSymbol(OvikSection section)
{
    switch (section) {
    case OvikSection::home:
        return QStringLiteral("sparkles");
    case OvikSection::condition:
        return QStringLiteral("bolt.heart");
    case OvikSection::tasks:
        return QStringLiteral("checklist");
    case OvikSection::memory:
        return QStringLiteral("point.3.connected.trianglepath.dotted");
    case OvikSection::day:
        return QStringLiteral("sun.horizon");
    case OvikSection::wiki:
        return QStringLiteral("book.closed");
    case OvikSection::library:
        return QStringLiteral("waveform");
    case OvikSection::skills:
        return QStringLiteral("star.circle");
    case OvikSection::shop:
        return QStringLiteral("bag");
    }
    return {};
}

bool HomeController::sectionAvailable(OvikSection section)
{
    const QString view = sectionView(section);
    return view.isEmpty() || AppServices::hasView(view);
}

// The "id" is the raw text that selectSection() and setSidebarFrame() turn back into a section, so
// views must hand it back unchanged.
QVariantList HomeController::sidebarSections() const
{
    QVariantList list;
    for (OvikSection section : listedSections())
        if (sectionAvailable(section))
            list.append(QVariantMap{{QStringLiteral("id"), toRaw(section)},
                                    {QStringLiteral("title"), title(section)},
                                    {QStringLiteral("symbol"), sectionSymbol(section)}});
    return list;
}

int HomeController::sessionCount() const
{
    return m_context ? m_context->fetchCount(FetchDescriptor<RecordingSession>()) : 0;
}

int HomeController::factCount() const
{
    return m_context ? m_context->fetchCount(FetchDescriptor<MemoryFact>()) : 0;
}

// Only the oldest row of each kind is fetched, since no later one could move the first day. This
// keeps the count cheap however long the history is.
int HomeController::daysTogether() const
{
    QList<QDateTime> sessions, facts, turns;
    for (RecordingSession* session : fetchAll<RecordingSession>(false, 1))
        sessions.append(session->createdAt());
    for (MemoryFact* fact : fetchAll<MemoryFact>(false, 1))
        facts.append(fact->createdAt());
    for (ChatLogEntry* turn : fetchAll<ChatLogEntry>(false, 1))
        turns.append(turn->createdAt());
    return CompanionHomeLogic::daysBetween(firstDayTogether(sessions, facts, turns), Clock::shared().now());
}

// The three newest recordings, passed as plain QObject pointers so that QML can read their
// properties. They are marked as owned by C++ for the same reason as the selected session.
QVariantList HomeController::recentSessions() const
{
    QVariantList list;
    for (RecordingSession* session : fetchAll<RecordingSession>(true, 3)) {
        QJSEngine::setObjectOwnership(session, QJSEngine::CppOwnership);
        list.append(QVariant::fromValue<QObject*>(session));
    }
    return list;
}

// Built from the whole chat log on each call. The "meta" line joins the number of turns, from both
// sides of the conversation, with the local time of the last one; it carries no date.
QVariantList HomeController::conversationGroupsForView() const
{
    QVariantList groups;
    for (const ConversationGroup& group : conversationGroups(conversationSummaries(chatLog()))) {
        QVariantList rows;
        for (const ConversationSummary& summary : group.conversations) {
            const QString time = DateText::time(summary.lastAt.toLocalTime().time());
            rows.append(QVariantMap{
                {QStringLiteral("id"), summary.id},
                {QStringLiteral("title"), summary.title},
                {QStringLiteral("meta"),
                 OvikLanguageResolver::pick(QString::number(summary.count) + QStringLiteral("턴 · ") + time,
                                            QString::number(summary.count) + QStringLiteral(" turns · ") + time)},
            });
        }
        groups.append(QVariantMap{{QStringLiteral("name"), group.name}, {QStringLiteral("conversations"), rows}});
    }
    return groups;
}

QStringList HomeController::knownProjectNamesForView() const
{
    return knownProjectNames(chatLog());
}

QWindow* HomeController::homeWindow() const
{
    return m_homeWindow.data();
}

void HomeController::setHomeWindow(QWindow* window)
{
    if (m_homeWindow == window)
        return;
    m_homeWindow = window;
    emit homeWindowChanged();
}

// ---- operations -----------------------------------------------------------

void HomeController::setMode(OvikSection mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    emit modeChanged();
    trace(QStringLiteral("home: section ") + toRaw(mode));
}

void HomeController::setActiveConversationId(const std::optional<QString>& id)
{
    if (m_activeConversationId == id)
        return;
    m_activeConversationId = id;
    emit activeConversationIdChanged();
}

// Going to any section but home closes the open conversation; choosing home keeps it, so
// openConversation() can rely on that page to show it.
void HomeController::selectSection(OvikSection section)
{
    setMode(section);
    if (section != OvikSection::home)
        setActiveConversationId(std::nullopt);
}

// A text that names no section is ignored and the current page stays.
void HomeController::selectSection(const QString& raw)
{
    if (const std::optional<OvikSection> section = fromRaw<OvikSection>(raw))
        selectSection(*section);
}

// The conversation is set before the section, so whoever reacts to modeChanged already finds the
// right conversation.
void HomeController::openConversation(const QString& conversationId)
{
    setActiveConversationId(conversationId);
    setMode(OvikSection::home);
}

void HomeController::leaveConversation()
{
    setActiveConversationId(std::nullopt);
}

void HomeController::deleteConversation(const QString& conversationId)
{
    if (!m_context)
        return;
    // The loop runs over a list fetched beforehand, so removing entries does not disturb it. One
    // save after the loop covers all the removals.
    for (ChatLogEntry* entry : chatLog())
        if (entry->conversationId() == conversationId)
            m_context->remove(entry);
    try {
        m_context->save();
    } catch (const std::exception&) {
        // The deletion stays in the context; nothing is shown.
    }
    // Otherwise the home page would stay on a conversation that has no turns left.
    if (m_activeConversationId == conversationId)
        leaveConversation();
}

// A name of nothing but spaces is refused before any entry is touched, so it cannot be used to
// take a conversation out of its project.
void HomeController::assignProject(const QString& name, const QString& conversationId)
{
    if (!m_context || name.trimmed().isEmpty())
        return;
    ChatLogEntry::fileConversation(m_context, conversationId, name);
    try {
        m_context->save();
    } catch (const std::exception&) {
        // The names stay in the context; nothing is shown.
    }
}

// The record screen is closed here as well because setSelectedSession() returns early for a
// session that is already selected.
void HomeController::openSession(RecordingSession* session)
{
    setSelectedSession(session);
    setShowRecorder(false);
    setMode(OvikSection::library);
}

// The screen is arranged first and the recorder asked afterwards, so the record screen is up even
// if no recording starts. While the recorder is busy this only navigates, and the running
// recording goes on untouched.
void HomeController::startNewRecording()
{
    setSelectedSession(nullptr);
    setActiveConversationId(std::nullopt);
    setShowRecorder(true);
    setMode(OvikSection::library);
    if (recorderBusy())
        return;
    if (RecordingHub* recording = m_hub ? m_hub->find<RecordingHub>() : nullptr)
        recording->startRecording({}, std::nullopt);
}

// Unlike startNewRecording(), the busy case keeps the selected session, which is there again once
// the record screen is closed.
void HomeController::recordOrOpen()
{
    if (recorderBusy()) {
        setShowRecorder(true);
        setMode(OvikSection::library);
        return;
    }
    startNewRecording();
}

void HomeController::showRecordScreen()
{
    setSelectedSession(nullptr);
    setShowRecorder(true);
}

// The text belongs to the recorder. Emptying it there comes back through errorMessageChanged,
// which makes the views read it again.
void HomeController::closeError()
{
    if (RecordingCoordinator* recorder = coordinator())
        recorder->setErrorMessageText(QString());
}

// Runs both on the hub's signal and once from the constructor. The request is cleared as the last
// step; if that signals again, the second run finds null and stops, and a request is not opened
// twice.
void HomeController::openRequestedSession()
{
    if (!m_hub)
        return;
    RecordingSession* session = m_hub->sessionToOpen();
    if (!session)
        return;
    setShowRecorder(false);
    setSelectedSession(session);
    setMode(OvikSection::library);
    setActiveConversationId(std::nullopt);
    m_hub->setSessionToOpen(nullptr);
}

// ---- the guided tour -----------------------------------------------------

void HomeController::startTourIfNeeded()
{
    // The second test keeps another call from restarting a tour that is already running.
    if (!m_showTour || TourDirector::shared().isActive())
        return;
    // The orb presents the tour, so a stored "off" is switched back on, and the orb shown, before
    // the director starts.
    if (AppServices::storedFloatingCompanion() == false) {
        UserDefaults::standard().setBool(QString::fromLatin1(AppServices::floatingCompanionKey), true);
        if (m_hub)
            m_hub->showFloatingCompanion();
    }
    // The director is shared by the whole program and keeps these callbacks, possibly longer than
    // this controller lives. The guarded pointer turns them into no-ops once the controller is
    // gone.
    QPointer<HomeController> self(this);
    // The tour's promises about recordings follow what a recording made now
    // gets on this computer.
    const TranscriptionPlan plan = TranscriptionPlan::current();
    TourDirector::shared().start(
        companionTourSteps(HatchedCompanion::savedNameOrDefault(),
                           {plan.tourLibraryBody(), plan.tourFirstRecordingBody()}),
        [self](std::optional<OvikSection> section) { return self ? self->tourAnchor(section) : std::nullopt; },
        [self](std::optional<OvikSection> section) {
            if (self)
                self->focusTour(section);
        },
        [self] {
            if (self)
                self->startNewRecording();
        });
}

void HomeController::focusTour(const std::optional<OvikSection>& section)
{
    // A section whose page is not part of the program is not shown; the
    // step still speaks.
    const std::optional<OvikSection> shown = section && sectionAvailable(*section) ? section : std::nullopt;
    if (m_tourFocus != shown) {
        m_tourFocus = shown;
        emit tourFocusChanged();
    }
    // Uses setMode() rather than selectSection(), so the tour can walk through the pages without
    // closing the open conversation.
    if (shown)
        setMode(*shown);
    // Tests `section`, not `shown`: a step whose page is unavailable must not end the tour. Only a
    // call without any section does.
    if (!section && m_showTour) {
        m_showTour = false;
        emit showTourChanged();
    }
}

// No anchor is a normal answer: for a step without a section, a page that is not built in, a row
// whose frame has not been reported yet, or a home window that is hidden.
std::optional<QRectF> HomeController::tourAnchor(const std::optional<OvikSection>& section) const
{
    if (!section || !sectionAvailable(*section))
        return std::nullopt;
    const auto it = m_sidebarFrames.constFind(*section);
    if (it == m_sidebarFrames.constEnd())
        return std::nullopt;
    return screenRect(*it);
}

// Frames are kept in window coordinates, so moving the window does not make them stale. A row not
// yet known reads as an empty rectangle, so an empty first report is dropped like an unchanged
// one.
void HomeController::setSidebarFrame(const QString& raw, const QRectF& frame)
{
    const std::optional<OvikSection> section = fromRaw<OvikSection>(raw);
    if (!section || m_sidebarFrames.value(*section) == frame)
        return;
    m_sidebarFrames.insert(*section, frame);
    // The orb follows a row that moved.
    if (TourDirector::shared().isActive())
        TourDirector::shared().presentCurrent();
}

// Only the position shifts: a 200 × 32 row at (12, 80) in a window whose content starts at (300,
// 150) lies at (312, 230) on the screen, its size unchanged.
QRectF HomeController::screenRect(const QRectF& windowRect, const QPointF& contentOrigin)
{
    return windowRect.translated(contentOrigin);
}

std::optional<QRectF> HomeController::screenRect(const QRectF& windowRect) const
{
    // The window that shows this home view, never another titled window.
    if (!m_homeWindow || !m_homeWindow->isVisible())
        return std::nullopt;
    // The origin is asked for at each call because the user may have moved the window. It is the
    // corner of the content, without the title bar, which is where row frames are measured from.
    return screenRect(windowRect, QPointF(m_homeWindow->mapToGlobal(QPoint(0, 0))));
}

} // namespace ovik
