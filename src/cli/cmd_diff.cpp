/*
 * Compares two radio configurations, each given as an image or a plan, and exits with K40_OK when
 * they match or K40_DIFFERENT when they do not. Images are loaded first, and each plan is then
 * laid over the other side's image. The two images are compared as decoded fields and as bytes. A
 * differing byte is reported separately only when none of its fields is among those that changed.
 */
#include "commands.h"

#include <QJsonArray>

#include "conf_view.h"
#include "k40.h"
#include "plan.h"
#include "run_context.h"
#include "text_form.h"

int cmd_diff(RunContext &run)
{
    TextForm a(run.ctx), b(run.ctx);
    TextForm *side[2] = {&a, &b};
    // A plan goes over the other side's image, unless --base names one.
    bool plan[2];
    // With --base, neither argument is treated as a plan here, and both are loaded as sides.
    for (int i = 0; i < 2; ++i)
        plan[i] = !run.args.has("--base") && run.is_plan(run.args.positional[i]);
    if (plan[0] && plan[1]) {
        run.error(QStringLiteral("оба аргумента - планы: укажите базовый образ (--base ФАЙЛ.eep)"));
        return K40_USAGE;
    }
    // Loading the images first matters: plan_over below reads the other side's image, which must
    // already be filled.
    for (int i = 0; i < 2; ++i)
        if (!plan[i])
            if (const int status = run.load_side(run.args.positional[i], *side[i]);
                status != K40_OK)
                return status;
    for (int i = 0; i < 2; ++i) {
        if (!plan[i])
            continue;
        Plan p;
        if (const int status = run.load_plan(run.args.positional[i], p); status != K40_OK)
            return status;
        if (const int status = run.plan_over(run.args.positional[i], p, side[1 - i]->image,
                                             *side[i]);
            status != K40_OK)
            return status;
    }
    const std::vector<ConfField> fa = conf_fields(run.station, a.diapazon_code, a.texts);
    const std::vector<ConfField> fb = conf_fields(run.station, b.diapazon_code, b.texts);
    // Only the changed fields' keys are kept, for matching against each byte's field names.
    const std::vector<FieldChange> fields = field_changes(fa, fb);
    QStringList changed;
    for (const FieldChange &c : fields)
        changed << c.a->key;
    // Addresses that a differing field explains are not repeated.
    const std::vector<ByteChange> bytes = byte_changes(a.image.bytes, b.image.bytes);
    std::vector<ByteChange> others;
    // A byte is dropped once any one of its fields is among the changed keys.
    for (const ByteChange &c : bytes) {
        bool explained = false;
        for (const QString &f : c.fields)
            explained = explained || changed.contains(f);
        if (!explained)
            others.push_back(c);
    }
    if (run.args.has("--json")) {
        QJsonArray all, o;
        for (const ByteChange &c : bytes)
            all.append(byte_json(c.address, c.a, c.b, c.fields));
        for (const ByteChange &c : others)
            o.append(byte_json(c.address, c.a, c.b));
        // `bytes` is every differing byte, as in the other commands; `addresses` keeps its
        // older meaning for this release.
        run.print_json({{QStringLiteral("fields"), fields_json(fields)},
                        {QStringLiteral("bytes"), all},
                        {QStringLiteral("unexplained_bytes"), o},
                        {QStringLiteral("addresses"), o}});
    } else {
        QString s = change_lines(fields);
        if (!others.empty())
            s += QStringLiteral("Прочие отличающиеся адреса:\n");
        for (const ByteChange &c : others)
            s += QStringLiteral("  адрес %1: %2 -> %3\n")
                     .arg(c.address, 3)
                     .arg(hex_byte(c.a), hex_byte(c.b));
        run.print(s);
    }
    // A byte that a changed field explains adds nothing here, because that field already makes
    // `fields` non-empty.
    return fields.empty() && others.empty() ? K40_OK : K40_DIFFERENT;
}
