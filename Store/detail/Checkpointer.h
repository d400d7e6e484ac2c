#pragma once

// Private to Store.

#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

struct sqlite3;

namespace ovik {

// Copies the write-ahead log back into the database file on a thread of its
// own, through its own connection, so that a save never waits for it.
class Checkpointer {
public:
    explicit Checkpointer(const QString& path);
    ~Checkpointer();
    void request();

private:
    void run();
    sqlite3* m_db = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_pending = false;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace ovik
