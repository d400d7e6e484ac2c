#pragma once

class QNetworkAccessManager;
class QObject;
class QQmlEngine;
class QUrl;

namespace ovik {

// Nothing a view shows can make the program reach the network: the QML
// engine loads what a view names (images, a rich text's <img>, a
// document) only from a local file, the program's resources or a data:
// address (which holds its bytes itself). Every other address is refused
// without a connection, with a line in the trace log (once per address).
//
// Every QML engine of the program goes through keepLocal() before it loads
// its first document.
namespace LocalOnlyQmlNetwork {

// Whether the engine may load `url`: "file:", "qrc:" (and the resource form
// ":/…") and "data:" only.
bool allows(const QUrl& url);

// Gives `engine` a network access manager factory whose managers refuse
// every address allows() refuses.
void keepLocal(QQmlEngine& engine);

// One such manager (the factory makes them; tests use one directly).
QNetworkAccessManager* createManager(QObject* parent);

} // namespace LocalOnlyQmlNetwork

} // namespace ovik
