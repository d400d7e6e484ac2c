// The notes of recordings deleted from the library, as the relay reads them.
#include "Core/UserDefaults.h"
#include "Store/SessionDeletions.h"

#include "TempHome.h"

#include <QVariantMap>

using namespace ovik;
using namespace ovik::test;

namespace {

class SessionDeletionsTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        file = home().root() + QStringLiteral("/settings.conf");
    }
    QString file;
    const QDateTime monday{QDate(2026, 3, 2), QTime(9, 0), Qt::UTC};
};

TEST_F(SessionDeletionsTest, ADeleteIsNotedOnceAndPutBackNamesAloneAreForgotten)
{
    UserDefaults settings(file);
    EXPECT_TRUE(SessionDeletions::all(settings).isEmpty());
    SessionDeletions::note(settings, QStringLiteral("A"), monday);
    SessionDeletions::note(settings, QStringLiteral("B"), monday.addSecs(60));
    // The first delete's time stays; an empty name is no recording.
    SessionDeletions::note(settings, QStringLiteral("A"), monday.addSecs(120));
    SessionDeletions::note(settings, QString(), monday);
    EXPECT_EQ(SessionDeletions::all(settings),
              (QHash<QString, QDateTime>{{QStringLiteral("A"), monday}, {QStringLiteral("B"), monday.addSecs(60)}}));
    // Written as the relay writes dates, and read back by another reader of
    // the same file.
    EXPECT_EQ(settings.object(QLatin1String(SessionDeletions::key))->toMap().value(QStringLiteral("A")).toString(),
              "2026-03-02T09:00:00Z");
    EXPECT_EQ(SessionDeletions::all(UserDefaults(file)).size(), 2);

    SessionDeletions::forget(settings, {QStringLiteral("A"), QStringLiteral("never deleted")});
    EXPECT_EQ(SessionDeletions::all(settings).keys(), QStringList{QStringLiteral("B")});
}

TEST_F(SessionDeletionsTest, StoredValuesOfAnotherFormReadAsNoDeletes)
{
    UserDefaults settings(file);
    settings.setString(QLatin1String(SessionDeletions::key), QStringLiteral("A"));
    EXPECT_TRUE(SessionDeletions::all(settings).isEmpty());
    SessionDeletions::note(settings, QStringLiteral("A"), monday);
    EXPECT_EQ(SessionDeletions::all(settings).keys(), QStringList{QStringLiteral("A")});

    // An entry whose time does not read is left out; the others stay.
    settings.setObject(QLatin1String(SessionDeletions::key),
                       QVariantMap{{QStringLiteral("A"), QStringLiteral("yesterday")},
                                   {QStringLiteral("B"), 5},
                                   {QStringLiteral("C"), QStringLiteral("2026-03-02T09:00:00Z")}});
    EXPECT_EQ(SessionDeletions::all(settings).keys(), QStringList{QStringLiteral("C")});
}

} // namespace
