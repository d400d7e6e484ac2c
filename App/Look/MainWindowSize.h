#pragma once

#include <QMargins>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace ovik {

// The main window's sizes, worked out from the screen's available area.
//
// The home window lays out three columns: the sidebar, the section's
// content and the right rail. The default size gives the content a
// comfortable width beside both side columns where the screen allows, and
// grows on large screens; the minimum is the smallest size at which every
// section still works beside both side columns (and the first-run story
// keeps its own 900 x 640). Neither is ever larger than the available area.
class MainWindowSize : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static constexpr int sidebarWidth = 240;
    // The right rail's width, for when it is part of the home window.
    static constexpr int railWidth = 300;
    // The two one-point dividers between the columns.
    static constexpr int dividers = 2;
    // The section's content: the least at which every view still works,
    // and the width it is given by default.
    static constexpr int contentMinimumWidth = 600;
    static constexpr int contentPreferredWidth = 760;
    static constexpr int minimumHeight = 640;
    static constexpr int preferredHeight = 820;
    // On large screens the default takes this share of the available area.
    static constexpr double largeScreenShare = 0.7;

    explicit MainWindowSize(QObject* parent = nullptr) : QObject(parent) {}

    static QSize minimumFor(const QRect& available);
    static QSize defaultFor(const QRect& available);

    // Where the window's client area goes so that the window, `frame`
    // (what the window manager draws around it) included, lies inside
    // `available` and below `topLimit` (a screen coordinate: the lowest
    // point of the notch's bars; ignored where it would leave less than the
    // minimum height). `wanted` is the client area to keep (a restored or
    // the current one), moved and shrunk only as far as it must; without it
    // the default size is centred in that area. The minimum gives way only
    // where the frame leaves no room for it.
    struct Fit {
        QRect client;
        QSize minimum;
    };
    static Fit fit(const QRect& available, const QMargins& frame, int topLimit, const std::optional<QRect>& wanted);
    // Another window's client area, shrunk and moved only as far as needed
    // for it and its frame to lie inside `available`.
    static QRect keepInside(const QRect& available, const QMargins& frame, const QRect& client);
    // The same window centred in `available` with its frame, shrunk only as
    // far as needed to fit.
    static QRect centredIn(const QRect& available, const QMargins& frame, const QRect& client);

    Q_INVOKABLE QSize minimumSize(const QRect& available) const { return minimumFor(available); }
    Q_INVOKABLE QSize defaultSize(const QRect& available) const { return defaultFor(available); }
    // The primary screen's available area (empty when there is no screen).
    Q_INVOKABLE QRect primaryAvailable() const;
};

} // namespace ovik
