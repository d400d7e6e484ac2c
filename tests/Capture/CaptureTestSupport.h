#pragma once

#include "Capture/CaptureTrace.h"

#include <QString>
#include <QtGlobal>
#include <QStringList>

#include "AwaitTask.h"
#include "ScopedEnvironment.h"
#include "TempHome.h"

#include <mutex>

namespace ovik::test {

// Collects the capture log for one test and unsets the sink afterwards.
class TraceRecorder {
public:
    TraceRecorder()
    {
        CaptureTrace::sink = [this](const QString& line) {
            std::lock_guard lock(m_mutex);
            m_lines.append(line);
        };
    }
    ~TraceRecorder() { CaptureTrace::sink = nullptr; }

    QStringList lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

} // namespace ovik::test
