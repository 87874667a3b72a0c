/*
 * Reads and writes configuration images and other files so that the final name only ever shows the
 * old content or the whole new content. write_file_atomically sends devices and FIFOs to
 * write_straight and follows symbolic links to their last target. It then writes a synced
 * temporary file beside that target with the target's permissions, renames it over the target and
 * syncs the folder. write_backup reuses write_temporary and hard-links the temporary under the
 * first free numbered name. Every failure passes through fail, which fills the optional error and
 * returns the text.
 */
#include "image_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "utils.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString fail(QString *error, const QString &text)
{
    // error may be null; the text is returned either way.
    if (error)
        *error = text;
    return text;
}

QByteArray local(const QString &path) { return QFile::encodeName(path); }

mode_t new_file_mode()
{
    // umask can only be read by setting it, so it is set to 0 and restored at once. With a mask of
    // 022 the result is 0666 & ~022 = 0644, the mode a plain creation would give.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// A whole copy of `bytes` in a fresh temporary file next to `path`; its name in `temp`.
bool write_temporary(const QString &path, const QByteArray &bytes, mode_t mode, QByteArray &temp,
                     QString *error)
{
    const QFileInfo info(path);
    // The temporary name is hidden with a leading dot and sits in the target's folder, on the same
    // file system, so the later rename replaces the target in one step.
    temp = local(info.absolutePath() + QStringLiteral("/.") + info.fileName()
                 + QStringLiteral(".XXXXXX"));
    // mkstemp rewrites the XXXXXX in temp's own buffer, so temp holds the real name afterwards for
    // the rename, link or unlink. It creates the file with mode 0600, which is why fchmod follows.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        fail(error, system_error_text(errno));
        return false;
    }
    bool ok = write_and_sync(fd, bytes, error);
    if (ok && ::fchmod(fd, mode) != 0) {
        fail(error, system_error_text(errno));
        ok = false;
    }
    // A close failure is reported only when nothing failed earlier, so the first error is the one
    // kept. On any failure the temporary file is removed.
    if (::close(fd) != 0 && ok) {
        fail(error, system_error_text(errno));
        ok = false;
    }
    if (!ok)
        ::unlink(temp.constData());
    return ok;
}

QByteArray image_bytes(const RS_EEPROM_IMAGE &image)
{
    return QByteArray(reinterpret_cast<const char *>(image.bytes), RS_IMAGE_SIZE);
}

}  // namespace

namespace {

bool write_all(int fd, const QByteArray &bytes, QString *error)
{
    // file_write_all returns an errno value, 0 on success, which becomes the error text.
    const int e = file_write_all(fd, bytes.constData(), size_t(bytes.size()));
    if (e != 0)
        fail(error, system_error_text(e));
    return e == 0;
}

// Where writing `path` lands: the last target of a chain of symbolic links, so that the
// link stays and the file it names is replaced. False for a loop, which names no file.
bool link_target(const QString &path, QString &at)
{
    at = path;
    // After 40 links in a row the chain is treated as a loop. readlink does not null-terminate, so
    // exactly n bytes are taken. A relative target is resolved against the link's own folder,
    // while QDir::filePath keeps an absolute target as it is.
    for (int hop = 0; hop < 40; ++hop) {
        const QFileInfo info(at);
        if (!info.isSymLink())
            return true;
        char buffer[4096];
        const ssize_t n = ::readlink(local(at).constData(), buffer, sizeof buffer - 1);
        // If readlink fails, the current name is taken as the target.
        if (n <= 0)
            return true;
        at = QDir(info.absolutePath()).filePath(QFile::decodeName(QByteArray(buffer, int(n))));
    }
    return false;
}

// A device, a FIFO or a terminal takes the bytes as they are; it cannot be replaced.
bool write_straight(const QString &path, const QByteArray &bytes, QString *error)
{
    // A FIFO nobody reads would block the open for ever.
    const int fd = ::open(local(path).constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // Opening a FIFO for writing with O_NONBLOCK fails with ENXIO when no process has it open
        // for reading, and that case gets its own message.
        fail(error, errno == ENXIO ? QStringLiteral("канал %1 никто не читает").arg(path)
                                   : system_error_text(errno));
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    bool ok = write_all(fd, bytes, error);
    if (::close(fd) != 0 && ok) {
        fail(error, system_error_text(errno));
        ok = false;
    }
    return ok;
}

}  // namespace

bool write_and_sync(int fd, const QByteArray &bytes, QString *error)
{
    if (!write_all(fd, bytes, error))
        return false;
    // The fsync comes only after every byte is written, so true means the data reached the disk.
    if (::fsync(fd) == 0)
        return true;
    fail(error, system_error_text(errno));
    return false;
}

bool read_image_file(const QString &path, RS_EEPROM_IMAGE &image, QString *error)
{
    // A FIFO would block the open and a device never ends: only a plain file is an image.
    const QFileInfo kind(path);
    // A missing path or a folder passes this check and is reported by the failed open below.
    if (kind.exists() && !kind.isDir() && !kind.isFile()) {
        fail(error, QStringLiteral("файл %1 не является образом конфигурации: это не обычный "
                                   "файл, а устройство или канал")
                        .arg(path));
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        const QFileInfo info(path);
        // QFile gives no errno, so one is chosen from the path's state: ENOENT when missing,
        // EISDIR for a folder, otherwise EACCES.
        const int e = !info.exists() ? ENOENT : info.isDir() ? EISDIR : EACCES;
        fail(error,
             QStringLiteral("не удалось открыть файл %1: %2").arg(path, system_error_text(e)));
        return false;
    }
    // Asking for one byte more than an image holds tells an over-long file apart: RS_IMAGE_SIZE +
    // 1 bytes read fails the size test just as a short read does.
    const QByteArray bytes = file.read(RS_IMAGE_SIZE + 1);
    if (bytes.size() != RS_IMAGE_SIZE) {
        fail(error, QStringLiteral("файл %1 не является образом конфигурации: длина %2 байт "
                                   "вместо %3")
                        .arg(path)
                        .arg(file.size())
                        .arg(RS_IMAGE_SIZE));
        return false;
    }
    image = RS_EEPROM_IMAGE{};
    std::memcpy(image.bytes, bytes.constData(), RS_IMAGE_SIZE);
    return true;
}

bool write_file_atomically(const QString &given, const QByteArray &bytes, QString *error)
{
    struct stat old {};
    // stat follows links, so a link to a device is also written straight. A path that does not
    // exist makes stat fail and takes the atomic route.
    if (::stat(local(given).constData(), &old) == 0 && !S_ISREG(old.st_mode)
        && !S_ISDIR(old.st_mode))
        return write_straight(given, bytes, error);
    QString path;
    if (!link_target(given, path)) {
        fail(error, system_error_text(ELOOP));
        return false;
    }
    // An existing file keeps all its permission bits, including setuid, setgid and sticky. A new
    // file gets the umask-derived mode.
    const mode_t mode = ::stat(local(path).constData(), &old) == 0 ? (old.st_mode & 07777)
                                                                   : new_file_mode();
    QByteArray temp;
    if (!write_temporary(path, bytes, mode, temp, error))
        return false;
    if (::rename(temp.constData(), local(path).constData()) != 0) {
        // errno is saved before unlink, which could overwrite it.
        const int e = errno;
        ::unlink(temp.constData());
        fail(error, system_error_text(e));
        return false;
    }
    // The rename changed only the folder, so the folder is synced for the new name to survive a
    // power loss.
    return sync_folder_of(path, error);
}

bool sync_folder_of(const QString &path, QString *error)
{
    const int fd = ::open(local(QFileInfo(path).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        fail(error, system_error_text(errno));
        return false;
    }
    // Some file systems have nothing to flush for a folder and say so.
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
    // errno is read before close can change it.
    const int e = errno;
    ::close(fd);
    if (!ok)
        fail(error, system_error_text(e));
    return ok;
}

bool write_image_file(const QString &path, const RS_EEPROM_IMAGE &image, QString *error)
{
    return write_file_atomically(path, image_bytes(image), error);
}

bool write_backup(const QString &dir, const RS_EEPROM_IMAGE &image, const QDateTime &when,
                  QString *path, QString *error)
{
    const QString folder = QDir(dir).filePath(QString::fromLatin1(BACKUP_FOLDER));
    const QString stem = QStringLiteral("K40-") + when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const auto name_of = [&](int n) {
        return QDir(folder).filePath(n == 1 ? stem + QStringLiteral(".eep")
                                            : stem + QLatin1Char('-') + QString::number(n)
                                                  + QStringLiteral(".eep"));
    };
    // The first name is stored before anything can fail, so even a failed mkdir leaves the caller
    // a name to report.
    if (path)
        *path = name_of(1);
    // The folder is created with 0777 reduced by the umask. sync_folder_of on the folder's own
    // path flushes its parent, where the new name lives.
    if (::mkdir(local(folder).constData(), 0777) == 0) {
        // A new folder's name is in its parent: after a power cut the backup must be found.
        if (!sync_folder_of(folder, error))
            return false;
    } else if (errno != EEXIST) {
        fail(error, system_error_text(errno));
        return false;
    }
    QByteArray temp;
    // The temporary file is made inside the backups folder, next to the first candidate name, so
    // link stays on one file system.
    if (!write_temporary(name_of(1), image_bytes(image), new_file_mode(), temp, error))
        return false;
    // A hard link never replaces an existing name, so two runs cannot take the same one.
    for (int n = 1; n < 1000; ++n) {
        if (path)
            *path = name_of(n);
        if (::link(temp.constData(), local(name_of(n)).constData()) == 0) {
            ::unlink(temp.constData());
            return sync_folder_of(name_of(n), error);
        }
        if (errno != EEXIST) {
            const int e = errno;
            ::unlink(temp.constData());
            fail(error, system_error_text(e));
            return false;
        }
    }
    ::unlink(temp.constData());
    fail(error, system_error_text(EEXIST));
    return false;
}
