// The onboarding gate on real settings and store files: the stored flag,
// the recordings of the store and a count that fails.
#include "App/Onboarding/OnboardingGate.h"

#include "Core/AccountDefaults.h"
#include "Core/AccountStore.h"
#include "Core/UserDefaults.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/RecordingSession.h"

#include "TempHome.h"

#include <QUuid>

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace ovik;

namespace {

class OnboardingGate : public ovik::test::TempHomeTest {
protected:
    std::unique_ptr<ModelContainer> openStore(int recordings)
    {
        const QString path = home().tempDir() + QStringLiteral("/store-%1.sqlite").arg(++m_stores);
        auto container = ModelContainer::open(path);
        for (int i = 0; i < recordings; ++i) {
            container->mainContext()->insert(new RecordingSession(
                QStringLiteral("Standup"), SessionSource::voiceMemo,
                QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), QDateTime::currentDateTimeUtc()));
        }
        container->mainContext()->save();
        m_paths.append(path);
        return container;
    }
    // Takes the recordings' table away under the open store, so that
    // counting fails.
    void breakStore(const QString& path)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        char** names = nullptr;
        int rows = 0, columns = 0;
        ASSERT_EQ(sqlite3_get_table(db, "SELECT name FROM sqlite_master WHERE type='table'", &names, &rows,
                                    &columns, nullptr),
                  SQLITE_OK);
        QStringList tables;
        for (int i = 1; i <= rows; ++i)
            tables << QString::fromUtf8(names[i]);
        sqlite3_free_table(names);
        for (const QString& table : tables) {
            if (table.contains(QStringLiteral("ecording"), Qt::CaseInsensitive)
                || table.contains(QStringLiteral("Session"), Qt::CaseInsensitive)) {
                const QByteArray sql = "DROP TABLE \"" + table.toUtf8() + "\"";
                ASSERT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sql.constData();
            }
        }
        sqlite3_close(db);
    }

    QStringList m_paths;
    int m_stores = 0;
};

} // namespace

TEST_F(OnboardingGate, FlagTimesRecordingsTimesFailingCount)
{
    struct Row {
        const char* name;
        std::optional<bool> flag;
        int recordings;
        bool failing;
        bool story;
        std::optional<bool> flagAfter;
    };
    const Row rows[] = {
        {"fresh account", std::nullopt, 0, false, true, std::nullopt},
        {"recordings without the flag", std::nullopt, 2, false, false, true},
        {"flag false counts as absent", false, 0, false, true, false},
        {"flag false with a recording", false, 1, false, false, true},
        {"flag true without recordings", true, 0, false, false, true},
        {"flag true and a failing store", true, 1, true, false, true},
        {"failing count", std::nullopt, 1, true, true, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UserDefaults::standard().remove(QStringLiteral("macOnboarded"));
        if (row.flag)
            AccountDefaults::setBool(*row.flag, QStringLiteral("macOnboarded"));
        auto store = openStore(row.recordings);
        if (row.failing)
            breakStore(m_paths.last());
        EXPECT_EQ(onboardingGateShowsStory(store->mainContext()), row.story);
        EXPECT_EQ(AccountDefaults::boolean(QStringLiteral("macOnboarded")), row.flagAfter);
    }
    UserDefaults::standard().remove(QStringLiteral("macOnboarded"));
    EXPECT_TRUE(onboardingGateShowsStory(nullptr)) << "no store counts as a failing count";
}

// The flag and the recordings of another account do not count.
TEST_F(OnboardingGate, ReadsTheCurrentAccountsFlag)
{
    AccountDefaults::setBool(true, QStringLiteral("macOnboarded"));
    const OvikAccount work = AccountStore::addAccount(QStringLiteral("Work"), std::nullopt);
    ASSERT_TRUE(AccountStore::switchTo(work.id));
    auto store = openStore(0);
    EXPECT_TRUE(onboardingGateShowsStory(store->mainContext()));
    auto filled = openStore(1);
    EXPECT_FALSE(onboardingGateShowsStory(filled->mainContext()));
    EXPECT_EQ(UserDefaults::standard().boolean(QStringLiteral("acct.") + work.id + QStringLiteral(".macOnboarded")),
              true);
}
