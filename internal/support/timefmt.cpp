/*
 * Converts between RFC 3339 text and Timestamp values, and formats moments in local time. Parsing
 * runs a Scanner over one fixed shape into Fields, checks their ranges with outOfRange, then turns
 * the date into days with daysFromCivil and subtracts the zone offset. UTC formatting goes the
 * other way: floorDiv splits seconds into a day and a second of that day, civilFromDays gives the
 * date, and appendPadded writes every number. Local formatting goes through localtime_r and
 * strftime, with %Y rewritten beforehand so years keep four digits.
 */
#include "internal/support/timefmt.h"

#include <time.h>

#include <cstdio>
#include <ctime>
#include <vector>

#include "internal/support/text.h"

namespace orvanta {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Gregorian rule: 2000 is a leap year, 1900 is not.
bool isLeapYear(std::int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// month must be 1..12 because it indexes the table.
int daysInMonth(std::int64_t year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t year, int month, int day) {
  // Years start in March so the leap day ends a year. Traced for 1970-01-01: year 1969, era 4,
  // yearOfEra 369, dayOfYear 306, dayOfEra 135080, and 4 × 146097 + 135080 − 719468 = 0.
  year -= month <= 2 ? 1 : 0;
  // Rounds the era down for negative years, since / truncates toward zero; an era is 400 years,
  // 146097 days.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

struct CivilDate {
  std::int64_t year;
  int month;
  int day;
};

// Inverse of daysFromCivil: day 0 gives era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306,
// month index 10, hence January 1 of 369 + 1600 + 1 = 1970.
CivilDate civilFromDays(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  const int day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  const int month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// Division rounded toward minus infinity: floorDiv(-1, 86400) is -1 where / gives 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

// Reads the text left to right; every take answers false when the text does
// not continue as asked.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  // Exactly `count` digits, no sign; on failure the position stays where it was.
  bool digits(std::size_t count, int& out) {
    if (text_.size() - at_ < count) return false;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      char c = text_[at_ + i];
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    at_ += count;
    out = value;
    return true;
  }

  bool literal(char c) {
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }

  bool peek(char c) const { return at_ < text_.size() && text_[at_] == c; }

  // One or more digits as nanoseconds (digits past the ninth are dropped).
  bool fraction(std::int32_t& nanos) {
    std::size_t start = at_;
    std::int32_t value = 0;
    for (; at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9'; ++at_) {
      // Only the first nine digits are accumulated, so value stays below 10^9 and fits int32;
      // later digits are consumed and dropped without rounding.
      if (at_ - start < 9) value = value * 10 + (text_[at_] - '0');
    }
    std::size_t count = at_ - start;
    if (count == 0) return false;
    // Scales to nanoseconds: ".5" reads 5 and becomes 500000000.
    for (std::size_t i = count; i < 9; ++i) value *= 10;
    nanos = value;
    return true;
  }

  bool atEnd() const { return at_ == text_.size(); }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// Numbers as scanned, before any range check; digits never yield negatives, so only upper bounds
// and the lower bounds of month and day need checking.
struct Fields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  std::int32_t nanos = 0;
  int offsetSign = 0;  // 0 for "Z"
  int offsetHour = 0, offsetMinute = 0;
};

// Besides "Z", an offset needs a sign, two digits, a colon and two digits, so "+0100" and "+01"
// fail.
bool scanOffset(Scanner& s, Fields& f) {
  if (s.literal('Z')) return true;
  if (s.literal('+')) {
    f.offsetSign = 1;
  } else if (s.literal('-')) {
    f.offsetSign = -1;
  } else {
    return false;
  }
  return s.digits(2, f.offsetHour) && s.literal(':') && s.digits(2, f.offsetMinute);
}

bool scanFields(std::string_view text, Fields& f) {
  Scanner s(text);
  // One fixed shape: an unsigned four-digit year and upper-case T, so the year is always 0..9999.
  bool shaped = s.digits(4, f.year) && s.literal('-') && s.digits(2, f.month) && s.literal('-') &&
                s.digits(2, f.day) && s.literal('T') && s.digits(2, f.hour) && s.literal(':') &&
                s.digits(2, f.minute) && s.literal(':') && s.digits(2, f.second);
  if (!shaped) return false;
  // A dot commits to a fraction of at least one digit, so "05.Z" fails instead of skipping the
  // dot.
  if (s.peek('.') && !(s.literal('.') && s.fraction(f.nanos))) return false;
  // atEnd refuses anything after the offset, such as a blank or a further ":00".
  return scanOffset(s, f) && s.atEnd();
}

// The name of the first field out of range, or nullptr.
const char* outOfRange(const Fields& f) {
  if (f.month < 1 || f.month > 12) return "month";
  // Checked after the month, because daysInMonth indexes its table by month.
  if (f.day < 1 || f.day > daysInMonth(f.year, f.month)) return "day";
  if (f.hour > 23) return "hour";
  if (f.minute > 59) return "minute";
  // 60 is refused, so leap seconds never parse.
  if (f.second > 59) return "second";
  if (f.offsetHour > 23 || f.offsetMinute > 59) return "time zone offset";
  return nullptr;
}

// The sign, then at least `width` digits: printf's width would count the
// sign among them (the year -1 would come out as "-001").
void appendPadded(std::string& out, std::int64_t value, int width) {
  if (value < 0) out += '-';
  // Subtracting from 0ULL gives the magnitude even for the most negative int64, whose negation
  // would overflow.
  const unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                                 : static_cast<unsigned long long>(value);
  char buffer[32];
  // For -1 and width 4 this writes "0001" after the sign, giving "-0001".
  int n = std::snprintf(buffer, sizeof buffer, "%0*llu", width, magnitude);
  out.append(buffer, static_cast<std::size_t>(n));
}

// The pattern with every "%Y" replaced by the year in at least four digits:
// strftime writes the year 999 as "999".
std::string withFourDigitYear(const char* pattern, std::int64_t year) {
  std::string out;
  for (const char* p = pattern; *p != '\0'; ++p) {
    if (p[0] == '%' && p[1] == 'Y') {
      appendPadded(out, year, 4);
      ++p;
    } else if (p[0] == '%' && p[1] != '\0') {
      out += *p++;
      out += *p;
    } else {
      out += *p;
    }
  }
  return out;
}

}  // namespace

Result<Timestamp> parseRFC3339(std::string_view text) {
  const std::string prefix = "parsing time " + quote(text) + ": ";
  Fields f;
  if (!scanFields(text, f)) return Error(prefix + "not an RFC 3339 date and time");
  if (const char* field = outOfRange(f)) return Error(prefix + field + " out of range");
  // Offset in seconds, zero for Z; subtracted because local time minus offset is UTC:
  // 04:04:05+01:00 is 03:04:05Z.
  const std::int64_t offset = f.offsetSign * (f.offsetHour * 3600 + f.offsetMinute * 60);
  Timestamp moment;
  moment.seconds = daysFromCivil(f.year, f.month, f.day) * kSecondsPerDay + f.hour * 3600 +
                   f.minute * 60 + f.second - offset;
  moment.nanos = f.nanos;
  return moment;
}

std::string formatRFC3339UTC(Timestamp moment) {
  // floorDiv keeps the second of day in 0..86399 before 1970: -1 s gives day -1 and second 86399,
  // so 1969-12-31T23:59:59Z.
  const std::int64_t days = floorDiv(moment.seconds, kSecondsPerDay);
  const std::int64_t secondOfDay = moment.seconds - days * kSecondsPerDay;
  const CivilDate date = civilFromDays(days);
  std::string out;
  appendPadded(out, date.year, 4);
  out += '-';
  appendPadded(out, date.month, 2);
  out += '-';
  appendPadded(out, date.day, 2);
  out += 'T';
  appendPadded(out, secondOfDay / 3600, 2);
  out += ':';
  appendPadded(out, secondOfDay / 60 % 60, 2);
  out += ':';
  appendPadded(out, secondOfDay % 60, 2);
  // 123450000 is padded to nine digits and trimmed to ".12345"; zero nanoseconds add no fraction.
  if (moment.nanos > 0) {
    std::string fraction;
    appendPadded(fraction, moment.nanos, 9);
    out += '.';
    out += trimTrailing(fraction, '0');
  }
  out += 'Z';
  return out;
}

std::string formatLocalTime(Timestamp moment, const char* strftimePattern) {
  const time_t seconds = static_cast<time_t>(moment.seconds);
  struct tm local {};
  // When localtime_r cannot convert the seconds, the UTC RFC 3339 form is returned instead.
  if (localtime_r(&seconds, &local) == nullptr) return formatRFC3339UTC(moment);
  const std::string pattern =
      withFourDigitYear(strftimePattern, std::int64_t{local.tm_year} + 1900);
  // strftime answers 0 both for "too small" and for an empty result, so the
  // buffer grows a few times before an empty result is believed.
  for (std::size_t size = 128; size <= 16384; size *= 4) {
    // Buffers of 128, 512, 2048 and 8192 bytes are tried; when all give 0, the result is empty.
    std::vector<char> buffer(size);
    std::size_t n = std::strftime(buffer.data(), buffer.size(), pattern.c_str(), &local);
    if (n > 0) return std::string(buffer.data(), n);
  }
  return std::string();
}

Timestamp currentTime() {
  struct timespec now {};
  // CLOCK_REALTIME is the wall clock, so successive results can go backward when the system time
  // is set.
  clock_gettime(CLOCK_REALTIME, &now);
  return Timestamp{static_cast<std::int64_t>(now.tv_sec), static_cast<std::int32_t>(now.tv_nsec)};
}

}  // namespace orvanta
