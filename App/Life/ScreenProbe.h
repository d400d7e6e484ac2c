#pragma once

#include <QByteArray>
#include <QString>

namespace ovik {

// A self-test of what the program shows: on request it writes every visible
// window and the visible items in it (object name, type, text, rectangles in
// window and screen coordinates, state, a text's elision and what of it is
// drawn, how it draws its text (plain, styled, rich or Markdown), colour,
// size and weight, and the colours of what lies under its letters) as JSON
// lines, so that a test driving the program from outside can see its
// screens by name and judge how readable each text is and whether it shows its text as itself.
//
// Reachable only when the environment switch OVIK_SCREEN_PROBE is "1" at
// start; a normal run ignores the request (the URL "ovik://probe").
class ScreenProbe {
public:
    // Whether the switch is on for this process.
    static bool enabled();
    // Whether `command` (an ovik: URL's command) asks for a probe.
    static bool isRequest(const QString& command);
    // The JSON lines for every visible top-level Qt Quick window.
    static QByteArray describeWindows();
    // Writes describeWindows() whole to filePath() and traces how many lines
    // it wrote. Does nothing when the switch is off.
    static void write();
    // `screen-probe.jsonl` beside the trace log.
    static QString filePath();
};

} // namespace ovik
