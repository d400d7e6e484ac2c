#pragma once

#include <QString>
#include <QUrl>

namespace ovik {

// Where a Composio tool client finds its connected account when the saved
// connections name none: the listing of the user's connected accounts that
// the connectors screen reads, asked at `base` when the client is used, for
// the catalogue connector `toolkitKey` ("GMAIL").
struct ComposioAccountLookup {
    QUrl base;
    QString toolkitKey;
};

} // namespace ovik
