#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QRandomGenerator;

namespace ovik {

class ChatLogEntry;
class MemoryFact;
class RecordingSession;

// The companion's sentence of the day about the user's memories, shown on
// the home window's stage. Once per calendar day it asks the language model
// for one short Korean sentence and keeps it for the rest of the day; until
// then, and whenever no model can be asked, a line about the days spent
// together and the number of memories stands in. GUI thread only.
class MemoryRemarkProvider : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(bool isGenerating READ isGenerating NOTIFY isGeneratingChanged)

public:
    static constexpr const char* cachePrefix = "ovik.memoryRemark";

    explicit MemoryRemarkProvider(QObject* parent = nullptr);
    ~MemoryRemarkProvider() override;

    QString text() const { return m_text; }
    bool isGenerating() const { return m_isGenerating; }

    // Shows the day's remark: the cached one, else the fallback line, and
    // asks the model for one when a key and memories exist. Never fails.
    void refresh(const QString& userName, const QList<MemoryFact*>& facts, const QList<RecordingSession*>& sessions,
                 const QList<ChatLogEntry*>& chatLog);
    // The same from the hub's store, with the owner's name as the home
    // window shows it.
    Q_INVOKABLE void refreshFromStore();

    // At most five memories for the prompt: the oldest, the two newest, and
    // two of the others at random (no two with the same text).
    QList<MemoryFact*> pickMemories(const QList<MemoryFact*>& facts) const;

    // The prompt for a user name, day number, counts and picked memories.
    static QString prompt(const QString& userName, int days, int memories, int sessions,
                          const QList<MemoryFact*>& picked);
    static QString extraSystem();

    // Tests: the moment taken as now (default: the wall clock) and the
    // generator of the random picks (default: the system's).
    void setNow(std::function<QDateTime()> now) { m_now = std::move(now); }
    void setRandom(QRandomGenerator* random) { m_random = random; }

    // The model's reply (or its failure) for the day of `cacheKey`.
    void finishRequest(bool failed, const QString& reply, const QString& cacheKey, const QString& fallback);

signals:
    void textChanged();
    void isGeneratingChanged();

private:
    void setText(const QString& text);
    void setGenerating(bool generating);

    QString m_text;
    bool m_isGenerating = false;
    std::function<QDateTime()> m_now;
    QRandomGenerator* m_random = nullptr;
};

} // namespace ovik
