#pragma once

#include <QCoro/QCoroTask>

#include <chrono>

class QObject;

namespace ovik {

// Suspends the caller for `duration` on a timer that belongs to `owner` and
// resumes it with whether the time passed: true when it did, false as soon
// as `owner` is destroyed or the application quits (its event loop ends, or
// the application object goes) first, and false at once without an owner or
// an application object. A task started and left to run on its own that
// pauses this way ends with its owner or at quit, instead of staying
// suspended, and holding everything its frame holds, for the rest of the
// process. On a false return the task must not touch `owner` again: it may
// be resumed from inside the owner's destructor. Main thread only.
QCoro::Task<bool> sleepWithin(QObject* owner, std::chrono::milliseconds duration);

// Whether the application's event loop has ended for good (its quit has
// begun): network requests and other work that needs the event loop to
// finish can no longer do so. False in a program that never quits its
// event loop (tests).
bool quitHasBegun();

} // namespace ovik
