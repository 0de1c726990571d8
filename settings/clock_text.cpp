/*
 * Turns a 0-23 hour and a minute, or the camera's decimal texts for them, into the twelve-hour
 * text the Setup page shows, and joins date texts unchanged.
 */
#include "settings/clock_text.h"

#include <cstdio>

#include "camera/orvane_xml_parser.h"

namespace solvikar {

std::string FormatClock(int hour, int minute) {
    const bool pm = hour >= 12;
    // Hour 0 stays 00 AM, 12 stays 12 PM, and 15 becomes 03 PM.
    const int shown = hour > 12 ? hour - 12 : hour;
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d %s", shown, minute, pm ? "PM" : "AM");
    return text;
}

std::string FormatClockTexts(std::string_view hour, std::string_view minute) {
    return FormatClock(ReadDecimal(hour), ReadDecimal(minute));
}

std::string FormatDateTexts(std::string_view year, std::string_view month, std::string_view day) {
    std::string text(year);
    text += " / ";
    text += month;
    text += " / ";
    text += day;
    return text;
}

}  // namespace solvikar
