// The date and time text of a stored message, made by a small facility
// that counts days from 1 January 1600 and writes numbers into pictures.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shared/bounded_string.h"

inline constexpr std::size_t MsgDateTextLength = 20;
inline constexpr char DateSeparator = '/';
inline constexpr char TimeSeparator = ':';

// Day 0 is 1 January 1600 (Gregorian); -1 stands for no valid date.
int32_t DateToDayNumber(uint16_t day, uint16_t month, uint16_t year);
void DayNumberToDate(int32_t dayNumber, uint16_t& day, uint16_t& month, uint16_t& year);
int32_t Today();
int32_t CurrentSeconds();

// Writes number into the first field of letter in picture (the field rule).
std::string FillPictureField(std::string picture, char letter, int32_t number);
std::string DateText(std::string_view picture, int32_t dayNumber);
std::string TimeText(std::string_view picture, int32_t seconds);

// dd Mon yy, two blanks, hh:mm:ss and a NUL: 20 characters.
BoundedString MsgDateTextFor(int32_t dayNumber, int32_t seconds);
BoundedString MakeMsgDateText();
