#pragma once

#include <QList>

#include <functional>

namespace ovik {

class StoredObject;

struct ObservedRead {
    const StoredObject* object;
    int property; // as in StoredObject::propertyWritten
    friend bool operator==(const ObservedRead& a, const ObservedRead& b)
    {
        return a.object == b.object && a.property == b.property;
    }
};

// While it lives, records every stored property read on this thread (each
// (object, property) once). Scopes nest; the innermost one records.
class ObservationScope {
public:
    ObservationScope();
    ~ObservationScope();
    ObservationScope(const ObservationScope&) = delete;
    ObservationScope& operator=(const ObservationScope&) = delete;

    const QList<ObservedRead>& reads() const { return m_reads; }

private:
    friend void recordObservedRead(const StoredObject*, int);
    ObservationScope* m_previous;
    QList<ObservedRead> m_reads;
};

// Runs `apply`, then calls `onChange` once, at the first later write to any
// property that `apply` read, even a write of the value it already holds.
void withObservationTracking(const std::function<void()>& apply, std::function<void()> onChange);

namespace detail {
extern thread_local ObservationScope* currentObservationScope;
}

void recordObservedRead(const StoredObject* object, int property);

} // namespace ovik
