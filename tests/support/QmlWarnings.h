#pragma once

#include <QString>
#include <QStringList>

namespace ovik::test {

// Whether `line` (one line of a program's standard error) is a warning the
// QML engine printed about a document: a binding that could not assign its
// value ("Unable to assign [undefined] to bool"), a binding loop, or a
// script error (TypeError, ReferenceError), each after the document's
// location as Qt prints it ("qrc:/…/Row.qml:87:5: …", "<Unknown File>: …").
// Ordinary log lines, and the program's own console output ("qml: …"), are
// not.
bool isQmlWarning(const QString& line);

// The lines of `log` that are QML warnings, in order.
QStringList qmlWarnings(const QString& log);

} // namespace ovik::test
