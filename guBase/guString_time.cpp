// Time texts: values printed and parsed under the time-format codes, and
// the codes' short names; numbers always in the C locale.
#include "guString.h"

#include <errno.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "guBase.h"
#include "guBase_clocale.h"
#include "guBase_number.h"

namespace {

constexpr int kWholeMsec = GU_TIME_FORMAT_WHOLE | GU_TIME_FORMAT_MSEC;
constexpr int kWholeSec = GU_TIME_FORMAT_WHOLE | GU_TIME_FORMAT_SEC;
constexpr int kClock = GU_TIME_FORMAT_CLOCK | GU_TIME_FORMAT_SEC;
constexpr int kWholeClock = GU_TIME_FORMAT_WHOLE | GU_TIME_FORMAT_CLOCK | GU_TIME_FORMAT_SEC;

// Hours, minutes, seconds and microseconds of v seconds; with whole set
// the seconds are rounded and the microseconds 0.  Every integer comes
// from a double already held to its field's range.
struct ClockFields {
    double hours;
    int minutes;
    int seconds;
    int usec;
};

ClockFields clockFields(double v, bool whole)
{
    ClockFields f;
    f.hours = floor(v / 3600.0) + 0.0;  // + 0.0: no "-0" for -0.0
    double rest = v - f.hours * 3600.0;
    // Outside [0, 3600) only when v / 3600 rounded up to a whole hour (the
    // rest then rounds to that hour anyway) or v is too large to carry
    // any part of an hour.
    if (!(rest >= 0.0 && rest < 3600.0)) rest = 0.0;
    f.minutes = (int)floor(rest / 60.0);
    double s = rest - f.minutes * 60.0;
    if (s < 0.0) s = 0.0;
    if (whole) {
        f.seconds = (int)guRound(s);
        f.usec = 0;
    } else {
        f.seconds = (int)s;
        f.usec = (int)guRound(guFrac(s) * 1000000.0);
        if (f.usec > 999999) {
            f.usec -= 1000000;
            f.seconds++;
        }
    }
    if (f.seconds >= 60) {
        f.seconds = 0;
        f.minutes++;
    }
    if (f.minutes >= 60) {
        f.minutes = 0;
        f.hours += 1.0;
    }
    return f;
}

int printClock(int format, char *buf, int size, double value)
{
    // Hours of an infinite or NaN time have no number to print.
    if (!isfinite(value)) return 0;
    ClockFields f = clockFields(value, format == kWholeClock);
    if (format == kWholeClock)
        snprintf(buf, (size_t)size, "%.0f:%02d:%02d", f.hours, f.minutes, f.seconds);
    else
        snprintf(buf, (size_t)size, "%.0f:%02d:%02d.%06d", f.hours, f.minutes, f.seconds, f.usec);
    return 1;
}

// One number as "%lf" reads it; false when none stands at text.
bool readNumber(const char *text, double *x)
{
    char *stop = nullptr;
    *x = strtod(text, &stop);
    return stop != text;
}

// One "%d" field; 0 when none stands at text, -1 when it lies beyond int.
int readInt(const char *text, int *n, const char **end)
{
    char *stop = nullptr;
    errno = 0;
    long v = strtol(text, &stop, 10);
    *end = stop;
    if (stop == text) return 0;
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return -1;
    *n = (int)v;
    return 1;
}

// "h:m:s", "m:s" or plain seconds, counted in fields as "%d:%d:%lf" scans
// them; false when nothing is read or a field taken as an int (hours,
// minutes) lies beyond int.
bool readClock(const char *text, double *value)
{
    int a = 0, b = 0;
    const char *after_a = nullptr, *after_b = nullptr;
    int got_a = readInt(text, &a, &after_a);
    if (got_a == 0) return false;
    int fields = 1, got_b = 0;
    double seconds = 0.0;
    if (*after_a == ':' && (got_b = readInt(after_a + 1, &b, &after_b)) != 0) {
        fields = 2;
        if (*after_b == ':' && readNumber(after_b + 1, &seconds)) fields = 3;
    }
    if (fields == 1) return readNumber(text, value);
    if (fields == 2) {
        // read again as "%d:%lf": minutes and seconds
        if (got_a < 0 || !readNumber(after_a + 1, &seconds)) return false;
        *value = a * 60.0 + seconds;
        return true;
    }
    if (got_a < 0 || got_b < 0) return false;
    *value = a * 3600.0 + b * 60.0 + seconds;
    return true;
}

bool endsWith(const char *name, size_t len, const char *ending)
{
    size_t n = strlen(ending);
    return len >= n && memcmp(name + len - n, ending, n) == 0;
}

// The flag bits a format name's prefix adds.
int prefixFlags(const char *prefix, size_t len)
{
    int flags = 0;
    size_t look = len < 2 ? len : 2;
    for (size_t i = 0; i < look; i++) {
        if (prefix[i] == 'f') flags |= GU_TIME_FORMAT_WHOLE;
        if (prefix[i] == 's') flags |= GU_TIME_FORMAT_CLOCK;
    }
    return flags;
}

}  // namespace

extern "C" {

int guGetTimeNString(int format, char *buf, int size, double value)
{
    if (buf == nullptr || size < 1) return 0;
    guCLocaleScope c_locale;
    switch (format) {
    case GU_TIME_FORMAT_MSEC:
        snprintf(buf, (size_t)size, "%.3f", value * 1000.0);
        return 1;
    case GU_TIME_FORMAT_SEC:
        snprintf(buf, (size_t)size, "%f", value);
        return 1;
    case GU_TIME_FORMAT_POINT:
        // A count of points has no number to print when infinite or NaN.
        if (!isfinite(value)) return 0;
        // The digits "%ld" would print, beyond the range of a long too.
        snprintf(buf, (size_t)size, "%.0f", guRound(value));
        return 1;
    case kWholeMsec:
        snprintf(buf, (size_t)size, "%.0f", guRound(value * 1000.0));
        return 1;
    case kWholeSec:
        snprintf(buf, (size_t)size, "%.0f", guRound(value));
        return 1;
    case kClock:
    case kWholeClock:
        return printClock(format, buf, size, value);
    default:
        return 0;
    }
}

int guGetTimeString(int format, char *buf, double value)
{
    return guGetTimeNString(format, buf, GU_TIME_STRING_SIZE, value);
}

int guConvertTimeString(const char *text, int format, double *value)
{
    if (text == nullptr || value == nullptr || text[0] == '\0') return 0;
    guCLocaleScope c_locale;
    if (strchr(text, ':') != nullptr) format = kClock;
    double x = 0.0;
    switch (format) {
    case GU_TIME_FORMAT_MSEC:
    case kWholeMsec:
        if (!readNumber(text, &x)) return 0;
        x /= 1000.0;
        break;
    case GU_TIME_FORMAT_SEC:
    case kWholeSec:
    case GU_TIME_FORMAT_POINT:
        if (!readNumber(text, &x)) return 0;
        break;
    case kClock:
    case kWholeClock:
        if (!readClock(text, &x)) return 0;
        break;
    default:
        return 0;
    }
    *value = x;
    return format;
}

int guGetTimeFormatNString(int format, char *buf, int size)
{
    if (buf == nullptr || size < 1) return 0;
    const char *unit = (format & GU_TIME_FORMAT_POINT) ? "point"
                       : (format & GU_TIME_FORMAT_MSEC) ? "msec"
                                                        : "sec";
    snprintf(buf, (size_t)size, "%s%s%s", (format & GU_TIME_FORMAT_WHOLE) ? "f" : "",
             (format & GU_TIME_FORMAT_CLOCK) ? "s" : "", unit);
    return 1;
}

int guGetTimeFormatString(int format, char *buf)
{
    return guGetTimeFormatNString(format, buf, GU_TIME_STRING_SIZE);
}

int guConvertTimeFormatString(const char *name, int *format)
{
    if (name == nullptr || format == nullptr) return 0;
    size_t len = strlen(name);
    guDebug(50, "guConvertTimeFormatString", "format = %s, len = %d\n", name,
            len > INT_MAX ? INT_MAX : (int)len);
    struct Ending {
        const char *text;
        int unit;
    };
    static const Ending endings[] = {{"msec", GU_TIME_FORMAT_MSEC},
                                     {"sec", GU_TIME_FORMAT_SEC},
                                     {"m", GU_TIME_FORMAT_MSEC},
                                     {"s", GU_TIME_FORMAT_SEC}};
    for (const Ending &e : endings) {
        if (!endsWith(name, len, e.text)) continue;
        *format = e.unit | prefixFlags(name, len - strlen(e.text));
        return 1;
    }
    if (strcmp(name, "point") != 0) return 0;
    *format = GU_TIME_FORMAT_POINT;
    return 1;
}

}  // extern "C"
