/*
 * Supplies a band-less station when none is given and words the message for a band table too long
 * to load.
 */
#include "model_context.h"

const STATION_CONFIG &ModelContext::config() const
{
    // A static value-initialised station, so a null pointer still yields a reference that stays
    // valid and holds zero bands and tuning points.
    static const STATION_CONFIG empty{};
    return station ? *station : empty;
}

QString station_band_rows_text(const QString &conf_path, int rows)
{
    return QStringLiteral("файл станции %1 содержит %2 строк диапазонов (DIAPAZON), больше "
                          "допустимых %3: диапазоны не загружены, и образ ни одной "
                          "радиостанции не распознается")
        .arg(conf_path)
        .arg(rows)
        .arg(STATION_MAX_BANDS);
}
