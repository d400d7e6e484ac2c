/*
 * Decides where the user's Markdown notes go and creates the folders for them. A configured vault
 * that exists wins over the account's folder in Documents; the choice is made again on each call,
 * as nothing is cached. The notes folder is always the root joined with the folder name, and both
 * come from that same choice. notePath() then picks a file name inside a folder by reading the
 * disk, and writes nothing itself.
 */
#include "App/Shared/NotesFolder.h"

#include "Core/AccountDefaults.h"
#include "Core/AccountStore.h"
#include "Core/SafePath.h"
#include "Core/TextCharacters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

namespace ovik {

namespace {

// The layout creates exactly these, so a new subfolder has to be added here as well as in
// folderName().
constexpr NotesFolder kAllFolders[] = {NotesFolder::daily, NotesFolder::memory, NotesFolder::notes,
                                       NotesFolder::wiki};

QString documentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

} // namespace

QString folderName(NotesFolder folder)
{
    switch (folder) {
    case NotesFolder::daily:
        return QStringLiteral("Daily");
    case NotesFolder::memory:
        return QStringLiteral("Memory");
    case NotesFolder::notes:
        return QStringLiteral("Notes");
    case NotesFolder::wiki:
        return QStringLiteral("Wiki");
    }
    return QStringLiteral("Notes");
}

std::optional<QString> obsidianVaultURL()
{
    const std::optional<QString> stored = AccountDefaults::string(QStringLiteral("obsidianVaultPath"));
    if (!stored)
        return std::nullopt;
    QString path = stored->trimmed();
    if (path.isEmpty())
        return std::nullopt;
    // Only "~" and "~/…" are expanded; mid(1) keeps the slash, so "~/Vault" becomes the home path
    // plus "/Vault". A form like "~name/x" stays as it is and counts as a relative path.
    if (path == QLatin1String("~"))
        path = QDir::homePath();
    else if (path.startsWith(QLatin1String("~/")))
        path = QDir::homePath() + path.mid(1);
    // Tested on every call: while the vault's folder is gone, for example on an unmounted drive,
    // notes go to the local folder.
    const QFileInfo info(path);
    if (!info.exists() || !info.isDir())
        return std::nullopt;
    return QDir::cleanPath(info.absoluteFilePath());
}

QString localNotesFolderURL()
{
    const QString base = documentsFolder() + QStringLiteral("/OVIK");
    const QString account = AccountStore::currentAccountId();
    if (AccountStore::isDefaultAccount(account))
        return base;
    return base + QLatin1Char('/') + account;  // the registry only hands out safe ids
}

QString notesRootURL()
{
    if (const auto vault = obsidianVaultURL())
        return *vault;
    // Only this branch creates anything; a vault is returned untouched. For an account "work" the
    // local folder is OVIK/work, so the root is OVIK and notesFolderName() gives "work".
    const QString local = localNotesFolderURL();
    ensureNotesFolderLayout(local);
    return QFileInfo(local).absolutePath();
}

QString notesFolderName()
{
    if (obsidianVaultURL())
        return QStringLiteral("OVIK");
    return QFileInfo(localNotesFolderURL()).fileName();
}

QString notesFolderURL(NotesFolder folder)
{
    const QString notes = notesRootURL() + QLatin1Char('/') + notesFolderName();
    // With a vault this is what first creates its OVIK folder. Without one the layout was already
    // ensured through notesRootURL(), and repeating it changes nothing.
    ensureNotesFolderLayout(notes);
    const QString sub = notes + QLatin1Char('/') + folderName(folder);
    QDir().mkpath(sub);
    return sub;
}

void ensureNotesFolderLayout(const QString& folder)
{
    QDir().mkpath(folder);
    for (NotesFolder f : kAllFolders)
        QDir().mkpath(folder + QLatin1Char('/') + folderName(f));
    const QString readme = folder + QStringLiteral("/README.md");
    if (QFileInfo::exists(readme))
        return;
    QFile file(readme);
    // NewOnly makes the open fail if a README appeared since the test above, so it is not
    // overwritten.
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        file.write(notesReadmeText());
}

namespace {

// "<stem> <n>.md" (just "<stem>.md" for 1), the stem cut between
// characters so that the name can still be replaced atomically.
QString numberedName(const QString& stem, const QString& extension, int n)
{
    // The limit counts bytes, not characters, and a Hangul syllable takes three in UTF-8. For 12
    // the suffix " 12.md" takes 6 bytes, and the stem gets the rest.
    const QString suffix = (n == 1 ? QString() : QLatin1Char(' ') + QString::number(n)) + extension;
    return TextCharacters::prefixWithinBytes(stem, replaceableNameBytes - suffix.toUtf8().size()) + suffix;
}

// Whether `path` is an ordinary file (not a link) that holds this very note.
bool holdsTheNote(const QString& path, const std::function<bool(const QByteArray& start)>& isOwn)
{
    // isFile() follows links, so links are ruled out first. Without an `isOwn` no file counts as
    // the note, and notePath() can only return a free name.
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile() || !isOwn)
        return false;
    QFile existing(path);
    // `isOwn` sees at most the first 64 KiB, so whatever identifies a note must stand within them.
    return existing.open(QIODevice::ReadOnly) && isOwn(existing.read(64 * 1024));
}

} // namespace

std::optional<QString> notePath(const QString& folder, const QString& fileName,
                                const std::function<bool(const QByteArray& start)>& isOwn)
{
    if (!isSafePathComponent(fileName))
        return std::nullopt;
    const QString extension = QStringLiteral(".md");
    // "Plan" and "Plan.md" lead to the same names. The test is case-sensitive, so "Plan.MD"
    // becomes "Plan.MD.md".
    const QString stem = fileName.endsWith(extension) ? fileName.chopped(extension.size()) : fileName;
    // Listed once, so that the loop need not ask the disk about thousands of numbers. Hidden and
    // system entries are included because they occupy a name too.
    const QStringList listed =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    const QSet<QString> taken(listed.cbegin(), listed.cend());
    std::optional<QString> firstFree;
    // Goes on past the first free name, since the note may sit at a higher number: with "Plan.md"
    // deleted and the note in "Plan 2.md", 1 is remembered as free but 2 is returned.
    for (int n = 1; n <= 9999; ++n) {
        const QString name = numberedName(stem, extension, n);
        const std::optional<QString> path = safeChildPath(folder, name);
        if (!path)
            continue;
        // Only a listed name can hold the note; an unlisted one is looked at
        // only as the first free name.
        const bool listedHere = taken.contains(name);
        if (!listedHere && firstFree)
            continue;
        const QFileInfo info(*path);
        // The disk is asked again because the listing may lack a name, for example a file created
        // since. exists() follows links and is false for a dangling one, hence the separate link
        // test.
        if (!listedHere && !info.exists() && !info.isSymLink()) {
            firstFree = path;
            continue;
        }
        if (holdsTheNote(*path, isOwn))
            return path;
    }
    // Earlier versions cut names at 255 bytes: such a note of the same
    // start is still this note's own file.
    const QString start = numberedName(stem, extension, 1).chopped(extension.size());
    for (const QString& name : listed) {
        // Sharing the start only makes a file a candidate; its content decides below, as another
        // long title can begin the same way.
        if (name.toUtf8().size() <= replaceableNameBytes || !name.startsWith(start) || !name.endsWith(extension))
            continue;
        const std::optional<QString> path = safeChildPath(folder, name);
        if (path && holdsTheNote(*path, isOwn))
            return path;
    }
    return firstFree;
}

QByteArray notesReadmeText()
{
    // Empty entries become the blank lines Markdown needs between blocks. The subfolder names are
    // spelled out here, so a change in folderName() has to be repeated in this text.
    const QStringList lines = {
        QStringLiteral("# OVIK"),
        QString(),
        QStringLiteral("OVIK가 배운 것과 쓴 것이 여기에 마크다운으로 쌓입니다. Obsidian이 없어도 그대로 읽을 수 있고, "
                       "Obsidian 볼트를 연결하면 그 볼트 안 `OVIK/` 폴더에 같은 구조로 씁니다."),
        QString(),
        QStringLiteral("- `*.md` — 회의 하나당 회의록 하나 (요약·결정·액션 아이템)"),
        QStringLiteral("- `Daily/` — 저녁에 정리되는 하루 기록"),
        QStringLiteral("- `Memory/Memories.md` — 메모리 브레인 전체, 종류별로"),
        QStringLiteral("- `Notes/` — 대화에서 OVIK가 써서 저장한 문서"),
        QStringLiteral("- `Wiki/` — OVIK가 당신에 대해 정리한 위키"),
        QString(),
        QStringLiteral("이 폴더는 언제든 옮기거나 지워도 됩니다. OVIK의 원본 데이터는 앱 안에 따로 있어요."),
    };
    return lines.join(QLatin1Char('\n')).toUtf8();
}

} // namespace ovik
