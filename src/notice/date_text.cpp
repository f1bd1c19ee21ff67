/*
 * Turns dates into day numbers and back, and writes dates and times as text by filling the letters
 * of a picture. Day number 0 is 1 January 1600, and a time is the seconds since midnight. Both
 * conversions rest on DaysFromEra, whose years begin in March. MakeMsgDateText reads the clock
 * through Today and CurrentSeconds, and MsgDateTextFor joins the filled pictures with a month
 * name.
 */
#include "notice/date_text.h"

#include "platform/dos.h"

namespace {

constexpr const char* MonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool IsLeapYear(int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int32_t DaysInMonth(int32_t month, int32_t year) {
  constexpr int32_t Lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : Lengths[month - 1];
}

// Days from 1 March of year 0 (proleptic Gregorian) to the given date.
int32_t DaysFromEra(int32_t day, int32_t month, int32_t year) {
  // January and February count as the end of the year before, so that a leap day is the last day
  // of its year and shifts no later month.
  if (month <= 2) --year;
  int32_t era = year / 400;
  int32_t yearOfEra = year - era * 400;
  // March is month 0 here, and (153 * m + 2) / 5 gives the days before month m: 31 for April, 306
  // for January.
  int32_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  int32_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra;
}

constexpr int32_t FirstYear = 1600;
constexpr int32_t LastYear = 3999;

char LowerLetter(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c; }
char UpperLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c; }

std::string ReplaceAll(std::string text, char from, char to) {
  for (char& c : text)
    if (c == from) c = to;
  return text;
}

std::string CutPicture(std::string_view picture) { return std::string(picture.substr(0, 20)); }

}  // namespace

int32_t DateToDayNumber(uint16_t day, uint16_t month, uint16_t year) {
  // The month must be checked before DaysInMonth uses it as an index.
  if (year < FirstYear || year > LastYear || month < 1 || month > 12) return -1;
  if (day < 1 || day > DaysInMonth(month, year)) return -1;
  return DaysFromEra(day, month, year) - DaysFromEra(1, 1, FirstYear);
}

void DayNumberToDate(int32_t dayNumber, uint16_t& day, uint16_t& month, uint16_t& year) {
  day = month = year = 0;
  // A number out of range, such as the -1 of DateToDayNumber, leaves all three at 0, which is no
  // date.
  if (dayNumber < 0 || dayNumber > DateToDayNumber(31, 12, LastYear)) return;
  int32_t days = dayNumber + DaysFromEra(1, 1, FirstYear);
  int32_t era = days / 146097;
  int32_t dayOfEra = days - era * 146097;
  // The leap days are taken out before dividing by 365. On the last day of an era, 146096 - 100 +
  // 4 - 1 = 145999 gives year 399; without the last term it would give 400.
  int32_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  int32_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // The inverse of the month formula in DaysFromEra: day 30 gives month 0 and 31 March, day 31
  // gives month 1 and 1 April.
  int32_t monthIndex = (5 * dayOfYear + 2) / 153;
  int32_t d = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  int32_t m = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  int32_t y = yearOfEra + era * 400 + (m <= 2 ? 1 : 0);
  day = static_cast<uint16_t>(d);
  month = static_cast<uint16_t>(m);
  year = static_cast<uint16_t>(y);
}

int32_t Today() {
  DateRec date = SystemDate();
  return DateToDayNumber(date.Day, date.Month, date.Year);
}

int32_t CurrentSeconds() {
  TimeRec time = SystemTime();
  // The remainder keeps the result below a full day: 23:59:60 gives 0.
  return ((time.Hour % 24) * 3600 + time.Minute * 60 + time.Second) % 86400;
}

// Fills only the first field of the letter, looking for the small letter before the capital. With
// 5, "dd" becomes "05" and "DD" becomes " 5"; with 1995, "yy" becomes "95".
std::string FillPictureField(std::string picture, char letter, int32_t number) {
  std::size_t start = picture.find(LowerLetter(letter));
  if (start == std::string::npos) start = picture.find(UpperLetter(letter));
  if (start == std::string::npos) return picture;
  std::size_t end = start;
  while (end < picture.size() && LowerLetter(picture[end]) == LowerLetter(letter)) ++end;
  std::string digits = std::to_string(number);
  // Digits go in from the right; those that find no place are dropped
  // from the left, the rest of the field is filled with 0 or blanks.
  for (std::size_t at = end; at > start; --at) {
    std::size_t used = end - at;
    char& place = picture[at - 1];
    if (used < digits.size())
      place = digits[digits.size() - 1 - used];
    else
      place = place == LowerLetter(letter) ? '0' : ' ';
  }
  return picture;
}

std::string DateText(std::string_view picture, int32_t dayNumber) {
  uint16_t day = 0, month = 0, year = 0;
  DayNumberToDate(dayNumber, day, month, year);
  std::string text = CutPicture(picture);
  text = FillPictureField(text, 'm', month);
  text = FillPictureField(text, 'd', day);
  text = FillPictureField(text, 'y', year);
  return ReplaceAll(text, '/', DateSeparator);
}

std::string TimeText(std::string_view picture, int32_t seconds) {
  std::string text = CutPicture(picture);
  text = FillPictureField(text, 'h', seconds / 3600);
  text = FillPictureField(text, 'm', (seconds % 3600) / 60);
  text = FillPictureField(text, 's', seconds % 60);
  return ReplaceAll(text, ':', TimeSeparator);
}

BoundedString MsgDateTextFor(int32_t dayNumber, int32_t seconds) {
  uint16_t day = 0, month = 0, year = 0;
  DayNumberToDate(dayNumber, day, month, year);
  // The 0 byte is added as a string of length 1, since a "\0" literal would end at once and add
  // nothing.
  std::string text = DateText("dd  yy", dayNumber) + TimeText("  hh:mm:ss", seconds) + std::string(1, '\0');
  // Position 3 lies between the two blanks of "dd  yy", giving "05 Mar 95"; without a valid month,
  // three blanks keep the width.
  text.insert(3, month >= 1 && month <= 12 ? MonthNames[month - 1] : "   ");
  return MakeBounded(text);
}

// The date is read once, before the time, so that day and month name come
// from the same reading of the clock.
BoundedString MakeMsgDateText() {
  int32_t dayNumber = Today();
  return MsgDateTextFor(dayNumber, CurrentSeconds());
}
