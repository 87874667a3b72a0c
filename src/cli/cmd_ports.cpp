/*
 * Lists the serial ports that survey_ports finds, either as JSON or as one tab-separated line per
 * port. Survey troubles go as messages to standard error. The status is always K40_OK.
 */
#include "commands.h"

#include <QJsonArray>

#include "cli_sink.h"
#include "k40.h"
#include "port_survey.h"
#include "run_context.h"

namespace {

QJsonObject port_json(const SurveyedPort &p)
{
    // null where the system shows no latency timer (not a USB adapter)
    const QJsonValue latency = p.latency_ms < 0 ? QJsonValue() : QJsonValue(p.latency_ms);
    return {
        {QStringLiteral("device"), p.device},     {QStringLiteral("stable_name"), p.stable_name},
        {QStringLiteral("usb_id"), p.usb_id},     {QStringLiteral("chip"), p.chip},
        {QStringLiteral("product"), p.product},   {QStringLiteral("latency_ms"), latency},
        {QStringLiteral("may_open"), p.may_open}, {QStringLiteral("group"), p.group}};
}

}  // namespace

int cmd_ports(RunContext &run)
{
    const PortSurvey survey = survey_ports();
    if (run.args.has("--json")) {
        QJsonArray ports;
        for (const SurveyedPort &p : survey.ports)
            ports.append(port_json(p));
        run.print_json({{QStringLiteral("ports"), ports},
                        {QStringLiteral("trouble"), QJsonArray::fromStringList(survey.trouble)}});
        return K40_OK;
    }
    // With no ports, a note goes to standard error and no header is printed.
    if (survey.ports.empty())
        run.sink.line(QStringLiteral("Последовательные порты не найдены."));
    // A person reading gets the columns named; a script reading the lines does not.
    else if (run.printing_to_terminal())
        run.print(QStringLiteral("устройство\tпостоянное имя\tадаптер\tтаймер задержки\t"
                                 "доступ\n"));
    // The port lines go to standard output whether or not the header was printed.
    for (const SurveyedPort &p : survey.ports)
        run.print(port_line(p) + QLatin1Char('\n'));
    for (const QString &t : survey.trouble)
        run.sink.line(t);
    return K40_OK;
}
