#include "commands.h"

#include "cli_sink.h"
#include "k40.h"
#include "port_survey.h"
#include "run_context.h"

int cmd_ports(RunContext &run)
{
    const PortSurvey survey = survey_ports();
    if (survey.ports.empty())
        run.sink.line(QStringLiteral("Последовательные порты не найдены."));
    // A person reading gets the columns named; a script reading the lines does not.
    else if (run.printing_to_terminal())
        run.print(QStringLiteral("устройство\tпостоянное имя\tадаптер\tтаймер задержки\t"
                                 "доступ\n"));
    for (const SurveyedPort &p : survey.ports)
        run.print(port_line(p) + QLatin1Char('\n'));
    for (const QString &t : survey.trouble)
        run.sink.line(t);
    return K40_OK;
}
