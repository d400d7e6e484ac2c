/*
 * Tracks which stored properties a piece of code reads and reports the first later write to one of
 * them. Reads go to the innermost scope of the current thread, found through a thread-local
 * pointer; the tracking function then turns the collected reads into signal connections.
 */
#include "Store/Observation.h"

#include "Store/StoredObject.h"

#include <QPointer>

#include <memory>

namespace ovik {

thread_local ObservationScope* detail::currentObservationScope = nullptr;

ObservationScope::ObservationScope() : m_previous(detail::currentObservationScope)
{
    detail::currentObservationScope = this;
}

ObservationScope::~ObservationScope()
{
    // Restores the outer scope, so scopes must end in reverse order on the thread that made them.
    detail::currentObservationScope = m_previous;
}

void recordObservedRead(const StoredObject* object, int property)
{
    ObservationScope* scope = detail::currentObservationScope;
    if (!scope)
        return;
    const ObservedRead read{object, property};
    if (!scope->m_reads.contains(read))
        scope->m_reads.append(read);
}

void withObservationTracking(const std::function<void()>& apply, std::function<void()> onChange)
{
    QList<ObservedRead> reads;
    {
        ObservationScope scope;
        apply();
        reads = scope.reads();
    }
    if (reads.isEmpty())
        return;

    struct Tracking {
        std::function<void()> onChange;
        QList<QMetaObject::Connection> connections;
        bool fired = false;
    };
    // Shared by all the connections, so one firing ends them all. If `apply` reads property 2 of
    // one object twice and property 0 of another, two connections are made, and a write to either
    // one drops both.
    auto tracking = std::make_shared<Tracking>();
    tracking->onChange = std::move(onChange);
    for (const ObservedRead& read : reads) {
        auto* object = const_cast<StoredObject*>(read.object);
        const int property = read.property;
        tracking->connections.append(QObject::connect(
            object, &StoredObject::propertyWritten, object, [tracking, property](int written) {
                if (written != property || tracking->fired)
                    return;
                const auto keep = tracking; // outlives the disconnection below
                // Set before `onChange` runs, so a write made inside it cannot fire this tracking
                // again.
                keep->fired = true;
                for (const auto& c : std::as_const(keep->connections))
                    QObject::disconnect(c);
                if (keep->onChange)
                    keep->onChange();
            }));
    }
}

} // namespace ovik
