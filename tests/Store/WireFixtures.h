#pragma once

#include "TempHome.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace ovik::test {

// The bytes of a checked-in file of tests/data/Store.
inline QByteArray storeFixture(const QString& name)
{
    QFile file(testDataDir() + QStringLiteral("/Store/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing fixture " << name.toStdString();
        return {};
    }
    return file.readAll();
}

// "2025-03-04T10:20:30.750Z" and the like, to the millisecond.
inline QDateTime utc(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs).toUTC();
}

} // namespace ovik::test
