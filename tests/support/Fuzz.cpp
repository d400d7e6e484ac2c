/*
 * Feeds a target's check function the seed files and then generated mutants, one at a time on the
 * calling thread, and stops at the first failure. run publishes each input in g_current before the
 * check and turns an exception into a report. Failures that end the process take another path:
 * signal handlers, the sanitizer callback and a watchdog thread read g_current and write the input
 * out themselves. A mutant depends on the run seed, its index, the seeds, the dictionary and the
 * size limit alone, so a printed seed and index replay it.
 */
#include "Fuzz.h"

#include "TempHome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>

// A sanitizer report ends the run (and so names its input); a single
// allocation past 1 GiB is reported instead of attempted.
extern "C" const char* __asan_default_options()
{
    // handle_abort=0 leaves SIGABRT to installCrashHandlers, which in this build installs a
    // handler for that signal alone.
    return "allocator_may_return_null=0:max_allocation_size_mb=1024:handle_abort=0";
}
extern "C" const char* __ubsan_default_options()
{
    // Without halt_on_error, undefined behaviour would be printed and the run would carry on as if
    // the input had passed.
    return "halt_on_error=1:print_stacktrace=1";
}
#endif

namespace ovik::fuzz {

Broken::Broken(const QString& why) : m_why(why.toUtf8()) {}

// Throws on a broken rule, which unwinds out of the target's check and is turned into a failure
// report by run.
void expect(bool condition, const char* what)
{
    if (!condition)
        throw Broken(QString::fromUtf8(what));
}

// Compares text only and does not touch the disk, so symbolic links are not followed. With folder
// "/a/" the base becomes "/a": "/a/b" passes, while "/a" itself and "/ab/c" fail because the slash
// after the base is required.
void expectInside(const QString& folder, const QString& path)
{
    QString base = folder;
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (!path.startsWith(base + QLatin1Char('/')))
        throw Broken(QStringLiteral("path %1 is not below %2").arg(path, folder));
    // Only the part below the folder is examined. A doubled or trailing slash yields an empty
    // component and is refused by the first test.
    const QStringList parts = path.mid(base.size() + 1).split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            throw Broken(QStringLiteral("path %1 has the component \"%2\"").arg(path, part));
        // The limit counts encoded bytes, not characters: 100 characters of three bytes each make
        // 300 and fail.
        if (part.toUtf8().size() > 255)
            throw Broken(QStringLiteral("path %1 has a component longer than 255 bytes").arg(path));
        // The category test extends the two numeric ones to the control characters U+0080 to
        // U+009F.
        for (const QChar c : part) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QLatin1Char('\\')
                || c.category() == QChar::Other_Control)
                throw Broken(QStringLiteral("path %1 has a control character or a backslash").arg(path));
        }
    }
}

// --- settings ----------------------------------------------------------------

Settings Settings::fromEnvironment()
{
    Settings s;
    // Base 0 accepts prefixed forms, so "0x10" reads as 16 and "010" as 8. A variable that is
    // unset, empty or not a number leaves the default, and the result takes the default's type.
    auto number = [](const char* name, auto fallback) {
        bool ok = false;
        const qulonglong value = qEnvironmentVariable(name).toULongLong(&ok, 0);
        return ok ? decltype(fallback)(value) : fallback;
    };
    s.seed = number("OVIK_FUZZ_SEED", s.seed);
    s.first = number("OVIK_FUZZ_FIRST", s.first);
    s.count = number("OVIK_FUZZ_COUNT", s.count);
    s.hangSeconds = number("OVIK_FUZZ_HANG_SECONDS", s.hangSeconds);
    s.memoryLimitMb = number("OVIK_FUZZ_MEMORY_MB", s.memoryLimitMb);
    s.progressEvery = number("OVIK_FUZZ_PROGRESS", s.progressEvery);
    s.keep = number("OVIK_FUZZ_KEEP", 0) != 0;
    s.failureDir = qEnvironmentVariable("OVIK_FUZZ_FAILURES");
    if (s.failureDir.isEmpty())
        s.failureDir = QDir::currentPath() + QStringLiteral("/fuzz-failures");
    return s;
}

// --- mutator -----------------------------------------------------------------

namespace {

// SplitMix64: small, fast and the same on every platform.
class Random {
public:
    explicit Random(quint64 state) : m_state(state) {}
    // Advances the state by a fixed step and scrambles a copy of it, so the whole sequence follows
    // from the starting state.
    quint64 next()
    {
        quint64 z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 … n-1 (0 for n <= 0).
    qsizetype below(qsizetype n)
    {
        if (n <= 0)
            return 0;
        // The high 64 bits of the 128-bit product scale the draw into the range without a
        // division: a draw of 2^63 with n = 10 gives 5.
        return qsizetype((static_cast<unsigned __int128>(next()) * quint64(n)) >> 64);
    }
    bool oneIn(qsizetype n) { return below(n) == 0; }
    // The list must not be empty, since below(0) still yields index 0. The reference is into the
    // list, so the list has to outlive its use.
    template <typename T>
    const T& pick(const QList<T>& items) { return items[below(items.size())]; }

private:
    quint64 m_state;
};

// 64-bit FNV-1a, used to name failure files. It allocates nothing, so the crash path can call it,
// and equal inputs get equal names, so a repeated failure overwrites its own file.
quint64 fnv1a(const char* data, size_t size)
{
    quint64 h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < size; ++i) {
        h ^= static_cast<unsigned char>(data[i]);
        h *= 0x100000001b3ull;
    }
    return h;
}

// Like the tables below, built once on first use and kept for the life of the process, so
// references picked from it stay valid.
const QList<QByteArray>& commonTokens()
{
    static const QList<QByteArray> tokens = {
        "{", "}", "[", "]", ":", ",", "\"", "\\", "null", "true", "false", "\\u", "\"\":\"\"", "{}", "[]",
        "\n", "\r\n", "\r", " ", "\t", "\0", "\xef\xbb\xbf",
    };
    return tokens;
}

// Numbers at the edges of what the readers convert.
const QList<QByteArray>& numbers()
{
    static const QList<QByteArray> list = {
        "0", "-0", "1", "-1", "0.5", "1.5", "-1.5", "1e999", "-1e999", "1e308", "1.7976931348623157e308",
        "-1.7976931348623157e308", "5e-324", "1e-400", "NaN", "Infinity", "-Infinity", "9007199254740993",
        "9223372036854775807", "9223372036854775808", "-9223372036854775808", "-9223372036854775809",
        "18446744073709551616", "2147483647", "2147483648", "-2147483649", "4294967296",
        "123456789012345678901234567890", "1e21", "1e15", "-1e15", "8.64e15", "8.64e12", "253402300800",
        "-62135596800", "978307200", "-978307200", "4611686018427387904", "9e18", "-9e18", "1e", "-", "1.", ".5",
        "0x10", "01", "1e+",
    };
    return list;
}

// Text contents (already in JSON string form) that a reader may turn into a
// path, a date, an identifier or bytes.
const QList<QByteArray>& strings()
{
    static const QList<QByteArray> list = [] {
        QList<QByteArray> l = {
            "", ".", "..", "../x", "../../../../../../etc/passwd", "/etc/passwd", "a/b", "a\\\\b", "\\\\",
            "C:\\\\Windows", "~", "~/x", "..\\\\x", "%2e%2e%2f", "x/..", "./x", "\\/etc\\/passwd",
            "\\u0000", "x\\u0000y", "\\ud800", "\\udc00\\ud800", "\\u202e", "\\n", "x\\ny", "\\t", "\\u0085",
            "\xc0\x80", "\xed\xa0\x80", "\xff\xfe", "\xf4\x90\x80\x80", "\xe2\x82", "\xea\xb0\x80",
            "\xf0\x9f\x98\x80", "\xcc\x81", "e\xcc\x81",
            "2025-03-07T09:30:00Z", "2025-02-30T00:00:00Z", "0000-01-01T00:00:00Z", "9999-12-31T23:59:59Z",
            "-271821-04-20T00:00:00Z", "2025-03-07T24:00:00Z", "2025-03-07T09:30:60Z",
            "2025-03-07T09:30:00+14:00", "2025-03-07T09:30:00-99:99", "2025-03-07T09:30:00.5Z",
            "2025-03-07T09:30:00", "2025-03-07", "2025-3-7", "25:61", "00:00", "23:59", "2025-03-07 09:30",
            "00000000-0000-0000-0000-000000000000", "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF",
            "{6ba7b810-9dad-11d1-80b4-00c04fd430c8}", "6ba7b810-9dad-11d1-80b4-00c04fd430c8",
            "6BA7B810-9DAD-11D1-80B4-00C04FD430C8/..", "====", "AAAA", "A", "@@@@", "AA==", "AAA=",
            "default", "acct1", "acct1\\n", "0123abcd", "0123ABCD", "image", "text", "url", "microphone",
            "system", "user", "assistant",
        };
        // 300 letters exceed the 255 bytes that expectInside allows for one path component.
        l.append(QByteArray(300, 'a'));
        l.append(QByteArray(4096, 'x'));
        return l;
    }();
    return list;
}

// Complete values covering each JSON type, for someValue to put where a value of another type may
// have stood.
const QList<QByteArray>& values()
{
    static const QList<QByteArray> list = {
        "null", "true", "false", "0", "\"\"", "{}", "[]", "\"x\"", "[null]", "{\"\":null}", "-1", "1e999",
        "[[]]", "{\"a\":{}}", "\"../x\"",
    };
    return list;
}

// Apart from the last entry, sequences that are not valid UTF-8: stray continuation bytes,
// overlong forms, encoded surrogates, values past U+10FFFF and cut-off characters. The last is
// well formed but encodes the noncharacter U+FFFE.
const QList<QByteArray>& badUtf8()
{
    static const QList<QByteArray> list = {
        "\x80", "\xbf", "\xc0\x80", "\xc1\xbf", "\xe0\x80\x80", "\xed\xa0\x80", "\xed\xbf\xbf", "\xf4\x90\x80\x80",
        "\xf8\x88\x80\x80\x80", "\xfe", "\xff", "\xe2\x82", "\xf0\x9f\x98", "\xc3", "\xef\xbf\xbe",
    };
    return list;
}

// A byte range in one version of the input; an edit to the bytes makes its offsets stale, so each
// edit scans anew. Strings and keys include their quotes, and a container spans the tokens inside
// it.
struct Token {
    enum Kind { String, Key, Number, Literal, Container };
    Kind kind;
    qsizetype begin;
    qsizetype end; // one past the last byte
    bool isValue() const { return kind != Key; }
};

// The strings, keys, numbers, literals and containers of JSON-like bytes,
// found in one pass that tolerates any garbage.
QList<Token> scan(const QByteArray& d)
{
    // Each branch below moves i forward, so the pass ends on any input. {"a":1} gives a container
    // at 0 to 7, a key at 1 to 4 and a number at 5 to 6, ends exclusive.
    QList<Token> tokens;
    QList<qsizetype> open; // token indices of unclosed containers
    const qsizetype n = d.size();
    qsizetype i = 0;
    auto isNumberChar = [](char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; };
    while (i < n) {
        const char c = d[i];
        if (c == '"') {
            qsizetype j = i + 1;
            // A backslash skips two bytes, so an escaped quote does not end the string. That can
            // carry j past the end, hence the min below; an unclosed string runs to the end of the
            // data.
            while (j < n && d[j] != '"')
                j += d[j] == '\\' ? 2 : 1;
            const qsizetype end = std::min(j + 1, n);
            qsizetype k = end;
            // A colon after optional blanks is what makes the string a key.
            while (k < n && (d[k] == ' ' || d[k] == '\t' || d[k] == '\n' || d[k] == '\r'))
                ++k;
            tokens.append({k < n && d[k] == ':' ? Token::Key : Token::String, i, end});
            i = end;
        } else if ((c >= '0' && c <= '9') || c == '-') {
            qsizetype j = i;
            while (j < n && isNumberChar(d[j]))
                ++j;
            tokens.append({Token::Number, i, j});
            i = j;
        } else if (c == '{' || c == '[') {
            open.append(tokens.size());
            // The end is provisional: a container that is never closed keeps reaching to the end
            // of the data.
            tokens.append({Token::Container, i, n});
            ++i;
        } else if (c == '}' || c == ']') {
            // Any closer ends the innermost open container, whether or not the brackets match; one
            // with nothing open is passed over.
            if (!open.isEmpty())
                tokens[open.takeLast()].end = i + 1;
            ++i;
        } else if (c == 't' || c == 'f' || c == 'n') {
            qsizetype j = i;
            // The whole lower-case word is taken, so "nullable" is skipped rather than read as
            // null.
            while (j < n && d[j] >= 'a' && d[j] <= 'z')
                ++j;
            const QByteArray word = d.mid(i, j - i);
            if (word == "true" || word == "false" || word == "null")
                tokens.append({Token::Literal, i, j});
            i = j;
        } else {
            ++i;
        }
    }
    return tokens;
}

// Filters first and draws afterwards, so acceptable tokens are equally likely. When none qualifies
// it returns nullopt without using up a random number.
std::optional<Token> pickToken(Random& r, const QList<Token>& tokens, bool (*accept)(const Token&))
{
    QList<Token> chosen;
    for (const Token& t : tokens) {
        if (accept(t))
            chosen.append(t);
    }
    if (chosen.isEmpty())
        return std::nullopt;
    return r.pick(chosen);
}

// Makes one random edit per apply call. It holds references to the generator, seeds and
// dictionary, so it must not outlive the Mutator::make call that builds it; sharing the generator
// makes all edits part of one repeatable sequence.
class Mutation {
public:
    Mutation(Random& r, const QList<QByteArray>& seeds, const QList<QByteArray>& dictionary, qint64 maxBytes)
        : r(r), seeds(seeds), dictionary(dictionary), maxBytes(maxBytes)
    {
    }

    void apply(QByteArray& d)
    {
        // Eighteen equally likely slots, with insertToken and replaceString holding two each.
        // Changing the slots, their order or the number of draws inside an edit changes what a
        // given index produces, so replay lines printed earlier would yield other inputs.
        switch (r.below(18)) {
        case 0: flipBits(d); break;
        case 1: setByte(d); break;
        case 2: insertBytes(d); break;
        case 3: eraseSpan(d); break;
        case 4: d.truncate(r.below(d.size() + 1)); break;
        case 5: duplicateSpan(d); break;
        case 6: repeatSpan(d); break;
        case 7: splice(d); break;
        case 8: case 9: insertToken(d); break;
        case 10: replaceNumber(d); break;
        case 11: case 12: replaceString(d); break;
        case 13: duplicateKey(d); break;
        case 14: nest(d); break;
        case 15: changeType(d); break;
        case 16: insertAt(d, r.below(d.size() + 1), r.pick(badUtf8())); break;
        case 17: lines(d); break;
        }
        // splice joins two inputs without asking room(), so its result is cut to the limit here.
        if (d.size() > maxBytes)
            d.truncate(maxBytes);
    }

private:
    Random& r;
    const QList<QByteArray>& seeds;
    const QList<QByteArray>& dictionary;
    qint64 maxBytes;

    qsizetype room(const QByteArray& d) const { return std::max<qsizetype>(0, maxBytes - d.size()); }

    void insertAt(QByteArray& d, qsizetype pos, const QByteArray& bytes)
    {
        // Bytes that do not fit are left out whole, not shortened, so an edit may leave the input
        // as it was.
        if (bytes.size() <= room(d))
            d.insert(pos, bytes);
    }

    void replace(QByteArray& d, qsizetype begin, qsizetype end, const QByteArray& bytes)
    {
        // Only growth counts against the limit: putting 12 bytes in place of 10 needs room for 2,
        // and shrinking always fits.
        if (bytes.size() - (end - begin) <= room(d))
            d.replace(begin, end - begin, bytes);
    }

    void flipBits(QByteArray& d)
    {
        // There is no byte to index in an empty input, so it is given some content instead.
        if (d.isEmpty())
            return insertBytes(d);
        // One to four flips, which may land on the same bit and cancel out.
        for (qsizetype k = 1 + r.below(4); k > 0; --k)
            d[r.below(d.size())] ^= char(1 << r.below(8));
    }

    void setByte(QByteArray& d)
    {
        if (d.isEmpty())
            return insertBytes(d);
        static const char special[] = {0, '\x7f', '\x80', '\xff', '"', '\\', '{', '}', '[', ']', ':', ',', '\n', '\r', '/', '.'};
        // Half the time a byte that has a meaning in JSON, text or paths, otherwise any byte
        // value.
        d[r.below(d.size())] = r.oneIn(2) ? special[r.below(sizeof special)] : char(r.next());
    }

    void insertBytes(QByteArray& d)
    {
        QByteArray bytes;
        for (qsizetype k = 1 + r.below(8); k > 0; --k)
            bytes.append(char(r.next()));
        insertAt(d, r.below(d.size() + 1), bytes);
    }

    void eraseSpan(QByteArray& d)
    {
        if (d.isEmpty())
            return;
        const qsizetype pos = r.below(d.size());
        // The cut is limited to 64 bytes, except that one time in eight it may reach to the end of
        // the input.
        const qsizetype most = r.oneIn(8) ? d.size() - pos : std::min<qsizetype>(64, d.size() - pos);
        d.remove(pos, 1 + r.below(most));
    }

    void duplicateSpan(QByteArray& d)
    {
        if (d.isEmpty())
            return;
        const qsizetype from = r.below(d.size());
        const QByteArray span = d.mid(from, 1 + r.below(std::min<qsizetype>(256, d.size() - from)));
        insertAt(d, r.below(d.size() + 1), span);
    }

    // The same span many times over: input that grows a parser's work.
    void repeatSpan(QByteArray& d)
    {
        if (d.isEmpty())
            return;
        const qsizetype from = r.below(d.size());
        const QByteArray span = d.mid(from, 1 + r.below(std::min<qsizetype>(64, d.size() - from)));
        // A power of two from 2 to 4096, then lowered to what fits: 100 bytes of room and a
        // 30-byte span allow 3 copies. The span has at least one byte, so the division is defined.
        qsizetype times = qsizetype(1) << (1 + r.below(12));
        times = std::min(times, room(d) / span.size());
        if (times > 0)
            d.insert(from, span.repeated(times));
    }

    void splice(QByteArray& d)
    {
        // Joins the start of the input to the tail of a seed, each cut at a random point; either
        // piece may be empty. The Mutator constructor guarantees that there is a seed to pick.
        const QByteArray& other = r.pick(seeds);
        d = d.left(r.below(d.size() + 1)) + other.mid(r.below(other.size() + 1));
    }

    void insertToken(QByteArray& d)
    {
        // With a dictionary, two tokens in three come from it; without one, all come from the
        // common list.
        const bool own = !dictionary.isEmpty() && !r.oneIn(3);
        const QByteArray& token = own ? r.pick(dictionary) : r.pick(commonTokens());
        const qsizetype pos = r.below(d.size() + 1);
        // One time in three the token overwrites as many bytes as it has, fewer at the end of the
        // input, instead of pushing them along.
        if (r.oneIn(3))
            replace(d, pos, std::min(d.size(), pos + token.size()), token);
        else
            insertAt(d, pos, token);
    }

    void replaceNumber(QByteArray& d)
    {
        const auto t = pickToken(r, scan(d), [](const Token& t) { return t.kind == Token::Number; });
        // Without a number to replace, a token is inserted so that the step still has a chance to
        // change something.
        if (!t)
            return insertToken(d);
        replace(d, t->begin, t->end, r.pick(numbers()));
    }

    void replaceString(QByteArray& d)
    {
        const auto t = pickToken(r, scan(d), [](const Token& t) {
            // A lone quote at the end of the input is one byte long and fails the length test,
            // which keeps begin + 1 at or before end - 1 below.
            return (t.kind == Token::String || t.kind == Token::Key) && t.end - t.begin >= 2;
        });
        if (!t)
            return insertToken(d);
        const QByteArray& text = r.pick(strings());
        // For "ab", four bytes with its quotes, the offset from the start is 1 to 3: before a,
        // before b or before the closing quote.
        if (r.oneIn(4)) // added to the text rather than replacing it
            insertAt(d, t->begin + 1 + r.below(t->end - t->begin - 1), text);
        else
            replace(d, t->begin + 1, t->end - 1, text);
    }

    // Returns an edge-case number, a quoted string, a copy of a value found elsewhere in the input
    // or a small ready-made value. `tokens` must come from a scan of this same `d`, since their
    // offsets are used to cut from it.
    QByteArray someValue(const QList<Token>& tokens, const QByteArray& d)
    {
        switch (r.below(4)) {
        case 0: return r.pick(numbers());
        case 1: return '"' + r.pick(strings()) + '"';
        case 2: {
            const auto t = pickToken(r, tokens, [](const Token& t) { return t.isValue(); });
            // A value longer than 4096 bytes is not copied; a ready-made one takes its place.
            if (t && t->end - t->begin <= 4096)
                return d.mid(t->begin, t->end - t->begin);
            return r.pick(values());
        }
        default: return r.pick(values());
        }
    }

    // A key written twice in its object, the new value first or last.
    void duplicateKey(QByteArray& d)
    {
        const QList<Token> tokens = scan(d);
        const auto key = pickToken(r, tokens, [](const Token& t) { return t.kind == Token::Key; });
        // Without a key the edit becomes changeType, which in turn falls back to insertToken.
        if (!key)
            return changeType(d);
        const QByteArray member = d.mid(key->begin, key->end - key->begin) + ':' + someValue(tokens, d);
        // With {"a":1} and a new value 0, this branch gives {"a":0,"a":1} and the other
        // {"a":1,"a":0}, so both a reader that keeps the first and one that keeps the last are
        // exercised.
        if (r.oneIn(2)) {
            insertAt(d, key->begin, member + ',');
        } else {
            // After the member's value: the next container end or comma at
            // the same depth is hard to find in garbage, so the closing
            // brace of the enclosing object is used when there is one.
            const qsizetype close = d.indexOf('}', key->end);
            if (close < 0)
                insertAt(d, key->begin, member + ',');
            else
                insertAt(d, close, ',' + member);
        }
    }

    void nest(QByteArray& d)
    {
        // 1023, 1024 and 1025 meet a nesting limit of 1024 just below, at and above it.
        static const QList<qsizetype> depths = {8, 64, 512, 1023, 1024, 1025, 2048, 8192};
        const qsizetype depth = r.pick(depths);
        const bool arrays = r.oneIn(2);
        const QByteArray opener = arrays ? QByteArray("[") : QByteArray("{\"a\":");
        const QByteArray closer = arrays ? QByteArray("]") : QByteArray("}");
        const QList<Token> tokens = scan(d);
        const auto t = pickToken(r, tokens, [](const Token& t) { return t.isValue(); });
        // When there is no value to wrap, the brackets go in around nothing at a random position.
        const qsizetype begin = t ? t->begin : r.below(d.size() + 1);
        const qsizetype end = t ? t->end : begin;
        const bool closed = !r.oneIn(4); // sometimes left open
        // Checked for both inserts together, so closers cannot go in without their openers. Closed
        // arrays 8192 deep need 16384 bytes, closed objects 49152.
        if ((opener.size() + (closed ? closer.size() : 0)) * depth > room(d))
            return;
        // The closers go in first because they belong at the later offset; inserting the openers
        // first would move `end`.
        if (closed)
            d.insert(end, closer.repeated(depth));
        d.insert(begin, opener.repeated(depth));
    }

    void changeType(QByteArray& d)
    {
        const QList<Token> tokens = scan(d);
        const auto t = pickToken(r, tokens, [](const Token& t) { return t.isValue(); });
        if (!t)
            return insertToken(d);
        replace(d, t->begin, t->end, someValue(tokens, d));
    }

    // Line-wise edits for line-based input: a line doubled, dropped, moved,
    // or a break of another kind.
    void lines(QByteArray& d)
    {
        // Holds the start of each line and, last, the end of the data, so line a runs from
        // starts[a] to starts[a + 1] with its break. "x\ny" gives 0, 2 and 3, two lines; empty
        // input gives one empty line.
        QList<qsizetype> starts = {0};
        for (qsizetype i = 0; i < d.size(); ++i) {
            if (d[i] == '\n')
                starts.append(i + 1);
        }
        starts.append(d.size());
        const qsizetype count = starts.size() - 1;
        const qsizetype a = r.below(count);
        const QByteArray line = d.mid(starts[a], starts[a + 1] - starts[a]);
        switch (r.below(4)) {
        case 0: insertAt(d, starts[a], line.repeated(1 + r.below(8))); break;
        case 1: d.remove(starts[a], line.size()); break;
        case 2: {
            d.remove(starts[a], line.size());
            // The offsets date from before the removal, so one may now lie past the end of the
            // shortened data; min brings it back.
            const qsizetype b = std::min(d.size(), starts[r.below(count)]);
            d.insert(b, line);
            break;
        }
        default: {
            static const QList<QByteArray> breaks = {"\n", "\r", "\r\n", "\n\n", "\r\r", "\n\r"};
            // Finds the first break at or after the chosen line; where none follows, a break is
            // appended at the end.
            const qsizetype at = d.indexOf('\n', starts[a]);
            if (at >= 0)
                replace(d, at, at + 1, r.pick(breaks));
            else
                insertAt(d, d.size(), r.pick(breaks));
        }
        }
    }
};

} // namespace

Mutator::Mutator(QList<QByteArray> seeds, QList<QByteArray> dictionary, qint64 maxBytes)
    : m_seeds(std::move(seeds)), m_dictionary(std::move(dictionary)), m_maxBytes(maxBytes)
{
    // make and splice each pick a seed, which needs a non-empty list, so an empty entry stands in
    // and mutants grow from nothing.
    if (m_seeds.isEmpty())
        m_seeds.append(QByteArray());
}

// Keeps no state between calls, so one mutant can be made again without making those before it.
QByteArray Mutator::make(quint64 runSeed, qint64 index) const
{
    // The multiplier is odd, so different indices give different starting states for the same run
    // seed.
    Random r(Random(runSeed).next() ^ (quint64(index) * 0xD1B54A32D192ED03ull));
    QByteArray d = r.pick(m_seeds);
    if (d.size() > m_maxBytes)
        d.truncate(m_maxBytes);
    Mutation mutation(r, m_seeds, m_dictionary, m_maxBytes);
    // Three times in four the input gets one or two edits, otherwise one to eight.
    for (qsizetype steps = 1 + r.below(r.oneIn(4) ? 8 : 2); steps > 0; --steps)
        mutation.apply(d);
    return d;
}

// --- failures that end the process -----------------------------------------------

namespace {

// What the crash paths need, set up before the first input so that they use
// no allocation: the input being parsed, and where and how to report it.
struct Current {
    // Atomic because the watchdog thread reads these while run writes them. The bytes are borrowed
    // from run's current input, not owned.
    std::atomic<const char*> data{nullptr};
    std::atomic<qint64> size{0};
    std::atomic<qint64> index{0};        // mutant index; seed files are negative
    // Null for a mutant, which is how reportCurrent tells a seed file from one. It points into
    // run's seedNames.
    std::atomic<const char*> seedName{nullptr};
    // True only around the call to the target's check, so that time and signals outside it are not
    // blamed on an input.
    std::atomic<bool> busy{false};
    std::atomic<qint64> startedMs{0};
    // The folder, target and seed need no atomics: run fills them in before it starts the watchdog
    // thread.
    char folder[4096] = {};              // the target's failure folder
    char target[256] = {};
    quint64 seed = 0;
    std::atomic<bool> reported{false};
};

Current g_current;

// Uses write on standard error directly, since stdio may lock or allocate and so cannot be used in
// a signal handler. A failed or partial write is ignored.
void say(const char* text)
{
    ssize_t ignored = ::write(2, text, std::strlen(text));
    (void)ignored;
}

// Writes `value` in decimal or hexadecimal into `out` (at least 24 bytes).
void formatNumber(char* out, quint64 value, bool hex, bool negative = false)
{
    // Digits come out lowest first and are copied back in reverse. A 64-bit value needs at most 20
    // decimal digits, so sign and terminator still fit 24 bytes; the do-while makes 0 print as one
    // digit.
    char digits[24];
    int n = 0;
    const quint64 base = hex ? 16 : 10;
    do {
        digits[n++] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value);
    char* p = out;
    if (negative)
        *p++ = '-';
    while (n)
        *p++ = digits[--n];
    *p = 0;
}

// Creates each level in turn without allocating: "/a/b" leads to mkdir of "/a" and then "/a/b".
// Results are ignored because existing folders also give an error; a real failure shows when the
// caller opens its file.
void makeFolders(const char* path)
{
    char partial[4096];
    const size_t length = std::min(std::strlen(path), sizeof partial - 1);
    for (size_t i = 1; i <= length; ++i) {
        if (i == length || path[i] == '/') {
            std::memcpy(partial, path, i);
            partial[i] = 0;
            ::mkdir(partial, 0755);
        }
    }
}

// Writes the current input as <folder>/<kind>-<hash> and prints what
// happened and how to replay it. Uses only async-signal-safe calls.
void reportCurrent(const char* kind, const char* what)
{
    // The first caller wins. The watchdog and a signal handler may get here at the same time, and
    // an abort may follow a sanitizer report; a second pass would mix up the output.
    if (g_current.reported.exchange(true))
        return;
    const char* data = g_current.data.load();
    const qint64 size = g_current.size.load();
    char hash[24];
    formatNumber(hash, fnv1a(data ? data : "", data ? size_t(size) : 0), true);
    // Large enough for a folder of 4095 bytes, the separators, the short kind and 16 hexadecimal
    // digits, so the strcat calls below stay inside it.
    char path[4400];
    path[0] = 0;
    std::strcat(path, g_current.folder);
    std::strcat(path, "/");
    std::strcat(path, kind);
    std::strcat(path, "-");
    std::strcat(path, hash);
    makeFolders(g_current.folder);
    bool written = false;
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        written = true;
        qint64 done = 0;
        // One write may take only part of the data, so it continues from `done`. Null data leaves
        // an empty file that counts as written.
        while (data && done < size) {
            const ssize_t n = ::write(fd, data + done, size_t(size - done));
            if (n <= 0) {
                written = false;
                break;
            }
            done += n;
        }
        ::close(fd);
    }
    char number[32];
    say("\nfuzz: target ");
    say(g_current.target);
    say(": ");
    say(what);
    const char* seedName = g_current.seedName.load();
    if (seedName) {
        say(" on seed file ");
        say(seedName);
    } else {
        say(" on mutant ");
        formatNumber(number, quint64(g_current.index.load()), false);
        say(number);
        say(" of seed ");
        formatNumber(number, g_current.seed, false);
        say(number);
    }
    say("\nfuzz: input ");
    say(written ? "written to " : "could not be written to ");
    say(path);
    // Only a mutant gets a replay command; a seed file is already named above.
    if (!seedName) {
        say("\nfuzz: replay: scripts/fuzz --target ");
        say(g_current.target);
        say(" --seed ");
        formatNumber(number, g_current.seed, false);
        say(number);
        say(" --first ");
        formatNumber(number, quint64(g_current.index.load()), false);
        say(number);
        say(" --count 1");
    }
    say("\n");
}

// Called by the sanitizer runtime as it ends the process. Unlike onSignal, it reports without
// asking whether a check is running.
void onDeath()
{
    reportCurrent("crash", "the process died (sanitizer report above)");
}

void onSignal(int number)
{
    if (g_current.busy.load())
        reportCurrent("crash", number == SIGABRT ? "aborted" : "crashed on a signal");
    // Restoring the default action and raising the signal again lets the process still end by that
    // signal, so its parent sees the real cause.
    std::signal(number, SIG_DFL);
    std::raise(number);
}

void installCrashHandlers()
{
    // run may be called for several targets in one process, while the handlers need installing
    // once.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_set_death_callback(onDeath);
    // AddressSanitizer handles memory faults itself and reaches this code through the death
    // callback; taking over those signals would lose its report.
    const int fatal[] = {SIGABRT};
#else
    (void)onDeath;
    const int fatal[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
#endif
    for (const int s : fatal) {
        struct sigaction action = {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        // SA_RESETHAND drops the handler on entry, so a second fault of that kind while reporting
        // ends the process instead of looping. SA_NODEFER leaves the signal unblocked, so the
        // raise in onSignal acts at once.
        action.sa_flags = SA_RESETHAND | SA_NODEFER;
        sigaction(s, &action, nullptr);
    }
}

// Uses the steady clock, so a change of the system time cannot look like a hang.
qint64 nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The second field of statm is the number of resident pages: 25600 pages of 4096 bytes make 100
// MB. Where the file cannot be read the result is 0, which keeps the memory limit from triggering.
qint64 residentMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    if (fields.size() < 2)
        return 0;
    return fields[1].toLongLong() * qint64(sysconf(_SC_PAGESIZE)) / (1024 * 1024);
}

// Watches the inputs from a thread of its own: an input that runs past the
// hang limit, or a process past the memory limit, is reported and ends the
// process. It looks once a second, so a slow machine only delays the report.
class Watchdog {
public:
    Watchdog(int hangSeconds, qint64 memoryLimitMb)
        : m_thread([this, hangSeconds, memoryLimitMb] { watch(hangSeconds, memoryLimitMb); })
    {
    }
    ~Watchdog()
    {
        {
            // Setting the flag under the lock keeps the thread from missing it between testing it
            // and going to sleep. The join below means that no watchdog reads g_current after run
            // has returned.
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

private:
    void watch(int hangSeconds, qint64 memoryLimitMb)
    {
        std::unique_lock lock(m_mutex);
        // A timeout returns false and runs the checks; a set m_stop returns true and ends the loop
        // without waiting out the second.
        while (!m_wake.wait_for(lock, std::chrono::seconds(1), [this] { return m_stop; })) {
            if (g_current.busy.load() && nowMs() - g_current.startedMs.load() > qint64(hangSeconds) * 1000) {
                reportCurrent("hang", "an input ran past the hang limit");
                // _Exit skips destructors and exit handlers, which could wait for the stuck main
                // thread. Status 70 stands for a hang and 71 for memory.
                std::_Exit(70);
            }
            // Checked between inputs too. The growth may have built up over many inputs, and the
            // one reported is merely the latest.
            if (residentMb() > memoryLimitMb) {
                reportCurrent("memory", "the process grew past the memory limit");
                std::_Exit(71);
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    // Declared last so that the mutex, the condition and the flag exist before the thread starts
    // to use them.
    std::thread m_thread;
};

// Builds the same <folder>/<kind>-<hash> name as reportCurrent, so an input has the same hash on
// either path. It reads g_current.folder, which run must have filled in.
QString failureFile(const char* kind, const QByteArray& input)
{
    char hash[24];
    formatNumber(hash, fnv1a(input.constData(), size_t(input.size())), true);
    return QString::fromUtf8(g_current.folder) + QLatin1Char('/') + QLatin1String(kind) + QLatin1Char('-')
        + QLatin1String(hash);
}

// Ordinary allocating Qt code, so it is for the main loop and not for the crash paths. A write
// that takes fewer bytes than given counts as a failure.
bool writeInput(const QString& path, const QByteArray& input)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(input) == input.size();
}

} // namespace

QList<QPair<QString, QByteArray>> loadSeeds(const Target& target)
{
    const QString root = ovik::test::testDataDir();
    QStringList paths;
    QStringList sources = target.seeds;
    // The target's own folder goes last because it is optional: the comparison with sources.last()
    // below lets it be absent, while any other missing seed throws.
    sources.append(QStringLiteral("Fuzz/") + QLatin1String(target.name));
    for (const QString& source : sources) {
        const QFileInfo info(root + QLatin1Char('/') + source);
        if (info.isDir()) {
            // Takes the files directly in the folder, hidden ones included, without going into
            // subfolders.
            QDirIterator it(info.filePath(), QDir::Files | QDir::Hidden);
            while (it.hasNext())
                paths.append(it.next());
        } else if (info.isFile()) {
            paths.append(info.filePath());
        } else if (source != sources.last()) {
            throw Broken(QStringLiteral("seed %1 of %2 is missing").arg(source, QLatin1String(target.name)));
        }
    }
    // Directory order varies between systems, and a mutant picks its seed by position, so replay
    // needs a fixed order. A file listed both by name and through its folder counts once.
    paths.sort();
    paths.removeDuplicates();
    QList<QPair<QString, QByteArray>> seeds;
    for (const QString& path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw Broken(QStringLiteral("seed %1 cannot be read").arg(path));
        seeds.append({QDir(root).relativeFilePath(path), file.readAll()});
    }
    return seeds;
}

// Returns with `failure` unset when every input passed. It relies on g_current and on the
// process-wide message handler, so two runs must not overlap. An unreadable or missing seed throws
// Broken out of here, before any input is tried.
Report run(const Target& target, const Settings& settings)
{
    Report report;
    const QList<QPair<QString, QByteArray>> seeds = loadSeeds(target);
    QList<QByteArray> seedBytes;
    QList<QByteArray> seedNames; // kept alive for the crash paths
    for (const auto& [name, bytes] : seeds) {
        seedBytes.append(bytes);
        seedNames.append(name.toUtf8());
    }

    const QByteArray folder = QFile::encodeName(settings.failureDir + QLatin1Char('/') + QLatin1String(target.name));
    // Copying one byte less than the array leaves its last byte zero, so a name that is too long
    // is cut but still terminated.
    std::strncpy(g_current.folder, folder.constData(), sizeof g_current.folder - 1);
    std::strncpy(g_current.target, target.name, sizeof g_current.target - 1);
    g_current.seed = settings.seed;
    // Cleared for each run, as otherwise a report made during an earlier one would silence this
    // one.
    g_current.reported = false;
    installCrashHandlers();
    Watchdog watchdog(settings.hangSeconds, settings.memoryLimitMb);
    // The parsers' warnings about bad input are expected by the million; a
    // fatal message still ends the run.
    const QtMessageHandler previousHandler = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext&, const QString& message) {
            if (type == QtFatalMsg) {
                fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
                // Aborting raises SIGABRT, so onSignal writes out the input that led to the fatal
                // message.
                std::abort();
            }
        });

    const Mutator mutator(seedBytes, target.dictionary, settings.maxInputBytes);
    const qint64 total = seedBytes.size() + settings.count;
    for (qint64 n = 0; n < total && !report.failure; ++n) {
        const bool isSeed = n < seedBytes.size();
        // With 3 seeds and `first` at 100, n = 0 to 2 are the seeds and n = 3 is mutant 100.
        const qint64 index = settings.first + (n - seedBytes.size());
        // Must stay alive and unchanged until the check is over, since g_current points at its
        // bytes.
        const QByteArray input = isSeed ? seedBytes[n] : mutator.make(settings.seed, index);

        g_current.data = input.constData();
        g_current.size = input.size();
        g_current.index = isSeed ? -1 : index;
        g_current.seedName = isSeed ? seedNames[n].constData() : nullptr;
        const qint64 started = nowMs();
        g_current.startedMs = started;
        // Set after the other fields, so whoever sees it true finds this input and its start time
        // in place.
        g_current.busy = true;

        std::optional<QString> broken;
        try {
            target.check(input);
        } catch (const Broken& e) {
            broken = QString::fromUtf8(e.what());
        } catch (const std::exception& e) {
            broken = QStringLiteral("an exception escaped: %1").arg(QString::fromUtf8(e.what()));
        } catch (...) {
            broken = QStringLiteral("an exception of an unknown type escaped");
        }
        // Cleared before the bookkeeping, so slow file writes below do not count towards the hang
        // limit.
        g_current.busy = false;

        const double ms = double(nowMs() - started);
        if (ms > report.slowestMs) {
            report.slowestMs = ms;
            report.slowestInput = isSeed ? QStringLiteral("seed %1").arg(seeds[n].first)
                                         : QStringLiteral("mutant %1").arg(index);
        }
        (isSeed ? report.seedInputs : report.mutants)++;

        // Kept mutants are written after their check, so one that ends the process is saved by
        // reportCurrent instead. The result is ignored: a failed write does not fail the run.
        if (settings.keep && !isSeed)
            writeInput(failureFile("kept", input), input);
        if (broken) {
            const QString path = failureFile("broken", input);
            const bool written = writeInput(path, input);
            QString where = isSeed ? QStringLiteral("seed file %1").arg(seeds[n].first)
                                   : QStringLiteral("mutant %1 of seed %2").arg(index).arg(settings.seed);
            QString message = QStringLiteral("target %1: %2 on %3; input %4 %5")
                                  .arg(QLatin1String(target.name), *broken, where,
                                       written ? QStringLiteral("written to") : QStringLiteral("could not be written to"), path);
            if (!isSeed)
                message += QStringLiteral("; replay: scripts/fuzz --target %1 --seed %2 --first %3 --count 1")
                               .arg(QLatin1String(target.name)).arg(settings.seed).arg(index);
            // Setting this also ends the loop, so one run reports at most one broken input.
            report.failure = message;
        }
        if (settings.progressEvery > 0 && (n + 1) % settings.progressEvery == 0) {
            fprintf(stderr, "fuzz: %s: %lld inputs\n", target.name, static_cast<long long>(n + 1));
            fflush(stderr);
        }
    }
    qInstallMessageHandler(previousHandler);
    // The last input was destroyed with the loop, so the pointer is cleared to keep a later signal
    // from reading freed memory.
    g_current.data = nullptr;
    g_current.size = 0;
    return report;
}

} // namespace ovik::fuzz
