#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

// A small mutation harness for the parsers of outside input.
//
// A target is one parser with its seed inputs (byte-exact files under
// tests/data) and a check that feeds it one input and holds it to its own
// promise: it returns a value or its own error, and any path it forms stays
// inside its folder. The harness first feeds every seed as it is, then
// `count` mutants. Mutant i of a run is made from the seeds, the run's seed
// and i alone, so one (seed, index) always gives the same bytes.
//
// A check reports a broken promise by throwing Broken (see expect()); any
// other exception escaping the check is a finding too. A crash, a sanitizer
// report, an input running longer than the hang limit or the process growing
// past the memory limit end the process: the harness then writes the input
// being parsed to the failure folder and prints how to replay it. A failing
// input written there under tests/data/Fuzz/<target>/ becomes a seed of its
// target, so it is fed on every later run.
namespace ovik::fuzz {

// A parser did something its promise rules out.
class Broken : public std::exception {
public:
    explicit Broken(const QString& why);
    const char* what() const noexcept override { return m_why.constData(); }

private:
    QByteArray m_why;
};

// Throws Broken(`what`) unless `condition` holds.
void expect(bool condition, const char* what);

// Throws Broken unless `path` names an entry below `folder`: no ".." or "."
// component, no empty component, no control character, and every component
// below the folder a name of at most 255 bytes.
void expectInside(const QString& folder, const QString& path);

struct Target {
    // [a-z0-9_]; also the name of the folder of kept inputs.
    const char* name;
    // Files or folders below tests/data; a folder gives every file in it.
    // tests/data/Fuzz/<name>/ is always added.
    QStringList seeds;
    // Feeds one input to the parser and checks its promise.
    void (*check)(const QByteArray& input);
    // Tokens of this input's language that the mutator also inserts.
    QList<QByteArray> dictionary = {};
};

struct Settings {
    quint64 seed = 1;
    qint64 first = 0;   // index of the first mutant
    qint64 count = 250; // mutants after the seeds; 0 feeds only the seeds
    int hangSeconds = 60;
    qint64 memoryLimitMb = 4096;
    qint64 maxInputBytes = 64 * 1024;
    qint64 progressEvery = 0; // print a progress line every this many inputs
    // Writes every mutant fed to the failure folder as kept-<hash>, so that
    // the input of a finding stays a seed once it is mended.
    bool keep = false;
    // A failing input goes to <failureDir>/<target>/.
    QString failureDir;

    // The defaults above, overridden by OVIK_FUZZ_SEED, OVIK_FUZZ_FIRST,
    // OVIK_FUZZ_COUNT, OVIK_FUZZ_HANG_SECONDS, OVIK_FUZZ_MEMORY_MB,
    // OVIK_FUZZ_PROGRESS, OVIK_FUZZ_KEEP and OVIK_FUZZ_FAILURES (the failure folder; the
    // working folder's fuzz-failures/ without it).
    static Settings fromEnvironment();
};

struct Report {
    qint64 seedInputs = 0;
    qint64 mutants = 0;
    double slowestMs = 0;
    QString slowestInput; // "seed <file>" or "mutant <index>"
    // Set when the parser broke its promise: what happened, the seed and
    // index, and where the input was written.
    std::optional<QString> failure;
};

// Makes mutants of a seed corpus; the same (run seed, index) gives the same
// bytes for the same corpus.
class Mutator {
public:
    Mutator(QList<QByteArray> seeds, QList<QByteArray> dictionary, qint64 maxBytes);
    QByteArray make(quint64 runSeed, qint64 index) const;

private:
    QList<QByteArray> m_seeds;
    QList<QByteArray> m_dictionary;
    qint64 m_maxBytes;
};

// The seed files of `target`, sorted by path, with their names.
QList<QPair<QString, QByteArray>> loadSeeds(const Target& target);

// Feeds the seeds and the mutants of `settings` to the target.
Report run(const Target& target, const Settings& settings);

} // namespace ovik::fuzz
