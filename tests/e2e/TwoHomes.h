#pragma once
// Two devices in one e2e case: each a real `ovik` with a home of its own.
// One device's folders are put aside while the other runs (the key ring of
// the desktop session stays, with the same account's keys) and brought
// back. Beside it, the counts of what a fake OpenAI and a fake contents API
// of the relay were asked.
#include "Harness.h"
#include "Wait.h"

#include "FakeContentsApi.h"

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace ovik::e2e {

class TwoHomesTest : public OvikE2eTest {
protected:
    // The relay both devices share: a fake of the repository contents API.
    void SetUp() override
    {
        OvikE2eTest::SetUp();
        m_github = &fakeService("githubHost");
        m_api = std::make_unique<test::FakeContentsApi>(*m_github);
    }

    test::FakeHttpServer& github() { return *m_github; }
    test::FakeContentsApi& api() { return *m_api; }

    QStringList homeFolders()
    {
        return {home().dataHome() + QStringLiteral("/OvikVoiceBeta"), home().dataHome() + QStringLiteral("/OvikVoice"),
                home().configHome() + QStringLiteral("/ovik")};
    }
    bool putAside(const QString& suffix)
    {
        for (const QString& folder : homeFolders())
            if (QFileInfo::exists(folder) && !QDir().rename(folder, folder + suffix))
                return false;
        return true;
    }
    bool bringBack(const QString& suffix)
    {
        for (const QString& folder : homeFolders())
            if (QFileInfo::exists(folder + suffix) && !QDir().rename(folder + suffix, folder))
                return false;
        return true;
    }

    test::FakeHttpServer* m_github = nullptr;
    std::unique_ptr<test::FakeContentsApi> m_api;
};

namespace fakes {

inline bool isTranscription(const test::HttpRequest& request)
{
    return request.path == QLatin1String("/v1/audio/transcriptions");
}

// Transcriptions asked of a fake OpenAI (one upload per channel file).
inline int transcriptions(const test::FakeHttpServer& openAI)
{
    int count = 0;
    for (const test::HttpRequest& request : openAI.requests())
        count += isTranscription(request) ? 1 : 0;
    return count;
}

// Everything else posted there: the notes.
inline int notesAsked(const test::FakeHttpServer& openAI)
{
    int count = 0;
    for (const test::HttpRequest& request : openAI.requests())
        count += request.method == "POST" && !isTranscription(request) ? 1 : 0;
    return count;
}

// Relay passes that reached their chats step (after the recordings' step).
inline int passesSeen(const test::FakeHttpServer& github)
{
    int listings = 0;
    for (const test::HttpRequest& request : github.requests())
        listings += request.method == "GET" && request.path.endsWith("/contents/chats") ? 1 : 0;
    return listings;
}

inline bool waitLong(const std::function<bool()>& condition)
{
    return test::waitUntil(condition, kStartTimeoutMs * 2);
}

} // namespace fakes
} // namespace ovik::e2e
