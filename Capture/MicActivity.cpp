/*
 * Asks the sound server about its record streams, over a connection opened for each call. One
 * function lists every stream index and turns a server error into a CaptureError; the other keeps
 * the running streams of other processes on real inputs and answers a server error with an empty
 * list.
 */
#include "Capture/MicActivity.h"

#include "Capture/CaptureError.h"
#include "Platform/PulseAudio.h"

#include <QCoreApplication>
#include <QSet>

namespace ovik::MicActivity {

QList<uint32_t> processObjects()
{
    try {
        PulseConnection server;
        QList<uint32_t> out;
        for (const auto& o : server.sourceOutputs())
            out.append(o.index);
        return out;
    } catch (const PulseError& e) {
        throw CaptureError::withStatus(CaptureError::ioProcFailed, e.paError());
    }
}

QList<MicUser> activeInputUsers()
{
    QList<MicUser> users;
    try {
        PulseConnection server;
        const auto outputs = server.sourceOutputs();
        QSet<uint32_t> monitors;
        for (const auto& s : server.sources()) {
            if (s.isMonitor)
                monitors.insert(s.index);
        }
        const qint64 self = QCoreApplication::applicationPid();
        for (const auto& o : outputs) {
            if (o.corked || monitors.contains(o.sourceIndex))
                continue;
            // The pid is narrowed to 32 bits below, so a value that would not fit is skipped, like
            // a missing one.
            if (o.pid <= 0 || o.pid == self || o.pid > INT32_MAX)
                continue;
            MicUser user;
            user.pid = int32_t(o.pid);
            if (!o.applicationId.isEmpty())
                user.bundleID = o.applicationId;
            else if (!o.processBinary.isEmpty())
                user.bundleID = o.processBinary;
            // Entries are per stream, so a process with two record streams appears twice.
            users.append(user);
        }
    } catch (const PulseError&) {
        return {};
    }
    return users;
}

} // namespace ovik::MicActivity
