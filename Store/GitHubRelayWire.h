#pragma once

#include "Store/GitHubRelay.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace ovik {

// How GitHubRelay reads the replies of the repository contents API and
// forms the paths of its requests. Pure functions, no network; GitHubRelay
// runs them on the replies it receives.
namespace GitHubRelayWire {

// Each "/"-separated segment of `path` percent-encoded, joined by "/"; none
// when a segment is empty, "." or "..".
std::optional<QByteArray> encodedSegments(const QString& path);

// The reply body as JSON; DecodingError when it is not JSON.
QJsonDocument parseJson(const QByteArray& body);

// What the reply of a file read holds.
struct Content {
    // decoded: `accept` took the Base64 content; notInline: the file is too
    // large to be inlined (empty content, encoding "none") and must be read
    // raw; unexpected: no text `sha` and strict Base64 `content` (line feeds
    // between its lines allowed); undecodable: `accept` refused the bytes.
    enum Kind { decoded, notInline, unexpected, undecodable } kind = unexpected;
    QString sha;  // empty unless decoded, notInline or undecodable
};

// Reads the reply of a file read; the decoded content is handed to
// `accept`, which tells whether it decodes as the expected value.
// DecodingError when the body is not JSON.
Content readContent(const QByteArray& body, const std::function<bool(const QByteArray&)>& accept);

// The entries of the reply of a folder listing, in its order: the elements
// with a text `name` and `sha`, others skipped. None when the reply is JSON
// but not an array; DecodingError when it is not JSON.
std::optional<QList<GitHubRelay::Entry>> readListing(const QByteArray& body);

} // namespace GitHubRelayWire

} // namespace ovik
