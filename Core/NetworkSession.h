#pragma once

class QNetworkAccessManager;

namespace ovik {

// The one HTTP session of the process. The application owns it (the hub
// makes it and installs it here) and ends it before the application object
// goes; every client sends through it unless it was built with a session of
// its own. Used on the application's main thread only.
class NetworkSession {
public:
    // The installed session. When none is installed (tools and tests without
    // the application's hub), one is made on first use; it belongs to the
    // application object and is destroyed as that object shuts down, before
    // it is gone.
    static QNetworkAccessManager& shared();

    // `session` (not owned) becomes the shared session; nullptr uninstalls
    // it. The owner uninstalls its session before destroying it.
    static void install(QNetworkAccessManager* session);

    // The session a client was built with, else the shared one.
    static QNetworkAccessManager& orShared(QNetworkAccessManager* injected)
    {
        return injected ? *injected : shared();
    }
};

} // namespace ovik
