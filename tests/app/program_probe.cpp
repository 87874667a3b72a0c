// The program built from its own start-up code with its dialogs printed, for the tests
// that run it as a separate process. K40_PROBE_LEAVE=action|close leaves it, once its
// window is up, by the "Выход" menu action or by closing the window; =reason prints the
// reason line first; =program reads the radio, changes the volume and programs it before
// leaving (a test kills it on the way). K40_PROBE_SHOWN records the windows it shows.

#include "main_window.h"
#include "ochered.h"
#include "param_editors.h"
#include "printed_dialogs.h"
#include "start_up.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>

namespace {

void leave_when_the_window_is_up()
{
    const QString how = qEnvironmentVariable("K40_PROBE_LEAVE");
    if (how.isEmpty())
        return;
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, qApp, [timer, how] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *window = qobject_cast<PROGRAMMATOR_K40 *>(w);
            if (!window || !window->isVisible())
                continue;
            timer->stop();
            if (how == QLatin1String("reason")) {
                std::printf("REASON: %s\n", window->reason().toUtf8().constData());
                std::fflush(stdout);
            }
            if (how == QLatin1String("program")) {
                window->run_operation(OP_LOAD_CONF_FROM_RS);
                window->ed_ur_gromk->setText(window->ed_ur_gromk->text() == QLatin1String("25")
                                                 ? QStringLiteral("24")
                                                 : QStringLiteral("25"));
                window->run_operation(OP_SEND_PROGRAM_TO_RS);
            }
            if (how != QLatin1String("close"))
                window->findChild<QAction *>(QStringLiteral("act_exit_from_program"))->trigger();
            else
                window->close();
            return;
        }
    });
    timer->start(100);
}

// K40_PROBE_SHOWN=FILE: the class of each window as it shows, one a line.
class ShownWindows : public QObject {
public:
    ShownWindows(const QString &path, QObject *parent) : QObject(parent), path_(path) {}

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() != QEvent::Show || !object->isWidgetType()
            || !static_cast<QWidget *>(object)->isWindow())
            return false;
        QFile log(path_);
        if (log.open(QIODevice::Append))
            log.write(QByteArray(object->metaObject()->className()) + '\n');
        return false;
    }

private:
    QString path_;
};

void record_shown_windows()
{
    const QString path = qEnvironmentVariable("K40_PROBE_SHOWN");
    if (!path.isEmpty())
        qApp->installEventFilter(new ShownWindows(path, qApp));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(leave_when_the_window_is_up)
Q_COREAPP_STARTUP_FUNCTION(record_shown_windows)

int main(int argc, char **argv)
{
    PrintedDialogs printed;
    return run_programmator(argc, argv, &printed);
}
