#pragma once
// The window's entries for channel plans: a plan (CSV or JSON, as k40 reads them) laid over
// the image the window holds fills the form; the form is written out as a plan.

class PROGRAMMATOR_K40;
class QMenu;

// Adds «Импорт плана (CSV, JSON)…» (act_import_plan) and «Экспорт плана…»
// (act_export_plan) to `menu`.
void add_plan_actions(PROGRAMMATOR_K40 &window, QMenu *menu);

// The form from a plan over the window's image; on any error the form stays as it was and
// every error is listed.
void import_plan(PROGRAMMATOR_K40 &window);
// The form as CSV (UTF-8, ";") or JSON, by the chosen name's suffix.
void export_plan(PROGRAMMATOR_K40 &window);
