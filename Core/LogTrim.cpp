#include "Core/LogTrim.h"

#include <QFile>
#include <QSaveFile>

#include <sys/stat.h>

namespace ovik {

bool trimFileTail(const QString& path, qint64 threshold, qint64 keep)
{
    struct stat info {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    if (qint64(info.st_size) <= threshold)
        return false;
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray all = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return false;
    in.close();
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    const QByteArray tail = all.right(keep);
    if (out.write(tail) != tail.size())
        return false;
    return out.commit();
}

} // namespace ovik
