// UTCTime (seconds since 1970, years 1970 to 2069) and GeneralizedTime.
#include "asn1/asn1.h"

namespace veska {

// Converts the two ASN.1 time types between their text and C values. UTCTime becomes a count of
// seconds with its zone offset folded in, while GeneralizedTime stays as separate fields with the
// zone kept beside them. Both decoders parse digit pairs, check the ranges, and write the slot
// only once everything has passed. The encoders build the text in a local buffer and hand it to
// ASN_AddElement.
const unsigned int MONTH_LENS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

namespace {

// 2070-01-01 00:00:00 UTC: 100 years of which 25 are leap years.
constexpr long long kEndOf2069 = (100LL * 365 + 25) * 86400;

// The caller must make sure two octets are readable. On failure *v is left alone, which lets
// optional fields keep their zero.
bool Digits2(const unsigned char *p, unsigned int *v) {
  if (p[0] < '0' || p[0] > '9' || p[1] < '0' || p[1] > '9') return false;
  *v = (p[0] - '0') * 10u + (p[1] - '0');
  return true;
}

// month must already be 1 to 12, since it indexes the table.
unsigned int MonthLen(unsigned int year, unsigned int month) {
  return month == 2 && year % 4 == 0 ? 29 : MONTH_LENS[month - 1];
}

// Days from 1970-01-01 to the given date (1970..2069 rule: every fourth
// year is a leap year).
long long DaysSince1970(unsigned int year, unsigned int month, unsigned int day) {
  long long days = 0;
  for (unsigned int y = 1970; y < year; ++y) days += y % 4 == 0 ? 366 : 365;
  for (unsigned int m = 1; m < month; ++m) days += MonthLen(year, m);
  // For 1972-03-01 the years give 730 and the months 31 + 29, so the result is 790.
  return days + day - 1;
}

}  // namespace

int BERDecodeUTCTime(ASN_ELEMENT *el, void *slot) {
  const unsigned char *c = el->contents;
  const unsigned int n = el->contentsLen;
  unsigned int yy, mo, dd, hh, mi, ss = 0;
  // Ten digits and a zone character are the minimum, which also makes c[10] readable below.
  if (n < 11) return ASN_E_MALFORMED;
  if (!Digits2(c, &yy) || !Digits2(c + 2, &mo) || !Digits2(c + 4, &dd) || !Digits2(c + 6, &hh) ||
      !Digits2(c + 8, &mi))
    return ASN_E_MALFORMED;
  unsigned int pos = 10;
  if (c[pos] >= '0' && c[pos] <= '9') {
    // Needs three octets so that a zone character still follows the seconds.
    if (n - pos < 3 || !Digits2(c + pos, &ss)) return ASN_E_MALFORMED;
    pos += 2;
  }
  long long offset = 0;
  if (c[pos] == 'Z') {
    if (n != pos + 1) return ASN_E_MALFORMED;
  } else if (c[pos] == '+' || c[pos] == '-') {
    unsigned int oh, om;
    if (n != pos + 5 || !Digits2(c + pos + 1, &oh) || !Digits2(c + pos + 3, &om))
      return ASN_E_MALFORMED;
    if (oh > 23 || om > 59) return ASN_E_MALFORMED;
    offset = (c[pos] == '+' ? 1 : -1) * static_cast<long long>(oh * 3600 + om * 60);
  } else {
    return ASN_E_MALFORMED;
  }
  unsigned int year = yy >= 70 ? 1900 + yy : 2000 + yy;
  if (mo < 1 || mo > 12 || dd < 1 || dd > MonthLen(year, mo) || hh > 23 || mi > 59 || ss > 59)
    return ASN_E_MALFORMED;
  // Local time ahead of UTC has a positive offset, so it is subtracted: 7001010130+0100 gives 5400
  // - 3600 = 1800.
  long long t = DaysSince1970(year, mo, dd) * 86400 + hh * 3600 + mi * 60 + ss - offset;
  // The offset can push a date over either end: 7001010000+0100 comes to -3600 and is refused.
  if (t < 0 || t >= kEndOf2069) return ASN_E_MALFORMED;
  *static_cast<UINT4 *>(slot) = static_cast<UINT4>(t);
  return 0;
}

int DEREncodeUTCTime(ASN_EncodeCtx *ctx, unsigned int identifier, const unsigned char *ext,
                     void *slot) {
  // A null slot counts as an absent value: nothing is added and the call succeeds.
  if (slot == nullptr) return 0;
  UINT4 t = *static_cast<const UINT4 *>(slot);
  if (t >= kEndOf2069) return ASN_E_BAD_ARG;
  unsigned int days = t / 86400, rem = t % 86400;
  // Whole years, then whole months, are taken off days. With t = 68259661, days is 790 and rem
  // 3661; 1970 and 1971 leave 60, January and February leave 0, giving 720301010101Z.
  unsigned int year = 1970;
  while (days >= (year % 4 == 0 ? 366u : 365u)) days -= year++ % 4 == 0 ? 366 : 365;
  unsigned int month = 1;
  while (days >= MonthLen(year, month)) days -= MonthLen(year, month++);
  unsigned int fields[6] = {year % 100, month, days + 1, rem / 3600, rem / 60 % 60, rem % 60};
  unsigned char out[13];
  for (unsigned int i = 0; i < 6; ++i) {
    out[2 * i] = static_cast<unsigned char>('0' + fields[i] / 10);
    out[2 * i + 1] = static_cast<unsigned char>('0' + fields[i] % 10);
  }
  out[12] = 'Z';
  return ASN_AddElement(ctx, identifier, ext, out, 13);
}

// YYYYMMDDHH[MM[SS[.f...]]][Z|(+|-)hhmm]
int BERDecodeGeneralizedTime(ASN_ELEMENT *el, void *slot) {
  const unsigned char *c = el->contents;
  const unsigned int n = el->contentsLen;
  // Empty contents get a different status from malformed text.
  if (n == 0) return ASN_E_BAD_ARG;
  ASN_GENERALIZED_TIME t = {};
  unsigned int hi, lo;
  if (n < 10 || !Digits2(c, &hi) || !Digits2(c + 2, &lo)) return ASN_E_MALFORMED;
  t.year = hi * 100 + lo;
  if (!Digits2(c + 4, &t.month) || !Digits2(c + 6, &t.day) || !Digits2(c + 8, &t.hour))
    return ASN_E_MALFORMED;
  unsigned int pos = 10;
  // Minutes and seconds are optional and stay 0 when absent. A stray single digit is not consumed
  // here and fails the zone test below.
  if (n - pos >= 2 && Digits2(c + pos, &t.minute)) {
    pos += 2;
    if (n - pos >= 2 && Digits2(c + pos, &t.second)) {
      pos += 2;
      if (n - pos >= 2 && (c[pos] == '.' || c[pos] == ',')) {
        ++pos;
        unsigned int digits = 0, scale = 100000;
        while (pos < n && c[pos] >= '0' && c[pos] <= '9') {
          // Digits past the sixth are consumed but dropped, so the fraction is truncated, not
          // rounded. For .25 the sum is 200000 + 50000.
          if (digits < 6) {
            t.microseconds += (c[pos] - '0') * scale;
            scale /= 10;
          }
          ++digits;
          ++pos;
        }
        if (digits == 0) return ASN_E_MALFORMED;
      }
    }
  }
  // With no zone text zoneMinutes stays 0, the same value that Z gives.
  if (pos < n) {
    if (c[pos] == 'Z') {
      if (n != pos + 1) return ASN_E_MALFORMED;
    } else if (c[pos] == '+' || c[pos] == '-') {
      unsigned int oh, om;
      if (n != pos + 5 || !Digits2(c + pos + 1, &oh) || !Digits2(c + pos + 3, &om) || oh > 23 ||
          om > 59)
        return ASN_E_MALFORMED;
      // The offset is recorded, not applied to the other fields: +0530 is stored as 330.
      t.zoneMinutes = (c[pos] == '+' ? 1 : -1) * static_cast<int>(oh * 60 + om);
    } else {
      return ASN_E_MALFORMED;
    }
  }
  // The month must be checked before it indexes MONTH_LENS.
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.hour > 23 || t.minute > 59 || t.second > 59)
    return ASN_E_MALFORMED;
  // Years run from 0 to 9999 here, so the full Gregorian rule is needed: 1900 is not a leap year,
  // 2000 is.
  bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
  unsigned int ml = t.month == 2 && leap ? 29 : MONTH_LENS[t.month - 1];
  if (t.day > ml) return ASN_E_MALFORMED;
  *static_cast<ASN_GENERALIZED_TIME *>(slot) = t;
  return 0;
}

int DEREncodeGeneralizedTime(ASN_EncodeCtx *ctx, unsigned int identifier, const unsigned char *ext,
                             void *slot) {
  if (slot == nullptr) return 0;
  const auto *t = static_cast<const ASN_GENERALIZED_TIME *>(slot);
  // These limits keep each value given to put2 below 100, so it yields two decimal digits.
  if (t->year > 9999 || t->month < 1 || t->month > 12 || t->day < 1 || t->day > 31 ||
      t->hour > 23 || t->minute > 59 || t->second > 59 || t->microseconds > 999999 ||
      t->zoneMinutes <= -24 * 60 || t->zoneMinutes >= 24 * 60)
    return ASN_E_BAD_ARG;
  // The longest text is 26 octets: 14 for date and time, 7 for the fraction, 5 for the zone.
  unsigned char out[32];
  unsigned int n = 0;
  auto put2 = [&](unsigned int v) {
    out[n++] = static_cast<unsigned char>('0' + v / 10);
    out[n++] = static_cast<unsigned char>('0' + v % 10);
  };
  put2(t->year / 100);
  put2(t->year % 100);
  put2(t->month);
  put2(t->day);
  put2(t->hour);
  put2(t->minute);
  put2(t->second);
  if (t->microseconds != 0) {
    out[n++] = '.';
    unsigned int us = t->microseconds, scale = 100000;
    // Leading zeros are still written: 50 microseconds becomes .00005. us reaches 0 by the time
    // scale is 1, so there is no division by zero.
    while (us != 0) {  // no trailing zeros
      out[n++] = static_cast<unsigned char>('0' + us / scale);
      us %= scale;
      scale /= 10;
    }
  }
  if (t->zoneMinutes == 0) {
    out[n++] = 'Z';
  } else {
    int z = t->zoneMinutes;
    out[n++] = z > 0 ? '+' : '-';
    // The sign is already written, so the magnitude is split: -330 gives -0530.
    unsigned int a = static_cast<unsigned int>(z > 0 ? z : -z);
    put2(a / 60);
    put2(a % 60);
  }
  return ASN_AddElement(ctx, identifier, ext, out, n);
}

}  // namespace veska
