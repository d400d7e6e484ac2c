/*
 * Shared base for the vitals tests: a fixture with its own home and a known language, builders for
 * times and records, and a scope that swaps the process's zone and locale. The builders take plain
 * numbers, so expected values can be worked out by hand.
 */
#pragma once

#include "Vitals/DailyVitals.h"

#include "Core/OvikLanguageResolver.h"

#include "AwaitTask.h"
#include "ScopedEnvironment.h"
#include "TempHome.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <QCoro/QCoroTask>

#include <ostream>
#include <utility>

#include <gtest/gtest.h>

// Stands in the global namespace, where QString lives, because GoogleTest finds PrintTo by the
// argument's type.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << '"' << bytes.toStdString() << '"';
}

namespace ovik::test {

// Every case has its own home (settings included) and starts in English.
class VitalsTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        // The home must exist first, since the language choice is stored in its settings.
        TempHomeTest::SetUp();
        english();
    }

public:
    // Public so that helpers outside the fixture can switch language through both().
    static void english() { OvikLanguageResolver::setChoice(OvikLanguageChoice::english); }
    static void korean() { OvikLanguageResolver::setChoice(OvikLanguageChoice::korean); }

    // The Korean and the English result of `make`.
    template <typename Make>
    static std::pair<QString, QString> both(Make make)
    {
        // `make` runs twice, Korean first, and English is set again afterwards.
        korean();
        const QString ko = make();
        english();
        const QString en = make();
        return {ko, en};
    }
};

inline QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc());
}

inline QDateTime at(const QTimeZone& zone, int y, int mo, int d, int h, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), zone);
}

inline QUuid uuid(const char* text)
{
    return QUuid(QString::fromLatin1(text));
}

inline QByteArray vitalsData(const QString& name)
{
    QFile f(testDataDir() + QStringLiteral("/Vitals/") + name);
    // ASSERT_* cannot be used in a function that returns a value, so a missing file records a
    // failure and an empty array is returned.
    if (!f.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "missing test data " << name.toStdString();
    return f.readAll();
}

// A day with nothing in it.
inline DailyVitals emptyDay(const QString& day = QStringLiteral("2025-03-09"))
{
    DailyVitals d;
    d.day = day;
    d.updatedAt = utc(2025, 3, 9, 12);
    d.device = QStringLiteral("mac");
    return d;
}

// `interrupted` comes before `handled` here but after it in FocusSession, so take care when
// passing both.
inline FocusSession session(const char* id, const QDateTime& start, qint64 seconds, qint64 interrupted = 0,
                            qint64 handled = 0)
{
    return FocusSession{uuid(id), start, start.addSecs(seconds), QStringLiteral("solm"), handled, interrupted};
}

// Sets the process's local time zone (TZ) and the default locale for as
// long as it lives.
class ScopedLocalTime {
public:
    // m_locale copies the default locale before the body replaces it.
    ScopedLocalTime(const QByteArray& zone, const QLocale& locale) : m_zone("TZ", zone), m_locale(QLocale())
    {
        QLocale::setDefault(locale);
    }
    ~ScopedLocalTime() { QLocale::setDefault(m_locale); }

private:
    ScopedEnvironment m_zone;
    QLocale m_locale;
};

} // namespace ovik::test
