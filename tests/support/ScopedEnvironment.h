#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

namespace ovik::test {

// Sets and unsets environment variables for as long as it lives, and puts
// every one it touched back as it was (set or unset) when it ends, whichever
// way the test ends. Changes of TZ are applied to the C library at once.
//
// Every change first waits for the work still running on the program's
// pools (left by this case or an earlier one): the C library's getenv, which
// the sound server's client, the time zone code and others call on those
// threads, reads the environment with no lock, and a change under it reads
// freed memory. Work still running after `settleLimitMs` fails the test.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    // Sets one variable right away.
    ScopedEnvironment(const char* name, const QByteArray& value) { set(name, value); }
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    void set(const char* name, const QByteArray& value);
    void unset(const char* name);

    static constexpr int settleLimitMs = 30000;

private:
    struct Saved {
        QByteArray name;
        std::optional<QByteArray> value;  // nothing when it was unset
    };
    void remember(const char* name);

    QList<Saved> m_saved;
};

} // namespace ovik::test
