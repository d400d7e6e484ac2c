/*
 * Measures recent AI token use from local files and turns it into labelled rows for a view.
 * Session files and a usage log are read in blocks, split into lines, and each line is checked and
 * counted by a small JSON reader that builds no document. The sums, together with the sign-in and
 * key checks, become a snapshot in loadNow, which load runs off the calling thread. The model
 * starts with a placeholder snapshot and replaces it when a refresh finishes. Paths, keys,
 * environment and clock all come through one Sources value, which a test can swap.
 */
#include "App/Notch/AIUsage.h"

#include "Core/DateText.h"
#include "Core/AIUsageLog.h"
#include "Core/AccountStore.h"
#include "Core/OffThread.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/TraceLog.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace ovik {

namespace {

// Not owned: the object has to outlive its use here. It is read without a lock, also from the
// thread loadNow runs on, so it must be set while no load is running.
const AIUsage::Sources* g_testSources = nullptr;

// Returns a copy, so a caller works with one set of sources from start to end.
AIUsage::Sources sources()
{
    return g_testSources ? *g_testSources : AIUsage::Sources::system();
}

QString pick(const char* korean, const char* english)
{
    return OvikLanguageResolver::pick(QString::fromUtf8(korean), QString::fromUtf8(english));
}

// ---- a small JSON reader for one line ---------------------------------------
// Validates the whole text as JSON (RFC 8259) and gathers what the meter
// needs without building a document: the token counts of usage objects at
// any depth, or the top-level members of a usage-log record.

// A sum of token counts, held at the 64-bit limit rather than wrapping: the
// files are others' and their figures may be anything.
qint64 plus(qint64 a, qint64 b)
{
    // The counts passed in are never negative, so an overflow can only be upwards and the largest
    // value is the right limit.
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return std::numeric_limits<qint64>::max();
    return sum;
}

// Absent and zero are kept apart: a total of 0 still wins over the parts. With total 120, input
// 100, output 20 and cached 80 the count is 120; without the total it is 200.
struct UsageFields {
    std::optional<qint64> total, input, output, cached;
    qint64 count() const
    {
        if (total)
            return *total;
        return plus(plus(input.value_or(0), output.value_or(0)), cached.value_or(0));
    }
};

// The result of reading a valid JSON number. When isInteger is false the number was fractional or
// beyond 64 bits, and value means nothing.
struct Number {
    bool isInteger = false;
    qint64 value = 0;
};

// A cursor over one text. Each parsing step starts with p on the first character of its item and
// leaves it just past the item. After a failure p may stand anywhere and sums may be half done, so
// the caller drops the result. The text itself is not copied and must outlive the reader.
class Reader {
public:
    Reader(const char* begin, const char* end) : p(begin), e(end) {}

    // The tokens of usage objects in the text; nothing unless it is one
    // object or array and valid JSON.
    std::optional<qint64> tokens()
    {
        ws();
        if (p == e || (*p != '{' && *p != '['))
            return std::nullopt;
        qint64 sum = 0;
        // The sum grows while the text is still being checked, so it is returned only once the
        // closing checks below have passed. A line cut off in the middle gives nothing, not a
        // partial count.
        if (!value(sum, nullptr, 0))
            return std::nullopt;
        ws();
        if (p != e)
            return std::nullopt;
        return sum;
    }

    // A usage-log record: the top level must be an object.
    // Its texts view the line or the reader's buffers: read them before the
    // reader reads again.
    struct Record {
        // An absent or non-text provider or timestamp stays empty, while a missing count is simply
        // 0.
        std::optional<std::string_view> provider, timestamp;
        qint64 input = 0, output = 0;
    };
    std::optional<Record> record()
    {
        ws();
        if (p == e || *p != '{')
            return std::nullopt;
        ++p;
        Record out;
        ws();
        if (p != e && *p == '}') {
            ++p;
        } else {
            while (true) {
                ws();
                std::string_view key;
                if (!text(key, keyBuffer))
                    return std::nullopt;
                ws();
                if (p == e || *p != ':')
                    return std::nullopt;
                ++p;
                ws();
                if (p == e)
                    return std::nullopt;
                // The key may be a view into keyBuffer, which reading a nested object overwrites.
                // That is why it is compared before the value is read in the last branch, and why
                // the texts decode into buffers of their own. Separate buffers also let provider
                // and timestamp both stay readable after the return.
                if ((key == "provider" || key == "timestamp") && *p == '"') {
                    std::string_view value;
                    std::string& buffer = key == "provider" ? providerBuffer : timestampBuffer;
                    if (!text(value, buffer))
                        return std::nullopt;
                    (key == "provider" ? out.provider : out.timestamp) = value;
                } else if ((key == "inputTokens" || key == "outputTokens") && (*p == '-' || (*p >= '0' && *p <= '9'))) {
                    Number n;
                    if (!number(&n))
                        return std::nullopt;
                    // A count below zero is no count.
                    (key == "inputTokens" ? out.input : out.output) = n.isInteger && n.value >= 0 ? n.value : 0;
                } else {
                    // A later member of the same name wins even with the wrong type:
                    // "inputTokens": 5 followed by "inputTokens": "x" leaves 0. The value is still
                    // parsed below, because the whole line has to be valid.
                    if (key == "provider" || key == "timestamp")
                        (key == "provider" ? out.provider : out.timestamp).reset();
                    else if (key == "inputTokens")
                        out.input = 0;
                    else if (key == "outputTokens")
                        out.output = 0;
                    qint64 ignored = 0;
                    if (!value(ignored, nullptr, 0))
                        return std::nullopt;
                }
                ws();
                if (p == e)
                    return std::nullopt;
                // After a comma the loop asks for a key again, so a trailing comma before the
                // closing brace is refused.
                if (*p == ',') {
                    ++p;
                    continue;
                }
                if (*p != '}')
                    return std::nullopt;
                ++p;
                break;
            }
        }
        ws();
        if (p != e)
            return std::nullopt;
        return out;
    }

private:
    static constexpr int maxDepth = 512;

    void ws()
    {
        while (p != e && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
            ++p;
    }

    static int hex(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // Writes one code point in one to four bytes, six bits in each byte after the first. U+AC00
    // becomes EA B0 80.
    static void appendUtf8(std::string& out, uint32_t cp)
    {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }

    // Reads four hex digits and moves p only when all four are good.
    bool hex4(uint32_t& cp)
    {
        if (e - p < 4)
            return false;
        cp = 0;
        for (int i = 0; i < 4; ++i) {
            const int d = hex(p[i]);
            if (d < 0)
                return false;
            cp = cp * 16 + uint32_t(d);
        }
        p += 4;
        return true;
    }

    // A string at p as a view: the raw bytes between the quotes when it has
    // no escapes, else its decoded text kept in `buffer`.
    bool text(std::string_view& view, std::string& buffer)
    {
        if (p == e || *p != '"')
            return false;
        // The scan uses its own pointer, so p still stands on the opening quote when an escape is
        // met and string can start over from there.
        const char* start = p + 1;
        const char* q = start;
        while (q != e && *q != '"' && *q != '\\' && static_cast<unsigned char>(*q) >= 0x20)
            ++q;
        if (q != e && *q == '"') {
            view = std::string_view(start, size_t(q - start));
            p = q + 1;
            return true;
        }
        // string appends to what it is given, so text left from an earlier key has to go first.
        buffer.clear();
        if (!string(&buffer))
            return false;
        view = buffer;
        return true;
    }

    // A string at p; its decoded text into `out` when given.
    bool string(std::string* out)
    {
        if (p == e || *p != '"')
            return false;
        ++p;
        while (true) {
            // Copies whole runs between escapes instead of single characters. The cast to unsigned
            // matters where char is signed: bytes of multi-byte characters would otherwise be
            // negative and look like control characters, which JSON forbids in a string.
            const char* run = p;
            while (p != e && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20)
                ++p;
            if (out)
                out->append(run, size_t(p - run));
            if (p == e || static_cast<unsigned char>(*p) < 0x20)
                return false;
            if (*p == '"') {
                ++p;
                return true;
            }
            ++p;  // backslash
            if (p == e)
                return false;
            const char c = *p++;
            char plain = 0;
            switch (c) {
            case '"': plain = '"'; break;
            case '\\': plain = '\\'; break;
            case '/': plain = '/'; break;
            case 'b': plain = '\b'; break;
            case 'f': plain = '\f'; break;
            case 'n': plain = '\n'; break;
            case 'r': plain = '\r'; break;
            case 't': plain = '\t'; break;
            case 'u': {
                uint32_t cp = 0;
                if (!hex4(cp))
                    return false;
                // Characters above U+FFFF are escaped as two halves. D83D and DE00 give 0x10000 +
                // (0x3D << 10) + 0x200, which is U+1F600. When the second escape is not a low
                // half, p goes back so that the loop reads it as a character of its own.
                if (cp >= 0xD800 && cp <= 0xDBFF && e - p >= 6 && p[0] == '\\' && p[1] == 'u') {
                    const char* back = p;
                    p += 2;
                    uint32_t low = 0;
                    if (hex4(low) && low >= 0xDC00 && low <= 0xDFFF)
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    else
                        p = back;
                }
                if (out)
                    appendUtf8(*out, cp);
                continue;
            }
            default: return false;
            }
            if (out)
                *out += plain;
        }
    }

    // Checks the JSON number grammar and, when out is given, converts the value. It doesn't look
    // at what follows the number; the caller does that by expecting a comma, a closing bracket or
    // the end.
    bool number(Number* out)
    {
        const char* start = p;
        if (p != e && *p == '-')
            ++p;
        if (p == e)
            return false;
        // A leading zero stands alone. In 012 the reading stops after the 0, and the caller then
        // fails on the 1.
        if (*p == '0') {
            ++p;
        } else if (*p >= '1' && *p <= '9') {
            while (p != e && *p >= '0' && *p <= '9')
                ++p;
        } else {
            return false;
        }
        bool plain = true;
        if (p != e && *p == '.') {
            plain = false;
            ++p;
            if (p == e || *p < '0' || *p > '9')
                return false;
            while (p != e && *p >= '0' && *p <= '9')
                ++p;
        }
        if (p != e && (*p == 'e' || *p == 'E')) {
            plain = false;
            ++p;
            if (p != e && (*p == '+' || *p == '-'))
                ++p;
            if (p == e || *p < '0' || *p > '9')
                return false;
            while (p != e && *p >= '0' && *p <= '9')
                ++p;
        }
        if (!out)
            return true;
        out->isInteger = false;
        if (plain) {
            // Whole digits: an integer when it fits 64 bits.
            const bool negative = *start == '-';
            unsigned long long magnitude = 0;
            // The negative range reaches one further than the positive one, so
            // -9223372036854775808 still counts as an integer.
            const unsigned long long limit = negative ? 9223372036854775808ULL : 9223372036854775807ULL;
            for (const char* d = start + (negative ? 1 : 0); d != p; ++d) {
                const unsigned digit = unsigned(*d - '0');
                // Tests before multiplying, so magnitude itself never overflows. For the positive
                // limit, 922337203685477580 followed by 7 just fits, and followed by 8 it is too
                // large.
                if (magnitude > (limit - digit) / 10)
                    return true;  // too large: not an integer, still a number
                magnitude = magnitude * 10 + digit;
            }
            out->isInteger = true;
            // The negation is done on the unsigned value, because the lowest 64-bit number has no
            // positive counterpart that a signed negation could start from.
            out->value = negative ? qint64(0 - magnitude) : qint64(magnitude);
            return true;
        }
        // strtod needs a terminated string and the line isn't one, so the digits are copied.
        const std::string text(start, size_t(p - start));
        const double value = std::strtod(text.c_str(), nullptr);
        // A number with a fraction or exponent still counts when its value is whole: 1.5e3 is
        // 1500, while 1.5 is no integer. The upper bound is exclusive because 2^63 is
        // representable as a double but doesn't fit qint64, and converting it would be undefined.
        if (std::isfinite(value) && std::trunc(value) == value && value >= -9223372036854775808.0
            && value < 9223372036854775808.0) {
            out->isInteger = true;
            out->value = qint64(value);
        }
        return true;
    }

    bool literal(const char* word)
    {
        // The remaining length is tested first, so the comparison can't read past the end of the
        // line.
        const size_t n = std::strlen(word);
        if (size_t(e - p) < n || std::memcmp(p, word, n) != 0)
            return false;
        p += n;
        return true;
    }

    // One value at p: adds the tokens of usage objects in it to `sum`; for
    // an object, its own count fields go to `fields` when given.
    bool value(qint64& sum, UsageFields* fields, int depth)
    {
        if (p == e || depth > maxDepth)
            return false;
        switch (*p) {
        case '{': return object(sum, fields, depth + 1);
        case '[': {
            ++p;
            ws();
            if (p != e && *p == ']') {
                ++p;
                return true;
            }
            while (true) {
                ws();
                // Elements get no fields, so an object inside an array never fills in the counts
                // of a usage object around it.
                if (!value(sum, nullptr, depth + 1))
                    return false;
                ws();
                if (p == e)
                    return false;
                if (*p == ',') {
                    ++p;
                    continue;
                }
                if (*p != ']')
                    return false;
                ++p;
                return true;
            }
        }
        case '"': return string(nullptr);
        case 't': return literal("true");
        case 'f': return literal("false");
        case 'n': return literal("null");
        default: return number(nullptr);
        }
    }

    // Called with p on the opening brace. Fields are passed only for the direct value of a "usage"
    // member; in other objects, names such as total_tokens are ordinary members and add nothing.
    // Usage objects nested within each other are each counted: input_tokens 3 with an inner usage
    // of total_tokens 4 adds 7.
    bool object(qint64& sum, UsageFields* fields, int depth)
    {
        ++p;  // '{'
        ws();
        if (p != e && *p == '}') {
            ++p;
            return true;
        }
        // The count of this object's own usage member is held back until the closing brace, so
        // that a repeated "usage" replaces the earlier one: totals of 5 and then 7 add 7, not 12.
        std::optional<qint64> own;
        std::string_view key;
        while (true) {
            ws();
            if (!text(key, keyBuffer))
                return false;
            ws();
            if (p == e || *p != ':')
                return false;
            ++p;
            ws();
            if (p == e)
                return false;
            // The field is chosen before the value is read, since a nested object reuses keyBuffer
            // and the key view is then no longer good.
            std::optional<qint64>* field = nullptr;
            if (fields) {
                if (key == "total_tokens")
                    field = &fields->total;
                else if (key == "input_tokens")
                    field = &fields->input;
                else if (key == "output_tokens")
                    field = &fields->output;
                else if (key == "cached_input_tokens")
                    field = &fields->cached;
            }
            if (field) {
                // A later member of the same name replaces an earlier one.
                field->reset();
                if (*p == '-' || (*p >= '0' && *p <= '9')) {
                    Number n;
                    if (!number(&n))
                        return false;
                    // Negative, fractional and oversized figures leave the field empty, as if the
                    // member were absent; the line itself stays valid.
                    if (n.isInteger && n.value >= 0)
                        *field = n.value;
                } else {
                    // A count name with some other value gives no count, but usage objects inside
                    // that value are still added to the sum.
                    qint64 inner = 0;
                    if (!value(inner, nullptr, depth))
                        return false;
                    sum = plus(sum, inner);
                }
            } else if (key == "usage") {
                own.reset();
                if (*p == '{') {
                    UsageFields usage;
                    if (!object(sum, &usage, depth + 1))
                        return false;
                    own = usage.count();
                } else if (!value(sum, nullptr, depth)) {
                    return false;
                }
            } else if (!value(sum, nullptr, depth)) {
                return false;
            }
            ws();
            if (p == e)
                return false;
            if (*p == ',') {
                ++p;
                continue;
            }
            if (*p != '}')
                return false;
            ++p;
            if (own)
                sum = plus(sum, *own);
            return true;
        }
    }

    const char* p;
    const char* e;
    // Kept as members so that their memory is reused from one string to the next. Each view handed
    // out by text may point into one of them and lasts until that buffer is filled again.
    std::string keyBuffer, providerBuffer, timestampBuffer;
};

// Checks that a byte range is whole, well-formed UTF-8. A sequence cut off at the end of the range
// fails, so callers pass ranges that end between characters.
bool isValidUtf8(const char* s, const char* e)
{
    while (s != e) {
        // Eight ASCII bytes at a time.
        if (e - s >= 8) {
            uint64_t chunk;
            // Copied instead of read through a cast pointer, because s can have any alignment. An
            // ASCII byte has its top bit clear, so one mask tests all eight.
            std::memcpy(&chunk, s, 8);
            if ((chunk & 0x8080808080808080ULL) == 0) {
                s += 8;
                continue;
            }
        }
        const auto c = static_cast<unsigned char>(*s);
        if (c < 0x80) {
            ++s;
            continue;
        }
        int n = 0;
        uint32_t cp = 0;
        if ((c & 0xE0) == 0xC0) {
            n = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3;
            cp = c & 0x07;
        } else {
            // A continuation byte with no lead byte before it, or a lead byte for more than four
            // bytes, which UTF-8 doesn't have.
            return false;
        }
        // The sequence takes n + 1 bytes including the lead, so that many have to be left before
        // they are read.
        if (e - s <= n)
            return false;
        for (int i = 1; i <= n; ++i) {
            const auto d = static_cast<unsigned char>(s[i]);
            if ((d & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Refuses code points written longer than needed, beyond the Unicode range, or in the
        // surrogate range. C0 AF decodes to 0x2F, which fits one byte, and so is refused.
        if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF
            || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        s += n + 1;
    }
    return true;
}

// Calls `line` with every non-empty piece between line feeds of [s, end).
// A carriage return followed by a line feed is one character of the text,
// not a line feed, so it does not end a line.
template <class Fn>
void forEachLine(const char* s, const char* end, Fn line)
{
    // Two positions are kept: s is where the current piece starts and from is where the search for
    // its end goes on. They part when a carriage return and line feed are skipped, so "a\r\nb\nc"
    // gives "a\r\nb" and then "c".
    const char* from = s;
    while (from < end) {
        const char* nl = static_cast<const char*>(std::memchr(from, '\n', size_t(end - from)));
        // The test nl > s keeps the look at the preceding byte inside the current piece.
        if (nl && nl > s && nl[-1] == '\r') {
            from = nl + 1;
            continue;
        }
        const char* stop = nl ? nl : end;
        if (stop > s)
            line(s, stop);
        s = stop + 1;
        from = s;
    }
    // Reached with text left over when the last line feed was a skipped one and nothing follows
    // it.
    if (s < end)
        line(s, end);
}

// The last line feed in [begin, end) that ends a line (not preceded by a
// carriage return); null when there is none.
const char* lastLineEnd(const char* begin, const char* end)
{
    // Searches backwards, and each line feed that belongs to a carriage return becomes the new end
    // of the search.
    for (const char* q = end; q > begin;) {
        const char* nl = static_cast<const char*>(memrchr(begin, '\n', size_t(q - begin)));
        if (!nl)
            return nullptr;
        if (nl == begin || nl[-1] != '\r')
            return nl;
        q = nl;
    }
    return nullptr;
}

// Reads a file as UTF-8 text a block at a time into `buffer` (reused from
// file to file, so that a large file costs no fresh memory), calling `line`
// for each line. False when the file cannot be read or is not UTF-8; the
// caller then drops what the lines gave.
template <class Fn>
bool forEachLineOfFile(const QString& path, std::vector<char>& buffer, Fn line)
{
    constexpr size_t block = 1 << 20;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    size_t held = 0;  // bytes carried over: the start of an unfinished line
    while (true) {
        // Normally one block plus the carried bytes. A line longer than a block makes the buffer
        // grow until the line fits, and it never shrinks, so the next file finds the memory ready.
        if (buffer.size() < held + block)
            buffer.resize(held + block);
        const qint64 got = file.read(buffer.data() + held, qint64(block));
        if (got < 0)
            return false;
        if (got == 0)
            break;
        // Taken anew in each round, as the resize above may have moved the buffer.
        const char* begin = buffer.data();
        const char* end = begin + held + size_t(got);
        const char* cut = lastLineEnd(begin + held, end);
        if (!cut) {
            // No line ends in what was read, so everything is kept and the next block is read in
            // behind it.
            held += size_t(got);
            continue;
        }
        // A line feed never splits a UTF-8 sequence: the part up to it is checked whole.
        if (!isValidUtf8(begin, cut + 1))
            return false;
        forEachLine(begin, cut, line);
        held = size_t(end - (cut + 1));
        // The unfinished line moves to the front, where the next read continues it. Source and
        // target can overlap, hence memmove. This has to come after the lines are handed out, as
        // it overwrites them.
        std::memmove(buffer.data(), cut + 1, held);
    }
    // The last line of a file needs no line feed at its end.
    if (held > 0) {
        if (!isValidUtf8(buffer.data(), buffer.data() + held))
            return false;
        forEachLine(buffer.data(), buffer.data() + held, line);
    }
    return true;
}

// Only the parts below root are looked at, so a root that itself lies in a dotted folder hides
// nothing. The path has to begin with root, because its length is simply cut off.
bool isHiddenBelow(const QString& root, const QString& path)
{
    const QString relative = path.mid(root.size());
    for (const QString& part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (part.startsWith(QLatin1Char('.')))
            return true;
    return false;
}

// Reads exactly n decimal digits, or gives -1 when one of them is something else. The caller makes
// sure that n characters are there.
int digits(const char* s, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

// Days since 1970-01-01 of a civil date (Howard Hinnant's algorithm).
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    // January and February count as the end of the year before, which puts the leap day last. For
    // 1970-01-01 the year becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 584388 + 135080 -
    // 719468 is 0.
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
}

QColor dim()
{
    return QColor::fromRgbF(1, 1, 1, 0.35f);
}

} // namespace

namespace AIUsage {

// The key, environment and clock are stored as functions, so the account and the time are looked
// up at each call and not when the sources are made.
Sources Sources::system()
{
    Sources s;
    s.home = QDir::homePath();
    s.usageLog = AIUsageLog::fileURL();
    s.storedKey = [](ApiKeyKind kind) { return KeychainStore::read(kind, AccountStore::currentAccountId()); };
    s.environment = [](const char* name) { return qgetenv(name); };
    s.now = [] { return QDateTime::currentDateTimeUtc(); };
    return s;
}

void setSourcesForTesting(const Sources* testSources)
{
    g_testSources = testSources;
}

// Gives seconds since 1970 in UTC for the one form it accepts: date, T, time to the second, then Z
// or an offset with or without a colon. Everything else gives nothing, a fraction of a second
// included. The text need not be terminated, so each index is covered by the length.
std::optional<qint64> parseTimestamp(const QByteArray& text)
{
    const char* s = text.constData();
    const int n = int(text.size());
    if (n < 20 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':')
        return std::nullopt;
    const int year = digits(s, 4), month = digits(s + 5, 2), day = digits(s + 8, 2);
    const int hour = digits(s + 11, 2), minute = digits(s + 14, 2), second = digits(s + 17, 2);
    // digits gives -1 for bad characters, which falls outside each of these ranges. The month has
    // to be checked before it indexes monthDays below. Second 60 is let through for leap seconds
    // and equals the first second of the next minute.
    if (year < 0 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 || minute > 59
        || second < 0 || second > 60)
        return std::nullopt;
    static constexpr int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > monthDays[month - 1] + (month == 2 && leap ? 1 : 0))
        return std::nullopt;
    qint64 offset = 0;
    const char* zone = s + 19;
    const int rest = n - 19;
    if (rest == 1 && zone[0] == 'Z') {
        offset = 0;
    } else if ((rest == 6 && zone[3] == ':') || rest == 5) {
        if (zone[0] != '+' && zone[0] != '-')
            return std::nullopt;
        const int oh = digits(zone + 1, 2);
        const int om = digits(zone + (rest == 6 ? 4 : 3), 2);
        if (oh < 0 || oh > 23 || om < 0 || om > 59)
            return std::nullopt;
        // The offset is how far local time is ahead of UTC and is therefore subtracted:
        // 2025-01-01T09:00:00+09:00 takes off 32400 and gives 1735689600, midnight UTC.
        offset = (qint64(oh) * 3600 + om * 60) * (zone[0] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    return daysFromCivil(year, unsigned(month), unsigned(day)) * 86400 + hour * 3600 + minute * 60 + second - offset;
}

std::optional<qint64> tokenCount(const QByteArray& json)
{
    Reader reader(json.constData(), json.constData() + json.size());
    return reader.tokens();
}

// Time is judged by file, not by line: a file modified at or after since counts in full, and the
// older ones are not opened. A missing folder gives 0.
qint64 sumSessionTokens(const QString& folder, const QDateTime& since)
{
    qint64 total = 0;
    const QString root = QDir(folder).absolutePath();
    if (!QFileInfo(root).isDir())
        return 0;
    // One buffer serves all the files of the walk.
    std::vector<char> buffer;
    QDirIterator it(root, QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (!info.isFile() || info.suffix() != QLatin1String("jsonl") || isHiddenBelow(root, path))
            continue;
        const QDateTime modified = info.lastModified();
        if (!modified.isValid() || modified < since)
            continue;
        // Summed apart from the total, so a file that fails halfway adds nothing. A single line
        // that isn't valid JSON is skipped and the rest of its file still counts.
        qint64 fileSum = 0;
        const bool read = forEachLineOfFile(path, buffer, [&](const char* s, const char* e) {
            Reader reader(s, e);
            if (const std::optional<qint64> tokens = reader.tokens())
                fileSum = plus(fileSum, *tokens);
        });
        if (read)
            total = plus(total, fileSum);
    }
    return total;
}

CodexUsage readCodexUsage(const QDateTime& now)
{
    const Sources s = sources();
    CodexUsage usage;
    // Only the presence of the file is tested; its contents are not read.
    usage.signedIn = QFileInfo::exists(s.home + QStringLiteral("/.codex/auth.json"));
    usage.tokens = sumSessionTokens(s.home + QStringLiteral("/.codex/sessions"), now.addSecs(-windowSeconds));
    return usage;
}

// Sums input and output tokens by provider for records at or after since. Records without a
// provider or a readable timestamp are passed over. An unreadable file gives an empty result,
// which looks the same as a log with no recent use.
QHash<QString, qint64> readUsageLog(const QString& path, const QDateTime& since)
{
    QHash<QString, qint64> totals;
    const qint64 sinceSeconds = since.toSecsSinceEpoch();
    // Few providers: a short list searched in order beats hashing each line.
    std::vector<std::pair<std::string, qint64>> raw;
    std::vector<char> buffer;
    const bool read = forEachLineOfFile(path, buffer, [&](const char* s, const char* e) {
        Reader reader(s, e);
        const std::optional<Reader::Record> record = reader.record();
        if (!record || !record->provider || !record->timestamp)
            return;
        // Wraps the characters without copying them. They belong to the line or to the reader,
        // both of which last until the end of this call.
        const std::optional<qint64> at = parseTimestamp(QByteArray::fromRawData(
            record->timestamp->data(), qsizetype(record->timestamp->size())));
        if (!at || *at < sinceSeconds)
            return;
        const std::string_view provider = *record->provider;
        auto found = std::find_if(raw.begin(), raw.end(), [&](const auto& entry) { return entry.first == provider; });
        // The name is copied into the list because the view ends with the line. Inserting may move
        // the entries, so found is taken from the result of the insertion.
        if (found == raw.end())
            found = raw.insert(raw.end(), {std::string(provider), 0});
        found->second = plus(found->second, plus(record->input, record->output));
    });
    if (!read)
        return totals;
    for (const auto& [provider, total] : raw)
        totals.insert(QString::fromUtf8(provider.data(), qsizetype(provider.size())), total);
    return totals;
}

// The stored key is asked for first and the environment only if that is absent or empty. Either
// source may be unset and then counts as having no key. The key itself is not passed on, only
// whether there is one.
bool hasApiKey(ApiKeyKind kind, const char* environmentVariable)
{
    const Sources s = sources();
    if (s.storedKey) {
        const std::optional<QString> key = s.storedKey(kind);
        if (key && !key->isEmpty())
            return true;
    }
    return s.environment && !s.environment(environmentVariable).isEmpty();
}

OvikUsage readOvikUsage(const QDateTime& now)
{
    const Sources s = sources();
    const QHash<QString, qint64> totals = readUsageLog(s.usageLog, now.addSecs(-windowSeconds));
    OvikUsage usage;
    usage.anthropicKey = hasApiKey(ApiKeyKind::anthropic, "ANTHROPIC_API_KEY");
    usage.openAIKey = hasApiKey(ApiKeyKind::openAI, "OPENAI_API_KEY");
    // The names have to match the log's provider text exactly, including case. A provider with no
    // record in the window gives 0.
    usage.anthropicTokens = totals.value(QStringLiteral("anthropic"), 0);
    usage.openAITokens = totals.value(QStringLiteral("openai"), 0);
    return usage;
}

// Exact below a thousand, then one decimal: 1500 gives 1.5k and 2340000 gives 2.3M.
QString formatTokens(qint64 count)
{
    if (count < 1000)
        return QString::number(count);
    if (count < 1000000)
        return QString::asprintf("%.1fk", double(count) / 1000);
    return QString::asprintf("%.1fM", double(count) / 1000000);
}

} // namespace AIUsage

// Built once, at the first call, and shared by reference from then on. updatedAt stays unset,
// which is how AIUsageModel::status tells that no real figures have arrived yet.
const AIUsageSnapshot& AIUsageSnapshot::loading()
{
    static const AIUsageSnapshot placeholder = [] {
        AIUsageSnapshot s;
        const QColor pending = QColor::fromRgbF(1, 1, 1, 0.45f);
        s.items = {
            {QStringLiteral("loading-codex"), QStringLiteral("Codex"), pick("확인 중", "checking"),
             pick("7일 사용량 ...", "7d usage ..."), pick("한도 확인 중", "quota pending"), pending},
            {QStringLiteral("loading-claude"), QStringLiteral("Claude"), pick("확인 중", "checking"),
             pick("7일 사용량 ...", "7d usage ..."), pick("잔액 확인 중", "balance pending"), pending},
        };
        return s;
    }();
    return placeholder;
}

// Reads the files and keys on the calling thread and returns when all is done, so it can take as
// long as the session folder is large. load is the way to call it without waiting.
AIUsageSnapshot AIUsageSnapshot::loadNow()
{
    const AIUsage::Sources s = sources();
    const AIUsage::CodexUsage codex = AIUsage::readCodexUsage(s.now());
    const AIUsage::OvikUsage ovik = AIUsage::readOvikUsage(s.now());
    // A count of 0 shows the given empty text instead of a figure. The two languages place the
    // number in phrases of their own, so each is built whole before one is picked.
    const auto weekly = [](qint64 count, const char* koreanEmpty, const char* englishEmpty) {
        if (count < 1)
            return pick(koreanEmpty, englishEmpty);
        const QString t = AIUsage::formatTokens(count);
        return OvikLanguageResolver::pick(t + QStringLiteral(" 토큰 / 7일"), t + QStringLiteral(" tok / 7d"));
    };
    AIUsageSnapshot snapshot;
    // The view gets the rows in this order. In each row the connection label and the tint follow
    // the same sign-in or key test, so a service that isn't connected is dimmed, yet it still
    // shows tokens found in the logs.
    snapshot.items = {
        {QStringLiteral("codex"), QStringLiteral("Codex"),
         codex.signedIn ? pick("인증됨", "auth") : pick("인증 없음", "no auth"),
         weekly(codex.tokens, "로컬 기록 없음 / 7일", "no local tokens / 7d"),
         pick("남은 한도는 비공개", "remaining hidden by auth"),
         codex.signedIn ? QColor::fromRgbF(0.13f, 0.55f, 0.95f) : dim()},
        {QStringLiteral("claude"), QStringLiteral("Claude"),
         ovik.anthropicKey ? pick("API 키", "API key") : pick("키 없음", "no key"),
         weekly(ovik.anthropicTokens, "OVIK 기록 없음 / 7일", "no OVIK log / 7d"),
         pick("잔액은 API 연결 필요", "billing balance needs API"),
         ovik.anthropicKey ? QColor(255, 149, 0) : dim()},
        {QStringLiteral("openai"), QStringLiteral("OpenAI"),
         ovik.openAIKey ? pick("API 키", "API key") : pick("키 없음", "no key"),
         weekly(ovik.openAITokens, "OVIK 기록 없음 / 7일", "no OVIK log / 7d"),
         pick("잔액은 API 연결 필요", "billing balance needs API"),
         ovik.openAIKey ? QColor(52, 199, 89) : dim()},
    };
    snapshot.updatedAt = s.now();
    return snapshot;
}

QCoro::Task<AIUsageSnapshot> AIUsageSnapshot::load()
{
    QCoro::Task<AIUsageSnapshot> work = runOffThread<AIUsageSnapshot>([] { return loadNow(); });
    AIUsageSnapshot snapshot = co_await std::move(work);
    co_return snapshot;
}

// The keys are the names the view reads and have to change together with it.
QVariantList AIUsageSnapshot::itemsForView() const
{
    QVariantList list;
    for (const AIUsageItem& item : items)
        list.append(QVariantMap{{QStringLiteral("id"), item.id},
                                {QStringLiteral("name"), item.name},
                                {QStringLiteral("connectionLabel"), item.connectionLabel},
                                {QStringLiteral("weeklyLabel"), item.weeklyLabel},
                                {QStringLiteral("remainingLabel"), item.remainingLabel},
                                {QStringLiteral("tint"), item.tint}});
    return list;
}

// Starting from the placeholder gives the view rows to show before the first refresh ends.
AIUsageModel::AIUsageModel(QObject* parent) : QObject(parent), m_snapshot(AIUsageSnapshot::loading()) {}

QString AIUsageModel::status() const
{
    if (!m_snapshot.updatedAt)
        return pick("새로고침 중", "refreshing");
    const QString t = DateText::time(m_snapshot.updatedAt->toLocalTime().time());
    return OvikLanguageResolver::pick(t + QStringLiteral(" 업데이트"), QStringLiteral("updated ") + t);
}

// Emits changed for each snapshot, even one with the same figures, since the time of update is
// part of the status.
void AIUsageModel::setSnapshot(AIUsageSnapshot snapshot)
{
    m_snapshot = std::move(snapshot);
    emit changed();
}

void AIUsageModel::refresh()
{
    // The lambda captures nothing on purpose: it is gone when refresh returns, while the coroutine
    // may still be waiting. The pointer goes in as a parameter, which is copied into the
    // coroutine's own frame and lives as long as it does.
    auto run = [](QPointer<AIUsageModel> self) -> QCoro::Task<> {
        QCoro::Task<AIUsageSnapshot> loading = AIUsageSnapshot::load();
        AIUsageSnapshot snapshot = co_await std::move(loading);
        // The figures the meter shows, one provider after another.
        QStringList lines;
        for (const AIUsageItem& item : snapshot.items)
            lines << item.name + QStringLiteral(" (") + item.connectionLabel + QStringLiteral("): ") + item.weeklyLabel;
        trace(QStringLiteral("notch: ai usage ") + lines.join(QStringLiteral("; ")));
        // The model may have been destroyed during the load; the QPointer is then null and the
        // result is dropped, though the trace line is still written. The lines are built before
        // this point because the snapshot is moved from here.
        if (self)
            self->setSnapshot(std::move(snapshot));
    };
    run(QPointer<AIUsageModel>(this));
}

} // namespace ovik
