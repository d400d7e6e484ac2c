#pragma once

#include "App/Shared/OvikLanguage.h"

#include <QDateTime>
#include <QMap>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <utility>

class QWindow;

namespace ovik {

class AppServices;
class ChatLogEntry;
class ModelContext;
class RecordingCoordinator;
class RecordingSession;

// One conversation as the sidebar lists it, made afresh from the chat log.
struct ConversationSummary {
    QString id;
    QString title;
    QDateTime lastAt;
    int count = 0;
    std::optional<QString> projectName;

    friend bool operator==(const ConversationSummary&, const ConversationSummary&) = default;
};

struct ConversationGroup {
    QString name;
    QList<ConversationSummary> conversations;
};

// The state of the home window (the main window's content) and what its
// controls do: which section shows, the conversation of the home section,
// the library's recording and record screen, the guided tour's focus, the
// stored conversations by project, and the counters of the stage. Follows
// the store, the recorder and the hub's recording to open. GUI thread only.
class HomeController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("Store/RecordingSession.h")
    Q_MOC_INCLUDE(<QWindow>)
    Q_PROPERTY(QString mode READ modeRaw NOTIFY modeChanged)
    Q_PROPERTY(QString activeConversationId READ activeConversationIdText NOTIFY activeConversationIdChanged)
    Q_PROPERTY(ovik::RecordingSession* selectedSession READ selectedSession WRITE setSelectedSession NOTIFY selectedSessionChanged)
    Q_PROPERTY(bool showRecorder READ showRecorder WRITE setShowRecorder NOTIFY showRecorderChanged)
    Q_PROPERTY(bool showSkins READ showSkins WRITE setShowSkins NOTIFY showSkinsChanged)
    Q_PROPERTY(bool showRightRail READ showRightRail WRITE setShowRightRail NOTIFY showRightRailChanged)
    Q_PROPERTY(bool showTour READ showTour NOTIFY showTourChanged)
    Q_PROPERTY(QString tourFocus READ tourFocusRaw NOTIFY tourFocusChanged)
    Q_PROPERTY(bool recorderBusy READ recorderBusy NOTIFY recorderChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY recorderChanged)
    Q_PROPERTY(bool libraryShowsRecordScreen READ libraryShowsRecordScreen NOTIFY libraryChanged)
    Q_PROPERTY(bool libraryShowsBanner READ libraryShowsBanner NOTIFY libraryChanged)
    Q_PROPERTY(QVariantList sidebarSections READ sidebarSections CONSTANT)
    Q_PROPERTY(int sessionCount READ sessionCount NOTIFY storeChanged)
    Q_PROPERTY(int factCount READ factCount NOTIFY storeChanged)
    Q_PROPERTY(int daysTogether READ daysTogether NOTIFY storeChanged)
    Q_PROPERTY(QVariantList recentSessions READ recentSessions NOTIFY storeChanged)
    Q_PROPERTY(QVariantList conversationGroups READ conversationGroupsForView NOTIFY conversationsChanged)
    Q_PROPERTY(QStringList knownProjectNames READ knownProjectNamesForView NOTIFY conversationsChanged)
    Q_PROPERTY(QWindow* homeWindow READ homeWindow WRITE setHomeWindow NOTIFY homeWindowChanged)

public:
    static constexpr const char* onboardedKey = "macOnboarded";

    // On the shared hub and its store.
    explicit HomeController(QObject* parent = nullptr);
    // On a given hub and store (tests).
    HomeController(AppServices& hub, ModelContext* context, QObject* parent = nullptr);
    ~HomeController() override;

    // ---- texts and dates of the stage and the remark ----------------------
    static std::optional<QDateTime> firstDayTogether(const QList<QDateTime>& sessions, const QList<QDateTime>& facts,
                                                     const QList<QDateTime>& chatLog);
    static QString togetherLine(int days, int memories);
    static QString ownerDisplayName(const QString& name);
    static QString greeting(const QString& name, const QDateTime& date);
    Q_INVOKABLE QString greetingNow() const;
    // A recent recording's card: its creation in the abbreviated date style
    // with a short time, in the interface language.
    Q_INVOKABLE static QString cardDate(const QDateTime& createdAt);

    // ---- stored conversations --------------------------------------------
    static QList<ConversationSummary> conversationSummaries(const QList<ChatLogEntry*>& chatLog);
    static QList<ConversationGroup> conversationGroups(const QList<ConversationSummary>& summaries);
    static QStringList knownProjectNames(const QList<ChatLogEntry*>& chatLog);
    QList<ChatLogEntry*> chatLog() const;

    // ---- state ------------------------------------------------------------
    OvikSection mode() const { return m_mode; }
    QString modeRaw() const { return toRaw(m_mode); }
    std::optional<QString> activeConversationId() const { return m_activeConversationId; }
    QString activeConversationIdText() const { return m_activeConversationId.value_or(QString()); }
    RecordingSession* selectedSession() const;
    void setSelectedSession(RecordingSession* session);
    bool showRecorder() const { return m_showRecorder; }
    void setShowRecorder(bool show);
    bool showSkins() const { return m_showSkins; }
    void setShowSkins(bool show);
    // The right rail with the to-do column; shown until the toolbar folds it.
    bool showRightRail() const { return m_showRightRail; }
    void setShowRightRail(bool show);
    bool showTour() const { return m_showTour; }
    std::optional<OvikSection> tourFocus() const { return m_tourFocus; }
    QString tourFocusRaw() const { return m_tourFocus ? toRaw(*m_tourFocus) : QString(); }
    bool recorderBusy() const;
    QString errorMessage() const;
    bool libraryShowsRecordScreen() const;
    bool libraryShowsBanner() const;

    // The sections the sidebar lists, in order, as {id, title, symbol}: those
    // whose page is part of the program.
    QVariantList sidebarSections() const;
    static QList<OvikSection> listedSections();
    static QString sectionSymbol(OvikSection section);
    // Whether the section's page is part of the program.
    static bool sectionAvailable(OvikSection section);

    int sessionCount() const;
    int factCount() const;
    int daysTogether() const;
    QVariantList recentSessions() const;
    QVariantList conversationGroupsForView() const;
    QStringList knownProjectNamesForView() const;

    QWindow* homeWindow() const;
    void setHomeWindow(QWindow* window);

    // ---- operations -------------------------------------------------------
    void selectSection(OvikSection section);
    Q_INVOKABLE void selectSection(const QString& raw);
    Q_INVOKABLE void openConversation(const QString& conversationId);
    Q_INVOKABLE void leaveConversation();
    Q_INVOKABLE void deleteConversation(const QString& conversationId);
    Q_INVOKABLE void assignProject(const QString& name, const QString& conversationId);
    Q_INVOKABLE void openSession(ovik::RecordingSession* session);
    Q_INVOKABLE void startNewRecording();
    Q_INVOKABLE void recordOrOpen();
    // The library's banner: back to the record screen.
    Q_INVOKABLE void showRecordScreen();
    Q_INVOKABLE void closeError();
    // The toolbar's right-rail toggle.
    Q_INVOKABLE void toggleRightRail();

    // ---- the guided tour --------------------------------------------------
    Q_INVOKABLE void startTourIfNeeded();
    void focusTour(const std::optional<OvikSection>& section);
    std::optional<QRectF> tourAnchor(const std::optional<OvikSection>& section) const;
    // A sidebar row's frame in the home window's coordinates.
    Q_INVOKABLE void setSidebarFrame(const QString& section, const QRectF& frame);
    const QMap<OvikSection, QRectF>& sidebarFrames() const { return m_sidebarFrames; }
    // A rectangle of the home window's content on the screen (Qt
    // coordinates): moved by where the content's top-left corner lies.
    static QRectF screenRect(const QRectF& windowRect, const QPointF& contentOrigin);
    std::optional<QRectF> screenRect(const QRectF& windowRect) const;

signals:
    void modeChanged();
    void activeConversationIdChanged();
    void selectedSessionChanged();
    void showRecorderChanged();
    void showSkinsChanged();
    void showRightRailChanged();
    void showTourChanged();
    void tourFocusChanged();
    void recorderChanged();
    void libraryChanged();
    void storeChanged();
    void conversationsChanged();
    void homeWindowChanged();

private:
    void setMode(OvikSection mode);
    void setActiveConversationId(const std::optional<QString>& id);
    void openRequestedSession();
    RecordingCoordinator* coordinator() const;
    template <typename T>
    QList<T*> fetchAll(bool newestFirst, std::optional<int> limit = {}) const;

    QPointer<AppServices> m_hub;
    QPointer<ModelContext> m_context;
    OvikSection m_mode = OvikSection::home;
    std::optional<QString> m_activeConversationId;
    QPointer<RecordingSession> m_selectedSession;
    bool m_showRecorder = false;
    bool m_showSkins = false;
    bool m_showRightRail = true;
    bool m_showTour = false;
    std::optional<OvikSection> m_tourFocus;
    QMap<OvikSection, QRectF> m_sidebarFrames;
    QPointer<QWindow> m_homeWindow;
};

} // namespace ovik
