#pragma once
// Local date-times as day numbers with a fraction of a day, counted from 30 December 1899
// (40000.0 is 6 July 2009, 00:00), in memory and in the database.
#include <QDateTime>
#include <string>

using TDateTime = double;

// The current local date-time.
TDateTime Now();
TDateTime DateTimeFromQt(const QDateTime& value);
QDateTime DateTimeToQt(TDateTime value);
TDateTime EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                         int msec = 0);
// The desktop's short date and time text, as list views and tips show it.
std::string DateTimeToText(TDateTime value);
// A Unix time (seconds since 1970, UTC) as a local day number, and back.
TDateTime DateTimeFromUnix(long long seconds);
long long DateTimeToUnix(TDateTime value);
// ISO 8601 in UTC to the second ("2026-12-13T08:07:06Z"); empty for 0 (never).
std::string DateTimeToIsoUtc(TDateTime value);
