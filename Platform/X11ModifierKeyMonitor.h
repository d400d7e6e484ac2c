#pragma once

#include "Platform/ModifierKeyMonitor.h"

#include <QByteArray>

#include <memory>

namespace ovik {

// Modifier-key monitor on an X11 server: listens to the XInput2 raw key
// events of the root window, which the server sends whichever client has the
// focus, without grabbing anything. Events are read on the thread that
// called start() through its event loop.
class X11ModifierKeyMonitor final : public ModifierKeyMonitor {
public:
    // `display` as in $DISPLAY; empty means the environment's.
    explicit X11ModifierKeyMonitor(QByteArray display = {});
    ~X11ModifierKeyMonitor() override;

    bool start(Handler handler) override;
    void stop() override;
    bool isRunning() const override;

    // Translates an X keysym into our key code; 0 for a key that is not a
    // modifier we track.
    static int keyCodeForKeysym(quint32 keysym);
    // The flag a key sets while it is held; 0 for none.
    static quint64 flagForKeyCode(int keyCode);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace ovik
