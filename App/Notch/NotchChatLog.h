#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace ovik {

class QueryModel;

// The dashboard's chat column: every stored chat turn of the current
// account's store (every conversation and project), oldest first, followed
// live; the view shows the newest 40 as {text, isUser} maps.
class NotchChatLog : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList entries READ entries NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)

public:
    static constexpr int shown = 40;

    explicit NotchChatLog(QObject* parent = nullptr);
    ~NotchChatLog() override;

    QVariantList entries() const;
    int count() const;

    struct Turn {
        QString role;
        QString text;
    };
    // The newest `shown` turns of `all` (oldest of them first); a turn is
    // the user's only when its role is exactly "user".
    static QVariantList lastTurns(const QList<Turn>& all);

signals:
    void changed();

private:
    void follow();

    std::unique_ptr<QueryModel> m_query;
};

} // namespace ovik
