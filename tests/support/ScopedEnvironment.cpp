/*
 * Changes environment variables in fixed steps: the first touch of a name saves its old state,
 * pool work is waited for, the variable is written, and the time zone is reloaded for TZ. The
 * destructor walks the saved list and takes the same wait before each write back.
 */
#include "ScopedEnvironment.h"

#include "Core/OffThread.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <ctime>

namespace ovik::test {

namespace {

// No thread of the program's pools may read the environment while it changes.
void settle(const char* name)
{
    if (!finishPoolWork(ScopedEnvironment::settleLimitMs))
        ADD_FAILURE() << "work on the program's pools still runs; " << name << " is changed under it";
}

void applied(const QByteArray& name)
{
    if (name == "TZ")
        tzset();
}

} // namespace

ScopedEnvironment::~ScopedEnvironment()
{
    for (const Saved& saved : std::as_const(m_saved)) {
        settle(saved.name.constData());
        if (saved.value)
            qputenv(saved.name.constData(), *saved.value);
        else
            qunsetenv(saved.name.constData());
        applied(saved.name);
    }
}

// Only the first change of a variable records what to restore.
void ScopedEnvironment::remember(const char* name)
{
    for (const Saved& saved : std::as_const(m_saved))
        if (saved.name == name)
            return;
    Saved saved{QByteArray(name), std::nullopt};
    // qgetenv gives an empty array both for an unset variable and for one set to nothing, so this
    // test keeps the two apart for the restore.
    if (qEnvironmentVariableIsSet(name))
        saved.value = qgetenv(name);
    m_saved.append(saved);
}

void ScopedEnvironment::set(const char* name, const QByteArray& value)
{
    remember(name);
    settle(name);
    qputenv(name, value);
    applied(name);
}

void ScopedEnvironment::unset(const char* name)
{
    remember(name);
    settle(name);
    qunsetenv(name);
    applied(name);
}

} // namespace ovik::test
