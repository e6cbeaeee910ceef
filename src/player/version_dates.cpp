/*
 * Writes dates as fixed ten-character year-month-day text and decides whether the version prompt
 * is due by comparing such texts. Because every field has a fixed width, the texts sort in date
 * order.
 */
#include <cstring>

#include "player/texts.h"

const char kPlayerBuildDate[] = "2007-08-11";

void PlayerFormatDate(const PlayerDate& d, char text[11]) {
  auto put = [](char* at, unsigned v, int digits) {
    for (int i = digits - 1; i >= 0; --i, v /= 10) at[i] = static_cast<char>('0' + v % 10);
  };
  put(text, static_cast<unsigned>(d.year) % 10000, 4);
  text[4] = '-';
  put(text + 5, static_cast<unsigned>(d.month) % 100, 2);
  text[7] = '-';
  put(text + 8, static_cast<unsigned>(d.day) % 100, 2);
  text[10] = 0;
}

// Date A goes back two months and keeps the day. Date B goes back seven days; early in the month
// it uses day + 23 of the previous month, so day 3 becomes day 26.
void PlayerCheckDates(const PlayerDate& today, char dateA[11], char dateB[11]) {
  PlayerDate a = today;
  if (a.month <= 2) {
    a.month += 10;
    a.year -= 1;
  } else {
    a.month -= 2;
  }
  PlayerDate b = today;
  if (b.day > 7) {
    b.day -= 7;
  } else {
    b.day += 23;
    if (b.month == 1) {
      b.month = 12;
      b.year -= 1;
    } else {
      b.month -= 1;
    }
  }
  PlayerFormatDate(a, dateA);
  PlayerFormatDate(b, dateB);
}

bool PlayerVersionCheckDue(const PlayerDate& today, const char* lastCheckDate) {
  char a[11], b[11];
  PlayerCheckDates(today, a, b);
  if (std::memcmp(kPlayerBuildDate, a, 11) >= 0) return false;
  return std::strcmp(lastCheckDate, b) < 0;
}
