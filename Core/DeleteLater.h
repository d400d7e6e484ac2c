#pragma once

#include <QObject>

#include <memory>

namespace ovik {

// Owns a QObject and hands it to deleteLater() instead of deleting it. Network
// replies and other objects that resume a coroutine from inside one of their
// own signals must be released this way: deleting them while that signal is
// still being delivered crashes in the event loop later.
struct DeleteLaterDeleter {
    void operator()(QObject* object) const
    {
        if (object)
            object->deleteLater();
    }
};

template <typename T>
using LaterPtr = std::unique_ptr<T, DeleteLaterDeleter>;

} // namespace ovik
