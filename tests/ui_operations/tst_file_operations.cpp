/*
 * End-to-end tests of the window's file work: saving an image read from a simulated radio, loading
 * it back, refusing bad files, and writing a report to HTML and to a printer. Each test builds a
 * WindowFixture, drives the window by operation number, and checks the strip messages, the dialog
 * calls the scripted dialogs recorded, and the bytes on disk. File names for the save and load
 * dialogs are queued in the fixture's script before the operation runs. The fixture makes its
 * scratch folder the working directory, so relative files such as the report land there. The last
 * test calls write_backup directly with a fixed clock.
 */
#include <QtTest>

#include "operations_fixture.h"
#include "image_file.h"
#include "image_map.h"
#include "param_editors.h"

#include <QPrinter>
#include <csignal>
#include <sys/resource.h>

namespace {

QString u(const char *s) { return QString::fromUtf8(s); }

void write_file(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Files larger than `bytes` cannot be written by this process while it lives.
struct FileSizeLimit {
    // The limit in force before, restored by the destructor so later tests can write files of any
    // size.
    rlimit old{};
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Ignoring SIGXFSZ makes an oversized write fail with an error the code under test sees,
        // instead of the signal ending the test process.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit lim = old;
        // Only the soft limit is lowered and the hard limit stays, so the destructor can raise it
        // back.
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old); }
};

}  // namespace

class TestFileOperations : public QObject {
    Q_OBJECT
private slots:
    void read_then_save_keeps_every_byte();
    void save_then_load();
    void save_adds_the_suffix_data();
    void save_adds_the_suffix();
    void suffixed_name_taken_asks_first_data();
    void suffixed_name_taken_asks_first();
    void failed_read_keeps_the_last_image();
    void load_refusals_data();
    void load_refusals();
    void save_before_anything_was_read();
    void failed_save_keeps_the_old_file();
    void report_file_and_window();
    void report_printed_to_pdf();
    void backups_within_one_second_keep_their_own_names();
};

// Reading a radio and saving at once must give the radio's own bytes; run again under a
// Russian locale, this catches tones that change on the way through the form's texts.
void TestFileOperations::read_then_save_keeps_every_byte()
{
    WindowFixture f;
    // Operation 2004 fills the form from the simulated radio, and 2001 then saves through the
    // queued file name.
    f.w().run_operation(2004);
    // Without a fractional tone, a change in the decimal separator could not alter the saved
    // bytes, so the byte comparison below would prove nothing about the locale.
    QVERIFY2(f.w().ed_ctcss_prm->text().contains(QLatin1Char('.')), "a tone with a fraction");
    const QString path = f.dir.filePath(QStringLiteral("as-read.eep"));
    f.dialogs.file_names << path;
    f.w().run_operation(2001);
    QCOMPARE(f.last_message(), u("Конфигурация успешно сохранена в файле."));
    QCOMPARE(read_file(path), f.radio->image());
}

void TestFileOperations::save_adds_the_suffix_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    QTest::newRow("no suffix") << QStringLiteral("edited") << QStringLiteral("edited.eep");
    // A trailing point is completed to edited.eep, not edited..eep.
    QTest::newRow("ends with a point") << QStringLiteral("edited.") << QStringLiteral("edited.eep");
    QTest::newRow(".eep") << QStringLiteral("edited.eep") << QStringLiteral("edited.eep");
    // A name that already has a suffix keeps it, even when that suffix is not .eep.
    QTest::newRow("another suffix") << QStringLiteral("edited.bin") << QStringLiteral("edited.bin");
}

// A name typed without a suffix is saved as a file «Считать из файла» lists.
void TestFileOperations::save_adds_the_suffix()
{
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    WindowFixture f;
    f.w().run_operation(2004);
    f.dialogs.file_names << f.dir.filePath(typed);
    f.w().run_operation(2001);
    QCOMPARE(f.last_message(), u("Конфигурация успешно сохранена в файле."));
    QCOMPARE(read_file(f.dir.filePath(saved)), f.radio->image());
    // When a suffix was added, nothing may be written under the name as typed.
    if (typed != saved)
        QVERIFY(!QFile::exists(f.dir.filePath(typed)));
}

// The dialog asked about "edited", not about the "edited.eep" the save lands on.
void TestFileOperations::suffixed_name_taken_asks_first_data()
{
    QTest::addColumn<bool>("replace");
    QTest::newRow("replaced") << true;
    QTest::newRow("kept") << false;
}

void TestFileOperations::suffixed_name_taken_asks_first()
{
    QFETCH(bool, replace);
    WindowFixture f;
    f.w().run_operation(2004);
    const QString path = f.dir.filePath(QStringLiteral("edited.eep"));
    // A full-size image of 0x11 bytes, unlike the radio's, so the check below can tell whether the
    // file was replaced.
    const QByteArray old(RS_IMAGE_SIZE, '\x11');
    write_file(path, old);
    f.dialogs.file_names << f.dir.filePath(QStringLiteral("edited"));
    // The only queued answer is whether to replace. The question must name the suffixed file,
    // because that is the file the save would overwrite.
    f.dialogs.question_answers << replace;
    f.w().run_operation(2001);
    // The question is the last dialog call, so no further dialog followed the answer.
    QCOMPARE(f.dialogs.calls.last().kind, QStringLiteral("question"));
    QVERIFY(f.dialogs.calls.last().text.contains(QStringLiteral("edited.eep")));
    QCOMPARE(read_file(path), replace ? f.radio->image() : old);
    // Declining the replacement makes the save end with the error message and leaves the old bytes
    // in place.
    QCOMPARE(f.last_message(), replace ? u("Конфигурация успешно сохранена в файле.")
                                       : u("Ошибка: Сохранение конфигурации в файле."));
}

// A radio whose image does not decode leaves the window holding the last radio read, so
// saving afterwards writes that radio's bytes, not a mix of the two radios.
void TestFileOperations::failed_read_keeps_the_last_image()
{
    WindowFixture f;
    f.w().run_operation(2004);
    const QByteArray first = f.radio->image();
    // The first radio leaves its pseudo-terminal before a second one, with a band code the station
    // does not know, takes its place.
    f.radio->stop();

    SimRadioConfig config;
    config.image = sample_image();
    config.image[ADDR_BAND_CODE] = 9;  // a band the station does not know
    // The same baud as the station's, so the image is the only difference between the two radios.
    config.baud = f.station.Com_Port_BaudRate;
    SimulatedRadio other(config);
    QVERIFY(other.start());
    const QByteArray name = other.device_name().toLocal8Bit();
    // Zeroing the whole port name first leaves it terminated after memcpy, which copies no
    // terminator, and clears any tail of the longer old name.
    std::memset(f.w().station.Com_Port_Name, 0, sizeof f.w().station.Com_Port_Name);
    std::memcpy(f.w().station.Com_Port_Name, name.constData(), size_t(name.size()));
    f.w().run_operation(2004);
    QVERIFY2(f.messages().contains(u("Данный тип радиостанций не поддерживается")),
             qPrintable(f.messages().join(QLatin1Char('\n'))));
    other.stop();

    const QString path = f.dir.filePath(QStringLiteral("after-failed-read.eep"));
    f.dialogs.file_names << path;
    f.w().run_operation(2001);
    QCOMPARE(f.last_message(), u("Конфигурация успешно сохранена в файле."));
    // The save must write the image of the first, successful read, not bytes from the rejected
    // second one.
    QCOMPARE(read_file(path), first);
}

void TestFileOperations::save_then_load()
{
    WindowFixture f;
    f.w().run_operation(2004);
    f.w().ed_ctcss_prm->setText(QStringLiteral("67.0"));  // quantises to 66.9
    // Row 2's frequency is typed in kHz. After the load it reads back in MHz with a leading space,
    // as checked below.
    f.w().cell_item(2, 0)->setText(QStringLiteral("151000"));
    const QString path = f.dir.filePath(QStringLiteral("saved.eep"));
    // An existing private file stays private when it is replaced.
    write_file(path, QByteArray("old"));
    const QFileDevice::Permissions owner_only = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QFile::setPermissions(path, owner_only);
    f.dialogs.file_names << path;
    f.w().run_operation(2001);
    QCOMPARE(f.last_message(), u("Конфигурация успешно сохранена в файле."));
    const QByteArray saved = read_file(path);
    QCOMPARE(saved.size(), RS_IMAGE_SIZE);
    // On Unix, Qt reports the User bits for the current user, who owns this file, so they mirror
    // the Owner bits. Masking them out compares the owner, group and other bits, which must still
    // be owner read and write only.
    QCOMPARE(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             owner_only);
    QCOMPARE(f.dialogs.calls.last().caption,
             u("Сохранение конфигурации радиостанции Торвел-K40 в файл"));
    QCOMPARE(f.dialogs.calls.last().filter, u("Файл конфигурации (*.eep)"));
    // The fixture made its scratch folder the working directory, so ./ is that folder.
    QCOMPARE(f.dialogs.calls.last().dir, QStringLiteral("./"));

    // The bytes the form does not control are those of the image read.
    for (int a = 0; a < RS_IMAGE_SIZE; ++a)
        if (image_kept_mask(a) == 0xFF)
            QCOMPARE(saved[a], sample_image()[a]);

    // Clearing the form first means every value checked after the load came from the file.
    f.w().clear_form();
    f.dialogs.file_names << path;
    f.w().run_operation(2000);
    QCOMPARE(f.last_message(), u("Конфигурация успешно считана из файла."));
    QCOMPARE(f.dialogs.calls.last().caption,
             u("Загрузка файла конфигурации радиостанции Торвел-K40"));
    QCOMPARE(f.w().ed_ctcss_prm->text(), QStringLiteral("66.9"));
    QCOMPARE(f.cell(2, 0), QStringLiteral(" 151.000"));
    // The window's held image must match the saved bytes exactly, not only in the fields the form
    // shows.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(f.w().image.bytes), RS_IMAGE_SIZE), saved);
}

void TestFileOperations::load_refusals_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("first_message");
    const QByteArray good = sample_image();
    QByteArray unknown_band = good;
    // Index 29 gets a value the loader refuses as an unknown band. This row expects the
    // unsupported-radio message just before the final read error.
    unknown_band[29] = 7;
    // One byte short of the sample and one byte over it. Both sizes are refused with only the
    // final read error.
    QTest::newRow("152 bytes") << good.left(152) << QString();
    QTest::newRow("154 bytes") << good + QByteArray(1, '\0') << QString();
    QTest::newRow("unknown band code")
        << unknown_band << u("Данный тип радиостанций не поддерживается");
    // Empty content queues no file name, so the open dialog returns an empty name, which counts as
    // a cancel.
    QTest::newRow("cancelled") << QByteArray() << QString();
}

void TestFileOperations::load_refusals()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, first_message);
    WindowFixture f;
    f.w().run_operation(2004);
    const QString title = f.w().windowTitle();
    const QString before = f.cell(0, 0);
    if (!content.isEmpty()) {
        const QString path = f.dir.filePath(QStringLiteral("in.eep"));
        write_file(path, content);
        f.dialogs.file_names << path;
    }
    f.w().run_operation(2000);
    const QStringList m = f.messages();
    // Every refusal, a cancel included, ends on the same read error as the last message.
    QCOMPARE(m.last(), u("Ошибка чтения конфигурации из файла."));
    if (!first_message.isEmpty())
        QCOMPARE(m[m.size() - 2], first_message);
    // The form, the title and the read flag must still be those of the earlier radio read, so a
    // refused file changes nothing.
    QCOMPARE(f.cell(0, 0), before);
    QCOMPARE(f.w().windowTitle(), title);
    QVERIFY(f.w().flag_conf_read);
}

void TestFileOperations::save_before_anything_was_read()
{
    WindowFixture f;
    // A complete form typed by hand, with no image behind it.
    RS_CONF conf{};
    for (int i = 0; i < RS_CHANNELS; ++i)
        conf.f_prm[i] = conf.f_prd[i] = 150000;
    conf.ctcss_prd = conf.ctcss_prm = 88.5;
    conf.vt_prd = conf.vt_prm = 1450;
    conf.ur_gromk = 20;
    conf.microphone = 24;
    conf.n_rab_kanala = 1;
    // fill_form sets every field but no image lies behind them. The save must therefore stop with
    // the unsupported-radio message and create no file.
    f.w().fill_form(conf);
    f.dialogs.file_names << f.dir.filePath(QStringLiteral("never.eep"));
    f.w().run_operation(2001);
    const QStringList m = f.messages();
    QCOMPARE(m.last(), u("Ошибка: Сохранение конфигурации в файле."));
    QVERIFY(m.contains(u("Данный тип радиостанций не поддерживается")));
    QVERIFY(!QFile::exists(f.dir.filePath(QStringLiteral("never.eep"))));
}

void TestFileOperations::failed_save_keeps_the_old_file()
{
    WindowFixture f;
    f.w().run_operation(2004);
    // An edit, so the new image differs from the file that must survive the failed save.
    f.w().ed_ur_gromk->setText(QStringLiteral("25"));
    const QString path = f.dir.filePath(QStringLiteral("only-copy.eep"));
    const QByteArray old = sample_image();
    write_file(path, old);
    f.dialogs.file_names << path;
    {
        FileSizeLimit limit(100);  // the new image cannot be written whole
        // The save runs inside the block, so the size limit is lifted again before the checks
        // below read files.
        f.w().run_operation(2001);
    }
    QCOMPARE(f.last_message(), u("Ошибка: Сохранение конфигурации в файле."));
    QVERIFY2(f.w().reason().contains(QStringLiteral("only-copy.eep не записан")),
             qPrintable(f.w().reason()));
    QCOMPARE(read_file(path), old);
    // Exactly one entry, hidden ones included, contains the name, so no temporary or partial copy
    // is left beside the original.
    QCOMPARE(QDir(f.dir.path())
                 .entryList(QDir::Files | QDir::Hidden)
                 .filter(QStringLiteral("only-copy"))
                 .size(),
             1);
}

void TestFileOperations::report_file_and_window()
{
    WindowFixture f;
    f.w().run_operation(2004);
    // Declining the print still writes the HTML report and runs a dialog through exec_dialog,
    // which returns 0 here without showing anything.
    f.dialogs.print_answers << false;
    f.w().run_operation(2002);
    // The report lands in the working directory, which is the fixture's scratch folder.
    const QByteArray report = read_file(f.dir.filePath(QStringLiteral("rs_info.html")));
    QVERIFY(report.startsWith("  <html>"));
    // The report is written in windows-1251, so it is decoded before searching for the field
    // label.
    QStringDecoder from_cp1251("windows-1251");
    QVERIFY(QString(from_cp1251.decode(report)).contains(u("Номер рабочего канала")));
    // Exactly two dialog calls are made: the print dialog first, then the executed dialog, and
    // nothing else.
    QCOMPARE(f.dialogs.calls.size(), 2);
    QCOMPARE(f.dialogs.calls[0].kind, QStringLiteral("print"));
    QCOMPARE(f.dialogs.calls[1].kind, QStringLiteral("exec"));
    QCOMPARE(f.dialogs.calls[1].caption, u("Печать настроек радиостанции Торвел-K40"));
    // The form lock must be released after the operation, including on this path where printing
    // was declined.
    QVERIFY(!f.w().form_lock().held_by_current_thread());
}

void TestFileOperations::report_printed_to_pdf()
{
    WindowFixture f;
    f.w().run_operation(2004);
    const QString pdf = f.dir.filePath(QStringLiteral("report.pdf"));
    f.dialogs.print_answers << true;
    // The hook runs only when the print is accepted. It turns the printer into a PDF writer aimed
    // at the scratch folder.
    f.dialogs.on_print_accepted = [&](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
    };
    f.w().run_operation(2002);
    // A file that starts with the PDF header shows the report was actually rendered through the
    // printer.
    QVERIFY(read_file(pdf).startsWith("%PDF"));
}

// QTEST_MAIN needs only the class declaration, so the test defined after it still runs as a slot.
QTEST_MAIN(TestFileOperations)
// Runs are seconds apart in practice, so the clock is fixed here: three backups in one
// second get three names, and none replaces another.
void TestFileOperations::backups_within_one_second_keep_their_own_names()
{
    QTemporaryDir dir;
    // A fixed time puts all three backups in the same second.
    const QDateTime when(QDate(2026, 12, 11), QTime(9, 30, 5));
    QStringList names;
    // Each backup is filled with its own byte (1, 2 or 3), so the contents checked below show that
    // none overwrote another.
    for (uint8_t fill : {uint8_t(1), uint8_t(2), uint8_t(3)}) {
        RS_EEPROM_IMAGE image{};
        std::memset(image.bytes, fill, RS_IMAGE_SIZE);
        QString path, why;
        QVERIFY2(write_backup(dir.path(), image, when, &path, &why), qPrintable(why));
        names << QFileInfo(path).fileName();
    }
    // The first backup takes the plain timestamp name. The second and third in the same second get
    // -2 and -3 appended.
    QCOMPARE(names, (QStringList{QStringLiteral("K40-20261211-093005.eep"),
                                 QStringLiteral("K40-20261211-093005-2.eep"),
                                 QStringLiteral("K40-20261211-093005-3.eep")}));
    // write_backup puts its files in a backups subfolder of the given directory.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(read_file(dir.filePath(QStringLiteral("backups/") + names[i])),
                 QByteArray(RS_IMAGE_SIZE, char(i + 1)));
}

#include "tst_file_operations.moc"
