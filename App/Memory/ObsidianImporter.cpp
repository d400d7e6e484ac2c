/*
 * Turns the notes of a vault into stored memories and decides when that happens on its own.
 * autoImportIfDue checks the clock and the account's vault path, then calls importVault, which
 * lists the notes through walk, keeps the most recently modified, passes over titles already known
 * and reads, decodes and shortens the rest. The bracketed title at the start of a memory's text is
 * the only record of what was imported, so noteKey and the parsing in importVault must agree. New
 * facts enter the context one by one and are saved together at the end.
 */
#include "App/Memory/ObsidianImporter.h"

#include "App/Memory/ObsidianExporter.h"
#include "Core/AccountDefaults.h"
#include "Core/ObsidianNoteText.h"
#include "Core/OvikLanguageResolver.h"
#include "Core/TitleText.h"
#include "Core/TraceLog.h"
#include "Core/UserDefaults.h"
#include "Core/UserFacingError.h"
#include "Store/MemoryFact.h"
#include "Store/ModelContext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>
#include <QTimeZone>

#include <algorithm>

namespace ovik::ObsidianImporter {

namespace {

const QString exportFolderName = QStringLiteral("OVIK");

// The comparison is case-sensitive: "OVIK" is left out, "Ovik" is not. Leaving that folder out
// keeps the exporter's own notes from coming back as memories.
bool isExcludedName(const QString& name)
{
    return name == exportFolderName || name.startsWith(QLatin1Char('.'));
}

// Whether `path` is `root` itself or lies below it (both canonical).
bool liesInside(const QString& path, const QString& root)
{
    if (path == root)
        return true;
    // The closing slash makes the match end at a folder border: with root "/v/notes", the path
    // "/v/notes-old/a.md" does not count as inside.
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return path.startsWith(prefix);
}

// Goes depth first in name order and appends to `out`. `root` serves the name check, in the same
// spelling as the entries; `canonicalRoot` serves only the test of link targets.
void walk(const QString& folder, const QString& root, const QString& canonicalRoot, QList<VaultMarkdownFile>& out)
{
    const QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink()) {
            // A linked folder is never entered; a linked note only counts
            // when its target lies inside the vault.
            if (entry.isDir())
                continue;
            // The canonical path of a dangling link is empty, so a link without a target is
            // dropped here too.
            const QString target = entry.canonicalFilePath();
            if (target.isEmpty() || !liesInside(target, canonicalRoot))
                continue;
        }
        if (entry.isDir()) {
            if (isExcludedName(entry.fileName()) || isExcluded(entry.filePath(), root))
                continue;
            walk(entry.filePath(), root, canonicalRoot, out);
            continue;
        }
        // Only the part after the last dot counts, so "plan.v2.MD" is a note. Hidden files were
        // listed above and drop out here through isExcluded.
        if (entry.suffix().toLower() != QLatin1String("md") || isExcluded(entry.filePath(), root))
            continue;
        QDateTime modified = entry.lastModified().toUTC();
        // A file without a valid time gets one far before 1970, so the newest-first sort in
        // importVault puts it last and the cap drops it first.
        if (!modified.isValid())
            modified = QDateTime::fromSecsSinceEpoch(-62135596800LL, Qt::UTC);
        out.append({entry.filePath(), modified});
    }
}

// The note's text, or none with a reason when it cannot be read or is not
// UTF-8.
std::optional<QString> readNote(const QString& path, QString& reason)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reason = file.errorString();
        return std::nullopt;
    }
    // One byte more than the limit is asked for, so that decodeNote can tell a note of exactly the
    // limit, which stays whole, from a longer one, which it must cut.
    const QByteArray bytes = file.read(noteReadLimit + 1);
    if (file.error() != QFileDevice::NoError) {
        reason = file.errorString();
        return std::nullopt;
    }
    std::optional<QString> text = decodeNote(bytes);
    if (!text)
        reason = QStringLiteral("not valid UTF-8");
    return text;
}

QString relativeName(const QString& path, const QString& root)
{
    return QDir(root).relativeFilePath(path);
}

QString titleOf(const QString& path)
{
    // The name without its last extension, as one line: a file name may
    // hold line breaks.
    const QString name = QFileInfo(path).fileName();
    // "a.b.md" gives "a.b". The folder is not part of the title, so notes of the same name in two
    // folders share one title and one key.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return TitleText::singleLine(dot > 0 ? name.left(dot) : name);
}

// Whether this user may list the folder and enter it.
bool vaultIsReadable(const QString& folder)
{
    const QFileInfo info(folder);
    return info.isDir() && info.isReadable() && info.isExecutable();
}

} // namespace

// Takes the bytes by value because it shortens them. Empty input gives an empty text, not nullopt,
// so an empty note still counts as read.
std::optional<QString> decodeNote(QByteArray bytes)
{
    if (bytes.size() > noteReadLimit) {
        bytes.truncate(noteReadLimit);
        // Drop a sequence the cut split: step back over continuation bytes
        // to its lead byte and drop it when the sequence is incomplete.
        qsizetype lead = bytes.size() - 1;
        // A UTF-8 sequence has at most four bytes, so the search stops at the fourth byte from the
        // end, even when all it meets are continuation bytes.
        while (lead > 0 && lead > bytes.size() - 4 && (uchar(bytes.at(lead)) & 0xC0) == 0x80)
            --lead;
        const uchar c = uchar(bytes.at(lead));
        // The lead byte tells the length of its sequence. If the cut leaves EA B0 of the three
        // bytes EA B0 80, the lead EA gives 3, only 2 bytes remain, and both go. A byte that can't
        // lead a sequence counts as 1 and stays, for the decoder to reject.
        const qsizetype length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        if (bytes.size() - lead < length)
            bytes.truncate(lead);
    }
    // Stateless makes an incomplete sequence at the end an error instead of holding it for a next
    // call. With ConvertInitialBom a leading byte order mark stays in the text as U+FEFF.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // The decoding takes place in the conversion to QString, so hasError tells something only
    // after this line.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Skips as many components as the root has, without comparing them, so `path` must lie below
// `root` and be spelled alike. For root "/home/u/.vault" and path "/home/u/.vault/a/b.md" only "a"
// and "b.md" are tested; the hidden root itself does no harm.
bool isExcluded(const QString& path, const QString& root)
{
    const QStringList fileParts = QDir::cleanPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QStringList rootParts = QDir::cleanPath(root).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = rootParts.size(); i < fileParts.size(); ++i) {
        if (isExcludedName(fileParts.at(i)))
            return true;
    }
    return false;
}

// A missing root gives an empty list, not an error. The root itself may be a link: only entries
// below it are tested for being one.
QList<VaultMarkdownFile> markdownFiles(const QString& root)
{
    QList<VaultMarkdownFile> files;
    const QFileInfo info(root);
    if (!info.isDir())
        return files;
    walk(QDir::cleanPath(root), QDir::cleanPath(root), info.canonicalFilePath(), files);
    return files;
}

// Stored memories begin with this text. Other brackets would leave earlier memories unrecognised,
// and their notes would be imported again.
QString noteKey(const QString& title)
{
    return QStringLiteral("\u300C") + title + QStringLiteral("\u300D");
}

Counts importVault(const QString& root, ModelContext& context)
{
    if (root.isEmpty() || !QFileInfo(root).isDir())
        throw ObsidianExportError(ObsidianExportError::missingVault);
    QList<VaultMarkdownFile> files = markdownFiles(root);
    std::stable_sort(files.begin(), files.end(), [](const VaultMarkdownFile& a, const VaultMarkdownFile& b) {
        return a.modificationDate > b.modificationDate;
    });
    // The cap comes before the check for known titles, so known notes use it up too: of 250 notes,
    // the 50 least recently modified are not looked at.
    if (files.size() > notesPerImport)
        files.resize(notesPerImport);

    const QString close = QStringLiteral("\u300D");
    QSet<QString> known;
    // Rebuilds the keys from the stored texts: "「Plan」 buy milk" gives "「Plan」". Facts of other
    // sources are passed over, even when they begin with the same bracket.
    for (MemoryFact* fact : context.fetch(FetchDescriptor<MemoryFact>())) {
        if (fact->sourceRaw() != QLatin1String("obsidian"))
            continue;
        const QString text = fact->text();
        const qsizetype end = text.indexOf(close);
        if (text.startsWith(QStringLiteral("\u300C")) && end >= 0)
            known.insert(text.left(end + 1));
    }

    Counts counts;
    QList<MemoryFact*> inserted;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const VaultMarkdownFile& file : std::as_const(files)) {
        // Only the title decides. A note edited under its old name is not imported again, while a
        // renamed one counts as new.
        const QString key = noteKey(titleOf(file.path));
        if (known.contains(key)) {
            ++counts.known;
            continue;
        }
        QString reason;
        const std::optional<QString> note = readNote(file.path, reason);
        // A note that can't be read enters neither count nor the known keys, so a later import
        // tries it again.
        if (!note) {
            trace(QStringLiteral("obsidian import: skipped ") + relativeName(file.path, root) + QStringLiteral(": ")
                  + reason);
            continue;
        }
        const QString excerpt = ObsidianNoteText::excerpt(*note, excerptLimit);
        const QString text = excerpt.isEmpty() ? key : key + QLatin1Char(' ') + excerpt;
        inserted.append(context.insert(new MemoryFact(text, QStringLiteral("fact"), QStringLiteral("obsidian"), now)));
        // Makes a second file of the same title in this run count as known instead of becoming
        // another memory.
        known.insert(key);
        ++counts.imported;
    }
    try {
        context.save();
    } catch (...) {
        // No later save may store a half import.
        for (MemoryFact* fact : std::as_const(inserted))
            context.remove(fact);
        throw;
    }
    return counts;
}

std::optional<Notice> autoImportIfDue(ModelContext& context, const QDateTime& now, const UserDefaults& defaults)
{
    UserDefaults settings = defaults;
    const QString lastKey = QString::fromLatin1(lastAutoImportKey);
    const double nowSeconds = double(now.toMSecsSinceEpoch()) / 1000.0;
    // The difference must exceed the interval: at exactly 21600 seconds nothing runs yet. A
    // missing stamp reads as 0 and is due at once; a stamp ahead of the clock gives a negative
    // difference and waits.
    if (!(nowSeconds - settings.doubleOr(lastKey, 0) > autoImportInterval))
        return std::nullopt;
    const QString path = AccountDefaults::string(QString::fromLatin1(vaultPathKey), settings)
                             .value_or(QString())
                             .trimmed();
    if (path.isEmpty()) {
        // The stamp is set even without a vault, so a path entered just afterwards waits for the
        // next interval here.
        settings.setDouble(lastKey, nowSeconds);
        return std::nullopt;
    }
    QString folder = path;
    // "~/Vault" keeps its slash through mid(1) and becomes the home folder plus "/Vault". Other
    // forms, such as "~name/Vault", stay as written.
    if (folder == QLatin1String("~"))
        folder = QDir::homePath();
    else if (folder.startsWith(QLatin1String("~/")))
        folder = QDir::homePath() + folder.mid(1);

    Counts counts;
    try {
        counts = importVault(folder, context);
    } catch (const std::exception& error) {
        // A failure uses up the interval too; otherwise each later call would try again and show
        // the notice anew.
        settings.setDouble(lastKey, nowSeconds);
        trace(QStringLiteral("obsidian auto-import failed: ") + QString::fromUtf8(error.what()));
        return Notice{OvikLanguageResolver::pick(QStringLiteral("옵시디언 가져오기 실패 — "),
                                                 QStringLiteral("Obsidian import failed — "))
                          + UserFacingError::message(error),
                      8};
    }
    settings.setDouble(lastKey, nowSeconds);
    trace(QStringLiteral("obsidian auto-import: %1 new, %2 known").arg(counts.imported).arg(counts.known));
    if (counts.imported > 0)
        return Notice{OvikLanguageResolver::pick(QStringLiteral("옵시디언에서 기억 %1개를 가져왔어요"),
                                                 counts.imported == 1 ? QStringLiteral("Imported %1 memory from Obsidian")
                                                                      : QStringLiteral("Imported %1 memories from Obsidian"))
                          .arg(counts.imported),
                      5};
    // Nothing was imported if control gets here, so zero known notes means the run yielded none.
    // An unreadable folder is listed as empty rather than thrown, hence the separate look at its
    // permissions.
    if (counts.known == 0 && vaultIsReadable(folder))
        return Notice{OvikLanguageResolver::pick(QStringLiteral("옵시디언 볼트에 아직 노트가 없어요"),
                                                 QStringLiteral("The Obsidian vault holds no notes yet")),
                      10};
    if (counts.known == 0)
        // A vault that yields no note at all and cannot be listed is one
        // this user cannot read.
        return Notice{OvikLanguageResolver::pick(
                          QStringLiteral("옵시디언 볼트를 읽지 못했어요 — 볼트 폴더에 노트가 있고 내 사용자 계정으로 읽을 수 "
                                         "있는지 확인해 주세요"),
                          QStringLiteral("Couldn't read the Obsidian vault — check that the vault folder holds notes and "
                                         "that your user can read it")),
                      10};
    // Only known notes were met, the usual outcome of a repeated run, and it passes without a
    // notice.
    return std::nullopt;
}

} // namespace ovik::ObsidianImporter
