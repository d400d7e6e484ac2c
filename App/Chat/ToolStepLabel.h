#pragma once

#include <QString>

namespace ovik {

// The text of a chat tool step while the assistant uses a tool, in the
// current language: a fixed label per tool, some followed by one string
// argument of the JSON input (shown whole). Input that is not a JSON object
// reads as no arguments; an unknown tool name comes back unchanged.
QString toolStepLabel(const QString& name, const QString& inputJSON);

// "웹 검색: " / "Web search: " followed by the query.
QString webSearchLabel(const QString& query);

} // namespace ovik
