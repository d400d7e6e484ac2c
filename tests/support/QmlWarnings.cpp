#include "QmlWarnings.h"

#include <QRegularExpression>

namespace ovik::test {

namespace {

// Where the engine says the fault is: a document's address with an optional
// line and column, or "<Unknown File>" for an object made outside any
// document. The message follows after ": ".
constexpr const char* kLocation = R"((?:<Unknown File>|\S+\.m?js|\S+\.qml)(?::\d+){0,2}: )";

// What the engine writes after the location, one form per class of fault.
constexpr const char* kForms[] = {
    // A binding whose value the property cannot take.
    R"(Unable to assign \S.* to \S+)",
    // The same from a script assignment.
    R"((?:Error: )?Cannot assign \S.* to \S+)",
    // Properties that feed each other ("QML Text: Binding loop …").
    R"((?:QML \S+: )?Binding loop detected for property )",
    // Script errors thrown in a binding, handler or function.
    R"(TypeError: )",
    R"(ReferenceError: )",
};

const QRegularExpression& pattern()
{
    static const QRegularExpression re = [] {
        QStringList forms;
        for (const char* form : kForms)
            forms << QString::fromLatin1(form);
        return QRegularExpression(QString::fromLatin1(kLocation) + QStringLiteral("(?:") + forms.join('|')
                                  + QLatin1Char(')'));
    }();
    return re;
}

} // namespace

bool isQmlWarning(const QString& line)
{
    return pattern().match(line).hasMatch();
}

QStringList qmlWarnings(const QString& log)
{
    QStringList found;
    for (const QString& line : log.split(QLatin1Char('\n')))
        if (isQmlWarning(line))
            found << line;
    return found;
}

} // namespace ovik::test
