/*
 * Turns a tool name into a readable step label by exact, case-sensitive matching, adding one
 * string argument from the JSON input for three of the tools.
 */
#include "App/Chat/ToolStepLabel.h"

#include "Core/OvikLanguageResolver.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace ovik {

QString toolStepLabel(const QString& name, const QString& inputJSON)
{
    // A failed parse yields a null document whose object() is empty, so the lookups below simply
    // miss.
    const QJsonObject input = QJsonDocument::fromJson(inputJSON.toUtf8()).object();
    const auto argument = [&](const char* key) {
        const QJsonValue value = input.value(QLatin1String(key));
        // A missing or non-string value becomes empty text: {"title": 5} with save_note gives just
        // "Saving note: ".
        return value.isString() ? value.toString() : QString();
    };
    const auto pick = [](const char* korean, const char* english) {
        return OvikLanguageResolver::pick(QString::fromUtf8(korean), QString::fromUtf8(english));
    };
    if (name == QLatin1String("search_memory"))
        return pick("기억 검색: ", "Searching memory: ") + argument("query");
    if (name == QLatin1String("list_meetings"))
        return pick("회의 목록 확인", "Listing meetings");
    if (name == QLatin1String("read_meeting"))
        return pick("회의 기록 읽기", "Reading a meeting");
    if (name == QLatin1String("create_todo"))
        return pick("투두 만들기: ", "Creating to-do: ") + argument("title");
    if (name == QLatin1String("save_note"))
        return pick("노트 저장: ", "Saving note: ") + argument("title");
    if (name == QLatin1String("open_url"))
        return pick("링크 열기", "Opening link");
    if (name == QLatin1String("run_browser_task"))
        return pick("브라우저 작업 실행", "Running browser task");
    // Fixed text only; webSearchLabel builds the form that shows the query.
    if (name == QLatin1String("web_search"))
        return pick("웹 검색", "Web search");
    return name;
}

QString webSearchLabel(const QString& query)
{
    // The query is appended as given, without trimming or shortening.
    return OvikLanguageResolver::pick(QString::fromUtf8("웹 검색: "), QStringLiteral("Web search: ")) + query;
}

} // namespace ovik
