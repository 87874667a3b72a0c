// Image files as k40 and the backups read and write them: only a plain file of 153 bytes is
// an image, whatever else a path names is refused at once with what it is, and a written
// image (its folder flushed too) reads back whole.

#include <QtTest>

#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "image_file.h"

// Calls `read_image_file`, `write_image_file` and `write_file_atomically` on paths in a
// QTemporaryDir; each returns false and fills the error string when it refuses. Reading must
// refuse a missing file, a folder, a short file, an endless device and a FIFO quickly, with the
// path in the message. A written image must read back byte for byte. Atomic writes must go through
// symbolic links into their targets, or into a FIFO that has a reader, without replacing the named
// entry, and must refuse link loops and FIFOs nobody reads.
class TestImageFile : public QObject {
    Q_OBJECT
private slots:
    void refusals_data();
    void refusals();
    void written_image_reads_back();
    void writes_land_where_named_data();
    void writes_land_where_named();
};

void TestImageFile::refusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("says");
    QTest::newRow("missing") << QStringLiteral("missing") << QStringLiteral("не удалось открыть");
    QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral("не удалось открыть");
    QTest::newRow("short") << QStringLiteral("short") << QStringLiteral("длина 57 байт");
    // `/dev/zero` would yield bytes forever; it is refused by its type instead of being read.
    QTest::newRow("endless device")
        << QStringLiteral("/dev/zero") << QStringLiteral("не обычный файл");
    QTest::newRow("FIFO, nobody writing")
        << QStringLiteral("fifo") << QStringLiteral("не обычный файл");
}

void TestImageFile::refusals()
{
    QFETCH(QString, kind);
    QFETCH(QString, says);
    QTemporaryDir dir;
    // The path is inside the temporary folder, except when `kind` starts with `/`, where it is
    // used as it stands; `missing` creates nothing.
    QString path = dir.filePath(kind);
    if (kind == QStringLiteral("folder")) {
        QVERIFY(QDir(dir.path()).mkdir(kind));
    } else if (kind == QStringLiteral("short")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(57, '\0'));
    } else if (kind == QStringLiteral("fifo")) {
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    } else if (kind.startsWith(QLatin1Char('/'))) {
        path = kind;
    }
    RS_EEPROM_IMAGE image{};
    QString error;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!read_image_file(path, image, &error));
    QVERIFY2(error.contains(says) && error.contains(path), qPrintable(error));
    // Bounded so that a read blocking on the FIFO, which has no writer, would fail the test.
    QVERIFY(clock.elapsed() < 5000);
}

void TestImageFile::written_image_reads_back()
{
    QTemporaryDir dir;
    RS_EEPROM_IMAGE image{};
    // Byte i holds i*7 mod 256, so the bytes vary by position and any shift shows up; byte 37 is
    // 259 mod 256 = 3.
    for (int i = 0; i < RS_IMAGE_SIZE; ++i)
        image.bytes[i] = uint8_t(i * 7);
    const QString path = dir.filePath(QStringLiteral("a.eep"));
    QString error;
    QVERIFY2(write_image_file(path, image, &error), qPrintable(error));
    RS_EEPROM_IMAGE back{};
    QVERIFY2(read_image_file(path, back, &error), qPrintable(error));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(back.bytes), RS_IMAGE_SIZE),
             QByteArray(reinterpret_cast<const char *>(image.bytes), RS_IMAGE_SIZE));
}

void TestImageFile::writes_land_where_named_data()
{
    // What the named path is; where the bytes must be found afterwards.
    QTest::addColumn<QString>("kind");
    QTest::newRow("symbolic link to a file") << QStringLiteral("link");
    QTest::newRow("link to a link to a file") << QStringLiteral("link chain");
    QTest::newRow("dangling link") << QStringLiteral("dangling");
    QTest::newRow("loop of links") << QStringLiteral("loop");
    QTest::newRow("FIFO with a reader") << QStringLiteral("fifo");
    QTest::newRow("FIFO nobody reads") << QStringLiteral("fifo unread");
}

void TestImageFile::writes_land_where_named()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString named = dir.filePath(QStringLiteral("out.eep"));
    const QString target = dir.filePath(QStringLiteral("real.eep"));
    const QByteArray bytes(RS_IMAGE_SIZE, '\x5A');
    const auto link = [](const QString &to, const QString &at) {
        return ::symlink(QFile::encodeName(to).constData(), QFile::encodeName(at).constData()) == 0;
    };
    // The existing target gets owner-only permissions, and the end of the test checks that the
    // write kept them.
    if (kind == QStringLiteral("link") || kind == QStringLiteral("link chain")) {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        QVERIFY(old.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    }
    if (kind == QStringLiteral("link"))
        QVERIFY(link(QStringLiteral("real.eep"), named));
    if (kind == QStringLiteral("link chain")) {
        QVERIFY(link(QStringLiteral("real.eep"), dir.filePath(QStringLiteral("mid.eep"))));
        QVERIFY(link(dir.filePath(QStringLiteral("mid.eep")), named));
    }
    if (kind == QStringLiteral("dangling"))
        QVERIFY(link(QStringLiteral("real.eep"), named));
    if (kind == QStringLiteral("loop")) {
        QVERIFY(link(QStringLiteral("mid.eep"), named));
        // `out.eep` and `mid.eep` point at each other, so the chain never ends.
        QVERIFY(link(QStringLiteral("out.eep"), dir.filePath(QStringLiteral("mid.eep"))));
        // Refused with the reason; the links stay as they were.
        QString error;
        QVERIFY(!write_file_atomically(named, bytes, &error));
        QVERIFY2(!error.isEmpty(), qPrintable(error));
        QVERIFY(QFileInfo(named).isSymLink());
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("mid.eep"))).isSymLink());
        // Exactly the two links remain, so nothing was left beside them.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden).size(), 2);
        return;
    }
    if (kind.startsWith(QStringLiteral("fifo")))
        QVERIFY(::mkfifo(QFile::encodeName(named).constData(), 0600) == 0);

    QString error;
    if (kind == QStringLiteral("fifo unread")) {
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!write_file_atomically(named, bytes, &error));
        QVERIFY2(error.contains(QStringLiteral("никто не читает")), qPrintable(error));
        QVERIFY(clock.elapsed() < 5000);
        return;
    }
    if (kind == QStringLiteral("fifo")) {
        QFile reader(named);
        // Opened without blocking, so the writer finds a reader.
        const int fd = ::open(QFile::encodeName(named).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(fd >= 0);
        QVERIFY2(write_file_atomically(named, bytes, &error), qPrintable(error));
        // The buffer is one byte larger than the image, so a write longer than the image would
        // show in the count read.
        QByteArray got(RS_IMAGE_SIZE + 1, '\0');
        QCOMPARE(::read(fd, got.data(), size_t(got.size())), ssize_t(RS_IMAGE_SIZE));
        ::close(fd);
        QCOMPARE(got.left(RS_IMAGE_SIZE), bytes);
        QVERIFY(!QFileInfo(named).isFile());  // still the FIFO
        return;
    }
    QVERIFY2(write_file_atomically(named, bytes, &error), qPrintable(error));
    QVERIFY(QFileInfo(named).isSymLink());  // the link stays
    QFile real(target);
    QVERIFY(real.open(QIODevice::ReadOnly));
    QCOMPARE(real.readAll(), bytes);
    // The dangling link's target is created by the write, so it has no earlier permissions to
    // compare.
    if (kind != QStringLiteral("dangling"))
        QCOMPARE(real.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

QTEST_GUILESS_MAIN(TestImageFile)
#include "tst_image_file.moc"
