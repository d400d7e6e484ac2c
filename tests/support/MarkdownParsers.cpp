/*
 * Hands Markdown to cmark and front matter to Python's yaml module as child processes, and turns
 * their output into values a test can compare. commonMark() flattens cmark's XML into a list of
 * nodes in document order, where depth alone keeps the nesting. blockOutline() and shownLines()
 * work out indentation and item numbers from that list, and the expect functions compare it with
 * the fixture's texts. A failing program shows up as an error string, so `error` has to be looked
 * at before the nodes mean anything.
 */
#include "MarkdownParsers.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QProcess>
#include <QXmlStreamReader>

#include <algorithm>

namespace ovik::test {

namespace {

// Runs `program` with `input` on its standard input; its standard output,
// or an error.
QByteArray run(const QString& program, const QStringList& arguments, const QByteArray& input, QString& error)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(30000)) {
        error = program + QStringLiteral(" does not start (scripts/install-deps installs it)");
        return {};
    }
    process.write(input);
    // Both programs read their input to its end, so without this they would wait for more until
    // the time limit below.
    process.closeWriteChannel();
    // Fails when the program still runs after 60 seconds, ends by a signal or exits with a nonzero
    // code. After a timeout the QProcess destructor kills it. On success `error` keeps what it
    // held, so callers pass an empty string and test it afterwards.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error = program + QStringLiteral(" failed: ") + QString::fromUtf8(process.readAllStandardError());
        return {};
    }
    return process.readAllStandardOutput();
}

} // namespace

QList<OddTitle> oddTitles()
{
    QString english;
    for (int i = 1; english.size() < 300; ++i)
        english += QStringLiteral("Quarterly roadmap review %1 with design, finance and support; ").arg(i);
    english.truncate(300);
    QString korean;
    const QString words[] = {QStringLiteral("분기별"), QStringLiteral("로드맵"), QStringLiteral("검토와"),
                             QStringLiteral("예산"), QStringLiteral("조정"), QStringLiteral("회의록")};
    // `syllables` leaves out the spaces between words. The six words have 3+3+3+2+2+3 = 16
    // syllables, so seven rounds give 112, two more words 118, and left() cuts the next word to
    // its first 2 to end at exactly 120.
    for (int syllables = 0, i = 0; syllables < 120; ++i) {
        QString word = words[i % 6].left(120 - syllables);
        syllables += word.size();
        korean += (korean.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    return {
        {"english300", english},
        {"korean120", korean},
        {"fourLines", QStringLiteral("First line\n# Second line: not a heading\n---\nfoo: bar")},
        {"markup", QStringLiteral("R&D <launch> review")},
    };
}

qsizetype MarkdownTree::count(const QString& type) const
{
    return all(type).size();
}

QList<MarkdownNode> MarkdownTree::all(const QString& type, int level) const
{
    QList<MarkdownNode> out;
    for (const MarkdownNode& node : nodes)
        if (node.type == type && (level == 0 || node.level == level))
            out.append(node);
    return out;
}

// Walks the XML once and keeps the chain of open nodes, so that each piece of text is added to its
// leaf and to all nodes around it. For "a\nb" the paragraph gets "a\nb" at depth 0, its two text
// nodes get "a" and "b" at depth 1. Two paragraphs in one item are joined in the item's text
// without a separator. When the XML breaks off, the nodes read so far stay beside the error.
MarkdownTree commonMark(const QString& markdown)
{
    MarkdownTree tree;
    const QByteArray xml = run(QStringLiteral("cmark"), {QStringLiteral("--to"), QStringLiteral("xml")},
                               markdown.toUtf8(), tree.error);
    if (!tree.error.isEmpty())
        return tree;
    QXmlStreamReader reader(xml);
    QList<qsizetype> open;  // the nodes whose element is not closed yet
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const QString type = reader.name().toString();
            // The root gets no node, so top-level blocks have depth 0. Its end tag is skipped
            // below for the same reason, which keeps pushes and pops in balance.
            if (type == QLatin1String("document"))
                continue;
            const QXmlStreamAttributes attributes = reader.attributes();
            // The depth is the number of nodes open before this one joins them. Attributes an
            // element does not have read as 0 or as an empty string, so the same line serves all
            // types.
            MarkdownNode node{type, attributes.value(QLatin1String("level")).toInt(), QString(), int(open.size()),
                              attributes.value(type == QLatin1String("list") ? QLatin1String("type")
                                                                             : QLatin1String("info"))
                                  .toString(),
                              attributes.value(QLatin1String("start")).toLongLong()};
            tree.nodes.append(node);
            // Indices stay valid when a later append() moves the list's storage; pointers to the
            // nodes would not.
            open.append(tree.nodes.size() - 1);
            // A break is an empty element, so its line feed is added here, to the break's own node
            // as well as to those around it.
            if (type == QLatin1String("softbreak") || type == QLatin1String("linebreak"))
                for (qsizetype i : open)
                    tree.nodes[i].text += QLatin1Char('\n');
        } else if (reader.isEndElement()) {
            if (reader.name() != QLatin1String("document") && !open.isEmpty())
                open.removeLast();
        } else if (reader.isCharacters() && !open.isEmpty()) {
            // Only the leaves hold text; the rest is the XML's indentation.
            static const QStringList leaves{QStringLiteral("text"), QStringLiteral("code"),
                                            QStringLiteral("code_block"), QStringLiteral("html_inline"),
                                            QStringLiteral("html_block")};
            if (leaves.contains(tree.nodes[open.last()].type))
                for (qsizetype i : open)
                    tree.nodes[i].text += reader.text();
        }
    }
    if (reader.hasError())
        tree.error = QStringLiteral("cmark's XML: ") + reader.errorString();
    return tree;
}

QString blockOutline(const MarkdownTree& tree)
{
    // Inline nodes are left out, so the outline stays the same when raw HTML in a line is escaped
    // into plain text. An html_block is not in this list and does appear.
    static const QStringList inlines{
        QStringLiteral("text"),   QStringLiteral("softbreak"), QStringLiteral("linebreak"),   QStringLiteral("code"),
        QStringLiteral("emph"),   QStringLiteral("strong"),    QStringLiteral("link"),        QStringLiteral("image"),
        QStringLiteral("html_inline"),
    };
    QStringList lines;
    for (const MarkdownNode& node : tree.nodes) {
        if (inlines.contains(node.type))
            continue;
        QString line = QString(node.depth * 2, QLatin1Char(' ')) + node.type;
        if (node.level > 0)
            line += QLatin1Char(' ') + QString::number(node.level);
        if (!node.kind.isEmpty())
            line += QLatin1Char(' ') + node.kind;
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

// structuredOutline() and the structured… constants in the header describe this text, so a change
// here has to be carried over to them. Read as it stands, it holds inline HTML and images, which
// expectStructuredTexts() refuses; that check is for Markdown in which they have become text.
QString structuredMarkdown()
{
    return QStringLiteral("The launch is on track.\n"
                          "\n"
                          "1. Pick the date\n"
                          "2. Book the hall <img src=\"http://127.0.0.1:9/hall.png\">\n"
                          "3. Send `<invite>` cards\n"
                          "\n"
                          "> Ana: ship it ![x](http://127.0.0.1:9/ana.png)\n"
                          "\n"
                          "```cpp\n"
                          "if (a < b && c) { return \"<b>\"; }\n"
                          "```\n"
                          "\n"
                          "- Budget\n"
                          "  - Design & fonts\n"
                          "    - Fonts <i>soon</i>\n"
                          "- Hiring\n"
                          "\n"
                          "### Risks");
}

QString structuredOutline()
{
    return QStringLiteral("paragraph\n"
                          "list ordered\n"
                          "  item\n"
                          "    paragraph\n"
                          "  item\n"
                          "    paragraph\n"
                          "  item\n"
                          "    paragraph\n"
                          "block_quote\n"
                          "  paragraph\n"
                          "code_block cpp\n"
                          "list bullet\n"
                          "  item\n"
                          "    paragraph\n"
                          "    list bullet\n"
                          "      item\n"
                          "        paragraph\n"
                          "        list bullet\n"
                          "          item\n"
                          "            paragraph\n"
                          "  item\n"
                          "    paragraph\n"
                          "heading 3");
}

// The expected lines are not what cmark reads in the same Markdown. For "3) Three." cmark finds an
// ordered list, which shownLines() would write as "3. Three.", while the card keeps "3) Three.";
// "1. a", a blank line, "1. b", "1. c" is one list to cmark, numbered 1 to 3, but is expected here
// as 1, 1, 2.
QList<CardCase> cardCases()
{
    // Some cases sit on limits of CommonMark: a list number has at most nine digits, so
    // "1234567890." opens no list; a list that interrupts a paragraph has to start with 1, so a
    // line with "2025." stays in its paragraph; and the info string of a backtick fence holds no
    // backticks, so "```npm install``` …" is an inline span.
    return {
        {"koreanDate", QString::fromUtf8("회의 요약.\n2025. 1. 15. 회의에서 예산을 정했다."),
         {QString::fromUtf8("회의 요약."), QString::fromUtf8("2025. 1. 15. 회의에서 예산을 정했다.")}},
        {"englishYear", QStringLiteral("2024. Revenue grew by 5%."), {QStringLiteral("2024. Revenue grew by 5%.")}},
        {"numbersNoListHas",
         QString::fromUtf8("1234567890. Ten digits.\n\n3) Three.\n\n½. A half.\n\n1.5 kg of flour.\n\ntext\n1) one"),
         {QStringLiteral("1234567890. Ten digits."), QStringLiteral("3) Three."), QString::fromUtf8("½. A half."),
          QStringLiteral("1.5 kg of flour."), QStringLiteral("text 1) one")}},
        {"otherDigits", QString::fromUtf8("٣. three"), {QStringLiteral("3. three")}},
        {"itemsSecondLine", QStringLiteral("1. First\n   more about the first\n2. Second\n3. Third"),
         {QStringLiteral("1. First"), QStringLiteral("more about the first"), QStringLiteral("2. Second"),
          QStringLiteral("3. Third")}},
        {"codeInAnItem", QStringLiteral("1. Install\n   ```sh\n   apt install x\n   ```\n2. Run it"),
         {QStringLiteral("1. Install"), QStringLiteral("code sh: apt install x"), QStringLiteral("2. Run it")}},
        {"paragraphBetweenItems", QStringLiteral("1. One\n\nA word between.\n\n2. Two\n- a bullet\n3. Three"),
         {QStringLiteral("1. One"), QStringLiteral("A word between."), QStringLiteral("2. Two"),
          QString::fromUtf8("• a bullet"), QStringLiteral("3. Three")}},
        {"sameNumberAgain", QStringLiteral("1. a\n\n1. b\n1. c"),
         {QStringLiteral("1. a"), QStringLiteral("1. b"), QStringLiteral("2. c")}},
        {"numbersUnderNumbers", QStringLiteral("1. a\n   1. x\n   2. y\n2. b"),
         {QStringLiteral("1. a"), QStringLiteral("2. x"), QStringLiteral("3. y"), QStringLiteral("4. b")}},
        {"inlineSpanOfThreeBackticks", QString::fromUtf8("```npm install``` 로 설치하고\n다음 줄도 글이다."),
         {QString::fromUtf8("npm install 로 설치하고 다음 줄도 글이다.")}},
        {"bareQuoteMark", QStringLiteral("1. a\n>\n5. b"),
         {QStringLiteral("1. a"), QStringLiteral(">"), QStringLiteral("5. b")}},
        {"fourBackticksShowAFence", QStringLiteral("````markdown\n```python\nprint(1)\n```\n````\nAfter."),
         {QStringLiteral("code markdown: ```python\nprint(1)\n```"), QStringLiteral("After.")}},
    };
}

QString shownCode(const QString& language, const QString& code)
{
    QStringList lines = code.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = line.trimmed();
    // A code block's text ends in a line feed, which split() turns into an empty last line. Blank
    // lines before the last line of code are kept; code that is all blank leaves just "code: ".
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return QStringLiteral("code") + (language.isEmpty() ? QString() : QLatin1Char(' ') + language) + QStringLiteral(": ")
           + lines.join(QLatin1Char('\n'));
}

// Goes through the flat node list with a stack of the nodes around the current one, which gives
// each item its list's counter and each paragraph its quote. Inline nodes pass over the stack too
// but write no line, because their text is already in their paragraph or heading.
QStringList shownLines(const MarkdownTree& tree)
{
    struct Open {
        QString type;
        bool ordered = false;
        qint64 next = 0;  // an ordered list's number for its next item
    };
    QList<Open> open;  // the node at each depth above the current one
    QString mark;      // the mark of the item whose first paragraph comes next
    QStringList lines;
    for (const MarkdownNode& node : tree.nodes) {
        // Drops the nodes that ended before this one. Every node is pushed at the end of its turn
        // and lies at most one level below the one before, so this only ever shortens the stack.
        open.resize(node.depth);
        if (node.type == QLatin1String("item") && !open.isEmpty()) {
            Open& list = open.last();
            // Counts from the list's first number, whatever the source wrote for later items: a
            // list that starts at 2 gives "2. ", then "3. ". Each list on the stack has its own
            // counter, so a nested list does not disturb the outer one.
            mark = list.ordered ? QString::number(list.next++) + QStringLiteral(". ") : QString::fromUtf8("• ");
        } else if (node.type == QLatin1String("paragraph") || node.type == QLatin1String("heading")) {
            // A quote at any level above counts, and its "> " takes the place of an item's mark.
            const bool quoted = std::any_of(open.cbegin(), open.cend(), [](const Open& o) {
                return o.type == QLatin1String("block_quote");
            });
            QString text = node.text;
            text.replace(QLatin1Char('\n'), QLatin1Char(' '));
            lines << (quoted ? QStringLiteral("> ") : mark) + text;
            // Later paragraphs of the same item then get no mark.
            mark.clear();
        } else if (node.type == QLatin1String("code_block")) {
            lines << shownCode(node.kind, node.text);
        } else if (node.type == QLatin1String("thematic_break")) {
            lines << QStringLiteral("---");
        }
        const bool ordered = node.type == QLatin1String("list") && node.kind == QLatin1String("ordered");
        open.append(Open{node.type, ordered, node.start});
    }
    return lines;
}

// The ASSERT checks guard the first() calls after them, and leave only this function when they
// fail; the caller goes on.
void expectStructuredTexts(const MarkdownTree& tree, const QString& markdown)
{
    SCOPED_TRACE(markdown.toStdString());
    EXPECT_EQ(tree.htmlCount() + tree.count(QStringLiteral("image")), 0);
    const QList<MarkdownNode> code = tree.all(QStringLiteral("code_block"));
    ASSERT_EQ(code.size(), 1);
    EXPECT_EQ(code.first().text, QString::fromUtf8(structuredCode));
    const QList<MarkdownNode> spans = tree.all(QStringLiteral("code"));
    ASSERT_EQ(spans.size(), 1);
    EXPECT_EQ(spans.first().text, QString::fromUtf8(structuredInlineCode));
    QStringList items;
    for (const MarkdownNode& item : tree.all(QStringLiteral("item")))
        items << item.text;
    // An item's text includes that of the lists nested in it, so whole-string equality works here
    // because the wanted item has none.
    EXPECT_TRUE(items.contains(QString::fromUtf8(structuredItem))) << items.join(QLatin1Char('|')).toStdString();
    const QList<MarkdownNode> quotes = tree.all(QStringLiteral("block_quote"));
    ASSERT_EQ(quotes.size(), 1);
    EXPECT_EQ(quotes.first().text, QString::fromUtf8(structuredQuote));
}

void expectStructuredPage(const QString& markdown, const QString& before)
{
    const MarkdownTree tree = commonMark(markdown);
    ASSERT_TRUE(tree.error.isEmpty()) << tree.error.toStdString();
    // Compared as std::string, so that a failure prints both outlines as readable text.
    EXPECT_EQ(blockOutline(tree).toStdString(), (before + structuredOutline()).toStdString()) << markdown.toStdString();
    expectStructuredTexts(tree, markdown);
}

// `error` is written only on failure, so it has to point to a string that is empty at the start. A
// failure returns an empty object.
QJsonObject yamlFrontMatter(const QString& note, QString* error)
{
    QString failure;
    // The closing line needs its own line feed to be found. In "---\nfoo: bar\n---\nText" it is
    // found at 12, and mid(4, 8) below takes "foo: bar".
    const qsizetype close = note.indexOf(QLatin1String("\n---\n"), 3);
    if (!note.startsWith(QLatin1String("---\n")) || close < 0) {
        *error = QStringLiteral("no front matter");
        return {};
    }
    // YAML reads a value such as 2025-01-15 as a date, which JSON has no type for; default=str
    // turns it into a string instead of letting json.dumps fail.
    const QByteArray json = run(QStringLiteral("/usr/bin/python3"),
                                {QStringLiteral("-c"),
                                 QStringLiteral("import json, sys, yaml\n"
                                                "print(json.dumps(yaml.safe_load(sys.stdin.read()), default=str))")},
                                note.mid(4, close - 4).toUtf8(), failure);
    if (!failure.isEmpty()) {
        *error = failure;
        return {};
    }
    const QJsonDocument document = QJsonDocument::fromJson(json);
    // Valid YAML can also be a list, a plain string or null, and these end here too.
    if (!document.isObject())
        *error = QStringLiteral("the front matter is no mapping: ") + QString::fromUtf8(json);
    return document.object();
}

} // namespace ovik::test
