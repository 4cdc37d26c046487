#include "core/DateTime.h"

#include <QLocale>
#include <QTimeZone>
#include <cmath>

namespace {
const QDate ZeroDate(1899, 12, 30);
constexpr double MsecPerDay = 86400000.0;
constexpr double UnixEpochDays = 25569.0; // 1970-01-01 counted from ZeroDate
} // namespace

TDateTime DateTimeFromQt(const QDateTime& value) {
    QDateTime local = value.toLocalTime();
    double days = static_cast<double>(ZeroDate.daysTo(local.date()));
    double fraction = local.time().msecsSinceStartOfDay() / MsecPerDay;
    // Before the zero point the fraction counts away from zero, as OLE dates do.
    return days >= 0 ? days + fraction : days - fraction;
}

QDateTime DateTimeToQt(TDateTime value) {
    double whole = std::trunc(value);
    double fraction = std::fabs(value - whole);
    qint64 msecs = std::llround(fraction * MsecPerDay);
    if (msecs >= static_cast<qint64>(MsecPerDay))
        msecs = static_cast<qint64>(MsecPerDay) - 1;
    QDate date = ZeroDate.addDays(static_cast<qint64>(whole));
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(msecs)));
}

// The clock read in UTC and turned local with the zone's offset, looked up once a minute:
// asking the zone for the local time reads its file each time, and a harvest asks several
// times a picture. Offsets change on whole minutes, so the offset of the minute is exact.
TDateTime Now() {
    struct TZoneOffset {
        qint64 ValidUntilMs = 0;
        qint64 OffsetMs = 0;
    };
    thread_local TZoneOffset zone;
    const qint64 utcMs = QDateTime::currentMSecsSinceEpoch();
    if (utcMs >= zone.ValidUntilMs || utcMs < zone.ValidUntilMs - 60000) {
        zone.OffsetMs = qint64(QDateTime::fromMSecsSinceEpoch(utcMs).offsetFromUtc()) * 1000;
        zone.ValidUntilMs = (utcMs / 60000 + 1) * 60000;
    }
    return UnixEpochDays + double(utcMs + zone.OffsetMs) / MsecPerDay;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
    return DateTimeFromQt(QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec)));
}

std::string DateTimeToText(TDateTime value) {
    return QLocale::system().toString(DateTimeToQt(value), QLocale::ShortFormat).toStdString();
}

TDateTime DateTimeFromUnix(long long seconds) {
    return DateTimeFromQt(QDateTime::fromSecsSinceEpoch(seconds));
}

long long DateTimeToUnix(TDateTime value) {
    return DateTimeToQt(value).toSecsSinceEpoch();
}

std::string DateTimeToIsoUtc(TDateTime value) {
    if (value <= 0)
        return {};
    return DateTimeToQt(value).toUTC().toString(Qt::ISODate).toStdString();
}
