// Image files as k40 and the backups read and write them: only a plain file of 153 bytes is
// an image, whatever else a path names is refused at once with what it is, and a written
// image (its folder flushed too) reads back whole.

#include <QtTest>

#include <QTemporaryDir>

#include <sys/stat.h>

#include "image_file.h"

class TestImageFile : public QObject {
    Q_OBJECT
private slots:
    void refusals_data();
    void refusals();
    void written_image_reads_back();
};

void TestImageFile::refusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("says");
    QTest::newRow("missing") << QStringLiteral("missing") << QStringLiteral("не удалось открыть");
    QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral("не удалось открыть");
    QTest::newRow("short") << QStringLiteral("short") << QStringLiteral("длина 57 байт");
    QTest::newRow("endless device") << QStringLiteral("/dev/zero")
                                    << QStringLiteral("не обычный файл");
    QTest::newRow("FIFO, nobody writing") << QStringLiteral("fifo")
                                          << QStringLiteral("не обычный файл");
}

void TestImageFile::refusals()
{
    QFETCH(QString, kind);
    QFETCH(QString, says);
    QTemporaryDir dir;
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
    QVERIFY(clock.elapsed() < 5000);
}

void TestImageFile::written_image_reads_back()
{
    QTemporaryDir dir;
    RS_EEPROM_IMAGE image{};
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

QTEST_GUILESS_MAIN(TestImageFile)
#include "tst_image_file.moc"
