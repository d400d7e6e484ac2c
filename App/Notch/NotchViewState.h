#pragma once

#include "App/Notch/NotchAgent.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QRegion>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace ovik {

// The notch's measurements on the screen that hosts the panel. No Linux
// display reports a camera notch, so the program runs on the fallback
// (180 × 0, no notch); a measured notch is given by tests.
struct NotchGeometry {
    double notchWidth = 180;
    double notchHeight = 0;
    bool hasNotch = false;

    static NotchGeometry fallback() { return {}; }
    // A notch of that size (tests; a display that reports one).
    static NotchGeometry withNotch(double width, double height) { return {width, height, true}; }
    // The panel: max(960, notch width + 800) × 680.
    QSizeF panelSize() const;
    friend bool operator==(const NotchGeometry&, const NotchGeometry&) = default;
};

// What the notch view shows and how big it is: the surface derived from the
// agent's mode and the recorder's phase (a recording overrides every mode),
// its frame size, whether it is drawn collapsed around a notch, and the
// areas that hang from the top centre of the panel for hover and drops.
// GUI thread only.
class NotchViewState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the notch window")
    Q_PROPERTY(Surface surface READ surface NOTIFY surfaceChanged)
    Q_PROPERTY(QString surfaceName READ surfaceName NOTIFY surfaceChanged)
    Q_PROPERTY(QString surfaceText READ surfaceText NOTIFY surfaceChanged)
    Q_PROPERTY(QUrl surfaceUrl READ surfaceUrl NOTIFY surfaceChanged)
    Q_PROPERTY(double frameWidth READ frameWidth NOTIFY surfaceChanged)
    Q_PROPERTY(double frameHeight READ frameHeight NOTIFY surfaceChanged)
    Q_PROPERTY(bool collapsed READ collapsed NOTIFY surfaceChanged)
    Q_PROPERTY(double earWidth READ earWidth NOTIFY surfaceChanged)
    Q_PROPERTY(double notchWidth READ notchWidth CONSTANT)
    Q_PROPERTY(double notchHeight READ notchHeight CONSTANT)
    Q_PROPERTY(bool hasNotch READ hasNotch CONSTANT)
    Q_PROPERTY(double panelWidth READ panelWidth CONSTANT)
    Q_PROPERTY(int barClearance READ barClearance CONSTANT)
    Q_PROPERTY(double panelHeight READ panelHeight CONSTANT)
    Q_PROPERTY(ovik::NotchAgent* agent READ agent CONSTANT)
    Q_PROPERTY(QString notchStyle READ notchStyle NOTIFY notchStyleChanged)
    Q_PROPERTY(int recorderPhase READ recorderPhase WRITE setRecorderPhase NOTIFY surfaceChanged)

public:
    enum class Surface {
        meetingPrompt, screenshotPrompt, planReady, notice, celebrate, idle, menu,
        recording, stopping, readingCapture, chat, dropTarget, dashboard
    };
    Q_ENUM(Surface)
    // The recorder's phase as the view reads it.
    enum class Phase { idle, recording, stopping };

    NotchViewState(NotchAgent& agent, NotchGeometry geometry, QObject* parent = nullptr);

    static Surface surfaceFor(const NotchAgent::Mode& mode, Phase phase);
    static QSizeF frameSize(Surface surface, const NotchGeometry& geometry);
    static bool isCollapsed(Surface surface, const NotchGeometry& geometry);

    // Areas in the panel's coordinates (top-left origin), each centred on
    // the panel's middle with its top on the panel's top.
    static QRectF collapsedHotArea(const NotchGeometry& geometry, double panelWidth);
    static QRectF dashboardArea(const NotchGeometry& geometry, double panelWidth);
    static QRegion dragCatchArea(const NotchGeometry& geometry, double panelWidth);
    static QRectF dropArea(const NotchGeometry& geometry, double panelWidth);
    // What takes the pointer for a surface: what the view draws plus the
    // areas of that surface (hover, drag and drop); the rest of the panel
    // lets every click through.
    static QRegion inputRegion(Surface surface, const NotchGeometry& geometry, double panelWidth);
    // The outline the view draws for a surface (the notch shape: a flat top
    // with bottom corners rounded by 14, or the resting capsule), as the
    // panel's X shape when no compositor blends the rest of the panel.
    static QRegion outlineRegion(Surface surface, const NotchGeometry& geometry, double panelWidth);

    NotchAgent* agent() const { return m_agent; }
    const NotchGeometry& geometry() const { return m_geometry; }
    Surface surface() const;
    QString surfaceText() const;
    // The surface's case name ("idle", "meetingPrompt" …) for the views.
    QString surfaceName() const { return nameOf(surface()); }
    static QString nameOf(Surface surface);
    QUrl surfaceUrl() const;
    double frameWidth() const { return frameSize(surface(), m_geometry).width(); }
    double frameHeight() const { return frameSize(surface(), m_geometry).height(); }
    bool collapsed() const { return isCollapsed(surface(), m_geometry); }
    // Each ear of the collapsed row: 150 while recording or stopping, else 44.
    double earWidth() const;
    double notchWidth() const { return m_geometry.notchWidth; }
    double notchHeight() const { return m_geometry.notchHeight; }
    bool hasNotch() const { return m_geometry.hasNotch; }
    double panelWidth() const { return m_geometry.panelSize().width(); }
    // How far down from the top of the screen the notch's bars reach: the
    // tallest of the surfaces it shows without the pointer on it (notices,
    // prompts, the recording bar), so that a window placed below it is never
    // covered by one. The dashboard, the chat and the drop target open only
    // while the user points at the notch or drags onto it.
    static int barClearance(const NotchGeometry& geometry);
    int barClearance() const { return barClearance(m_geometry); }
    double panelHeight() const { return m_geometry.panelSize().height(); }
    QRegion currentInputRegion() const { return inputRegion(surface(), m_geometry, panelWidth()); }
    QRegion currentOutlineRegion() const { return outlineRegion(surface(), m_geometry, panelWidth()); }

    // The "notchStyle" setting ("cozy" by default; only "clean" differs).
    QString notchStyle() const { return m_style; }
    // Reads the setting again (it changed).
    void reloadStyle();

    int recorderPhase() const { return int(m_phase); }
    void setRecorderPhase(int phase);
    void setPhase(Phase phase) { setRecorderPhase(int(phase)); }

    // Hover over the panel at `point` (panel coordinates): opens the
    // dashboard from the collapsed notch's hot area, keeps it open inside
    // the dashboard area and lets it collapse outside.
    Q_INVOKABLE void handleHover(double x, double y);
    // The pointer left the panel.
    Q_INVOKABLE void pointerLeft();

signals:
    void surfaceChanged();
    void notchStyleChanged();

private:
    QPointer<NotchAgent> m_agent;
    NotchGeometry m_geometry;
    Phase m_phase = Phase::idle;
    QString m_style;
};

} // namespace ovik
