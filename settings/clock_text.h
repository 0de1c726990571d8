#pragma once
// How the Setup page shows a date and a time of day. One rule for every time it shows
// (the camera's, a picked one, the PC's): hours 0-11 as they are with "AM", 12 with "PM",
// 13-23 less twelve with "PM". Display only: the camera gets 0-23.

#include <string>
#include <string_view>

namespace solvikar {

// "%02d:%02d AM|PM" for an hour of 0-23 and a minute.
std::string FormatClock(int hour, int minute);
// The same for the camera's texts (read as decimal numbers, junk as 0).
std::string FormatClockTexts(std::string_view hour, std::string_view minute);
// Year + " / " + Month + " / " + Day, the texts as they stand.
std::string FormatDateTexts(std::string_view year, std::string_view month, std::string_view day);

}  // namespace solvikar
