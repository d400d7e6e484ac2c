#pragma once

#include <QByteArray>

#include <functional>
#include <memory>

namespace ovik {

// Tells when the pointer moves anywhere on an X11 display: listens to the
// XInput2 raw motion events of the root window (sent whichever window is
// under the pointer, without grabbing anything). Every batch of motion read
// from the connection calls the handler once; the handler reads the
// position itself when it wants it. Events are read through the event loop
// of the thread that called start().
class X11PointerMotion {
public:
    explicit X11PointerMotion(QByteArray display = {});
    ~X11PointerMotion();
    X11PointerMotion(const X11PointerMotion&) = delete;
    X11PointerMotion& operator=(const X11PointerMotion&) = delete;

    // False when no display answers or it has no XInput2.
    bool start(std::function<void()> moved);
    void stop();
    bool isRunning() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace ovik
