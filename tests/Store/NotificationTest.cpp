// Every persisted property of every model notifies through its own NOTIFY
// signal when written, as the views see it through the meta-object; and the
// live queries keep the list-model contract under every kind of change.
#include "StoreTestSupport.h"

#include "Store/ActionProposal.h"
#include "Store/ChatLogEntry.h"
#include "Store/MemoryFact.h"
#include "Store/QueryModel.h"
#include "Store/ReplyProposal.h"
#include "Store/TodoTask.h"

#include <QAbstractItemModelTester>
#include <QMetaProperty>
#include <QSignalSpy>

#include <functional>
#include <map>
#include <memory>

using namespace ovik;
using namespace ovik::test;

namespace {

using Notifications = StoreTest;

// A value of the property's type that differs from the current one.
QVariant otherValue(const QMetaProperty& property, const QVariant& current)
{
    // Each value is built from the current one so that it differs from it: 2.0 becomes 3.5, "s"
    // becomes "s written", true becomes false.
    switch (property.metaType().id()) {
    case QMetaType::QString:
        return current.toString() + QStringLiteral(" written");
    case QMetaType::Double:
        return current.toDouble() + 1.5;
    case QMetaType::Bool:
        return !current.toBool();
    case QMetaType::QDateTime:
        return current.toDateTime().addSecs(3600);
    case QMetaType::QUuid:
        // A fresh random id needs no look at the current one; a repeat is practically impossible.
        return QUuid::createUuid();
    default:
        // A type without a case gives an invalid QVariant. The test asserts that the value is
        // valid, so a writable property of a new type stops it there until a case is added above.
        return {};
    }
}

// Writes, through the typed setters, of the properties that the views can
// only read (optional values and relationships), by "Model.property".
using Write = std::function<void(StoredObject*, ModelContext*)>;

template <typename T>
T* as(StoredObject* object)
{
    // The cast is unchecked: T must be the object's real class. That holds for the table below as
    // long as the class in each lambda matches the model name in its key, because the test builds
    // the key from the object's own model.
    return static_cast<T*>(object);
}

const std::map<QString, Write>& typedWrites()
{
    // Built once, on the first call, and returned by reference, so that find() and end() from two
    // separate calls belong to the same map. The lambdas capture nothing and can live as long as
    // the program. StoredSegment.speaker is the one entry that needs the context: it inserts a new
    // speaker record before linking to it.
    static const std::map<QString, Write> writes = {
        {"RecordingSession.processingError", [](StoredObject* o, ModelContext*) { as<RecordingSession>(o)->setProcessingError(QStringLiteral("x")); }},
        {"RecordingSession.meetingApp", [](StoredObject* o, ModelContext*) { as<RecordingSession>(o)->setMeetingApp(QStringLiteral("Zoom")); }},
        {"RecordingSession.participantsJSON", [](StoredObject* o, ModelContext*) { as<RecordingSession>(o)->setParticipantsJSON(QByteArray("[]")); }},
        {"RecordingSession.transcriptSource", [](StoredObject* o, ModelContext*) { as<RecordingSession>(o)->setTranscriptSource(QStringLiteral("localFree:en-US")); }},
        {"RecordingSession.recordedElsewhere", [](StoredObject* o, ModelContext*) { as<RecordingSession>(o)->setRecordedElsewhere(true); }},
        {"RecordingSession.audioClearedAt", [](StoredObject* o, ModelContext*) { as<RecordingSession>(o)->setAudioClearedAt(QDateTime(QDate(2026, 1, 2), QTime(3, 4), Qt::UTC)); }},
        {"RecordingSession.noTranscriptReasonRaw", [](StoredObject* o, ModelContext*) { as<RecordingSession>(o)->setNoTranscriptReason(NoTranscriptReason::noSpeech); }},
        {"RecordingSession.transcriptChannelsRaw", [](StoredObject* o, ModelContext*) { as<RecordingSession>(o)->setTranscriptChannels(QStringList{QStringLiteral("microphone")}); }},
        {"RecordingSession.recordedChannelsRaw", [](StoredObject* o, ModelContext*) { as<RecordingSession>(o)->setRecordedChannels(QStringList{QStringLiteral("microphone"), QStringLiteral("systemAudio")}); }},
        {"RecordingSession.audioAssets", [](StoredObject* o, ModelContext*) { as<RecordingSession>(o)->appendToAudioAssets(new AudioAsset(CaptureChannel::microphone, QStringLiteral("b.m4a"), 1)); }},
        {"RecordingSession.segments", [](StoredObject* o, ModelContext*) { as<RecordingSession>(o)->appendToSegments(new StoredSegment(QStringLiteral("w"), 0, 1, CaptureChannel::microphone, std::nullopt, true)); }},
        {"RecordingSession.note", [](StoredObject* o, ModelContext*) { as<RecordingSession>(o)->setNote(new SessionNote(QStringLiteral("n"))); }},
        {"StoredSegment.speakerKey", [](StoredObject* o, ModelContext*) { as<StoredSegment>(o)->setSpeakerKey(QStringLiteral("mic:A")); }},
        {"StoredSegment.speaker", [](StoredObject* o, ModelContext* c) { as<StoredSegment>(o)->setSpeaker(c->insert(new SpeakerRecord(QStringLiteral("s"), QStringLiteral("#111111")))); }},
        {"SpeakerRecord.email", [](StoredObject* o, ModelContext*) { as<SpeakerRecord>(o)->setEmail(QStringLiteral("a@b.c")); }},
        {"SpeakerRecord.embeddingData", [](StoredObject* o, ModelContext*) { as<SpeakerRecord>(o)->setEmbeddingData(QByteArray("\x01", 1)); }},
        {"SessionNote.enhancedMarkdown", [](StoredObject* o, ModelContext*) { as<SessionNote>(o)->setEnhancedMarkdown(QStringLiteral("e")); }},
        {"SessionNote.summaryMarkdown", [](StoredObject* o, ModelContext*) { as<SessionNote>(o)->setSummaryMarkdown(QStringLiteral("s")); }},
        {"SessionNote.decisionsJSON", [](StoredObject* o, ModelContext*) { as<SessionNote>(o)->setDecisionsJSON(QByteArray("[]")); }},
        {"SessionNote.actionItemsJSON", [](StoredObject* o, ModelContext*) { as<SessionNote>(o)->setActionItemsJSON(QByteArray("[]")); }},
        {"TodoTask.resultMarkdown", [](StoredObject* o, ModelContext*) { as<TodoTask>(o)->setResultMarkdown(QStringLiteral("r")); }},
        {"TodoTask.dueAt", [](StoredObject* o, ModelContext*) { as<TodoTask>(o)->setDueAt(QDateTime::fromSecsSinceEpoch(5, Qt::UTC)); }},
        {"ChatLogEntry.projectName", [](StoredObject* o, ModelContext*) { as<ChatLogEntry>(o)->setProjectName(QStringLiteral("p")); }},
        {"ChatLogEntry.imageData", [](StoredObject* o, ModelContext*) { as<ChatLogEntry>(o)->setImageData(QByteArray("img")); }},
        {"ReplyProposal.subject", [](StoredObject* o, ModelContext*) { as<ReplyProposal>(o)->setSubject(QStringLiteral("s")); }},
        {"ReplyProposal.sentAt", [](StoredObject* o, ModelContext*) { as<ReplyProposal>(o)->setSentAt(QDateTime::fromSecsSinceEpoch(5, Qt::UTC)); }},
        {"ActionProposal.resolvedAt", [](StoredObject* o, ModelContext*) { as<ActionProposal>(o)->setResolvedAt(QDateTime::fromSecsSinceEpoch(5, Qt::UTC)); }},
        {"ActionProposal.note", [](StoredObject* o, ModelContext*) { as<ActionProposal>(o)->setNote(QStringLiteral("n")); }},
    };
    return writes;
}

// Spies on every NOTIFY signal of an object's properties.
class NotifySpies {
public:
    // Counting starts at propertyOffset(), so the spies cover the properties declared by the
    // object's own class and leave out inherited ones such as QObject's objectName.
    explicit NotifySpies(QObject* object)
    {
        const QMetaObject* meta = object->metaObject();
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty p = meta->property(i);
            // A spy needs a real signal, so properties without one are left out. If two properties
            // shared a signal, both names would count the same emission and fired() would hold two
            // entries, which the test rejects; this is how it tells that a signal is the
            // property's own.
            if (p.hasNotifySignal())
                m_spies.emplace(QString::fromLatin1(p.name()), std::make_unique<QSignalSpy>(object, p.notifySignal()));
        }
    }
    // The properties whose signal fired, with how often.
    QMap<QString, int> fired() const
    {
        // Silent properties are left out instead of being listed with 0, so comparing with a map
        // of one entry checks two things at once: the expected signal fired that often, and no
        // other fired.
        QMap<QString, int> out;
        for (const auto& [name, spy] : m_spies)
            if (spy->count() > 0)
                out.insert(name, int(spy->count()));
        return out;
    }

private:
    // Held by pointer because a QSignalSpy is a QObject and can be neither copied nor moved into
    // the map.
    std::map<QString, std::unique_ptr<QSignalSpy>> m_spies;
};

} // namespace

TEST_F(Notifications, EveryWriteFiresThePropertysOwnNotifySignalOnly)
{
    // This session has to come with at least one audio asset, one segment and a note: the list
    // below calls front() on the first two, which is undefined on an empty list, and uses the note
    // as an object of its own.
    auto* session = context->insert(makeSession(QStringLiteral("s"), 1, 1, 2, true));
    const QList<StoredObject*> objects = {
        session,
        session->audioAssets().front(),
        session->segments().front(),
        context->insert(new SpeakerRecord(QStringLiteral("n"), QStringLiteral("#000000"))),
        session->note(),
        context->insert(new TodoTask(QStringLiteral("t"), {}, TaskActionKind::manual, {}, QStringLiteral("user"), at(1))),
        context->insert(new ChatLogEntry(QStringLiteral("user"), {}, QStringLiteral("c"), {}, {}, at(1))),
        context->insert(new MemoryFact({}, {}, {}, at(1))),
        context->insert(new ReplyProposal({}, {}, {}, {}, {}, {})),
        context->insert(new ActionProposal({}, {}, {}, {}, {}, {}, {})),
    };
    // A model added to the schema without an object in the list above stops the test here. Only
    // the numbers are compared, not which models they are.
    ASSERT_EQ(objects.size(), Schema::models().size());
    int checked = 0;
    for (StoredObject* object : objects) {
        const ModelInfo& model = object->modelInfo();
        QStringList names;
        // Properties go first and relationships after them, because the position in this list is
        // later compared with the index that propertyWritten reports.
        for (const PropertyInfo& p : model.properties)
            names << QString::fromLatin1(p.name);
        // Relationships continue the numbering: in a model with 3 properties the first
        // relationship has index 3.
        for (const RelationshipInfo& r : model.relationships)
            names << QString::fromLatin1(r.name);
        for (int index = 0; index < names.size(); ++index) {
            const QString key = QString::fromLatin1(model.name) + QLatin1Char('.') + names[index];
            SCOPED_TRACE(key.toStdString());
            const QMetaObject* meta = object->metaObject();
            // An unknown name gives index -1 and with it an invalid QMetaProperty, which the next
            // assertion catches. So a name in the schema must also exist as a Qt property of the
            // class.
            const QMetaProperty property = meta->property(meta->indexOfProperty(names[index].toLatin1().constData()));
            ASSERT_TRUE(property.isValid());
            ASSERT_TRUE(property.hasNotifySignal());

            // A writable property gets two writes, a read-only one gets a single write from the
            // table. They are collected first so that both kinds run through the same checks
            // below.
            QList<std::function<void()>> writes;
            if (property.isWritable()) {
                const QVariant before = property.read(object);
                const QVariant after = otherValue(property, before);
                ASSERT_TRUE(after.isValid()) << "no test value for " << property.typeName();
                // The closures copy "after" because that variable ends with this branch, before
                // they run; the property and the object live through the whole iteration and are
                // captured by reference.
                writes << [&, after] { EXPECT_TRUE(property.write(object, after)); }
                       << [&, after] { EXPECT_TRUE(property.write(object, after)); };  // an equal value notifies too
            } else {
                // The iterator is checked before it is used, so a read-only property added without
                // an entry in typedWrites() fails with a message instead of dereferencing end().
                const auto write = typedWrites().find(key);
                ASSERT_NE(write, typedWrites().end()) << "a read-only property without a write in the table";
                writes << [&, f = write->second] { f(object, context); };
            }
            for (const auto& write : writes) {
                // New spies for each write start from zero. With spies kept across the loop, the
                // second write of a writable property would show a count of 2.
                NotifySpies spies(object);
                QSignalSpy written(object, &StoredObject::propertyWritten);
                write();
                EXPECT_EQ(spies.fired(), (QMap<QString, int>{{names[index], 1}}));
                // Fatal, because the next line reads the first recorded emission and there must be
                // one.
                ASSERT_EQ(written.count(), 1);
                EXPECT_EQ(written.at(0).at(0).toInt(), index);
                ++checked;
            }
        }
    }
    // A floor against a test that passes without testing: if the schema listed no properties, the
    // loops would run empty and checked would stay 0. A writable property adds 2, a read-only one
    // adds 1.
    EXPECT_GT(checked, 70);
}

namespace {

// Collects what QAbstractItemModelTester reports; any report fails the test.
QStringList g_modelReports;
// At namespace scope, like the reports, because a Qt message handler is a plain function pointer
// and cannot carry state of its own.
QtMessageHandler g_previousHandler = nullptr;

void collectModelReports(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // The category may be null, so it is tested before it is compared. QAbstractItemModelTester
    // logs under "qt.modeltest", which separates its reports from all other output.
    if (context.category && QByteArray(context.category) == "qt.modeltest") {
        // Debug and info messages of the tester are dropped; warnings and anything more severe are
        // kept as failures.
        if (type != QtDebugMsg && type != QtInfoMsg)
            g_modelReports << message;
        return;
    }
    // Messages of other categories go on to the handler that was installed before, so the test
    // does not swallow them.
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

} // namespace

// The live queries keep the item-model contract while rows arrive, change,
// move, leave, and while the request and the store change under them.
TEST_F(Notifications, LiveQueriesKeepTheListModelContract)
{
    // The list is shared by the whole process, so reports left by an earlier run, as with a
    // repeated test, must go before the handler starts to collect.
    g_modelReports.clear();
    g_previousHandler = qInstallMessageHandler(collectModelReports);
    {
        // The queries and testers live in this inner block so that they are destroyed while the
        // handler is still installed; a report made during their destruction counts too.
        Query<RecordingSession> all(context, FetchDescriptor<RecordingSession>({}, {{QStringLiteral("createdAt"), SortOrder::Reverse}}));
        // Filter, order and limit together: only ready sessions, by title, at most 3 rows. Changes
        // can therefore push rows in and out at the limit as well as through the filter.
        Query<RecordingSession> ready(context, FetchDescriptor<RecordingSession>(
                                                   Field("stateRaw") == QStringLiteral("ready"),
                                                   {{QStringLiteral("title"), SortOrder::Forward}}, 3));
        // In Warning mode a broken rule is logged and the test goes on, so the end of the test can
        // show all reports together. Being declared after the queries, the testers are destroyed
        // before the models they watch.
        QAbstractItemModelTester allTester(&all, QAbstractItemModelTester::FailureReportingMode::Warning);
        QAbstractItemModelTester readyTester(&ready, QAbstractItemModelTester::FailureReportingMode::Warning);

        QList<RecordingSession*> sessions;
        for (int i = 0; i < 6; ++i) {
            sessions << context->insert(makeSession(QStringLiteral("s%1").arg(i), 10 + i, 0, 1));
            sessions.last()->setState(SessionState::ready);
        }
        // The queries may catch up later than the change itself, hence the wait. All six sessions
        // are ready, yet the second query stops at its limit of 3.
        ASSERT_TRUE(waitUntil([&] { return all.count() == 6 && ready.count() == 3; }));
        context->save();
        sessions[0]->setCreatedAt(at(100));       // moves to the top
        sessions[5]->setTitle(QStringLiteral("a"));  // moves within the limited query
        // Before the change the limited query showed s0, s1 and s2, with s5 beyond the limit.
        // Renamed to "a" it sorts first, so it enters at row 0 and s2 drops out.
        ASSERT_TRUE(waitUntil([&] { return all.at(0) == sessions[0] && ready.at(0) == sessions[5]; }));
        sessions[1]->setState(SessionState::failed);  // leaves the filtered query
        context->remove(sessions[2]);
        // Six less the removed one is 5. The failed session still counts here, because this query
        // has no filter.
        ASSERT_TRUE(waitUntil([&] { return all.count() == 5; }));
        context->save();
        // The new request has neither filter nor limit, so the failed session comes back and all 5
        // rows show. The count is checked without waiting: setRequest must have updated the rows
        // by the time it returns.
        ready.setRequest(FetchDescriptor<RecordingSession>({}, {{QStringLiteral("title"), SortOrder::Reverse}}));
        EXPECT_EQ(ready.count(), 5);
        // The values are discarded; the point is to read each row through the role that views look
        // up by name.
        for (int i = 0; i < all.count(); ++i)
            (void)all.data(all.index(i), all.roleNames().key("title"));
        // The queries outlive the store they read from and must be empty as soon as it closes,
        // with no wait. The context is not used after this point.
        container.reset();  // the store closes: both empty
        EXPECT_EQ(all.count(), 0);
        EXPECT_EQ(ready.count(), 0);
    }
    // Restored only after the block has closed, so the collector has seen the end of the queries
    // and testers too.
    qInstallMessageHandler(g_previousHandler);
    EXPECT_TRUE(g_modelReports.isEmpty()) << g_modelReports.join('\n').toStdString();
}
