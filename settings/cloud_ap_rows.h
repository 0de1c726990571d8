#pragma once
// The rows of the cloud access-point list: what the camera scanned, joined with the
// access points its cloud list holds, in the order the user chooses from.

#include <string>
#include <vector>

#include "camera/records.h"

namespace solvikar {

struct CloudApRow {
    std::string ssid;
    std::string password;
    std::string cipher;
    int rssi = 0;
    bool active = false;   // the one the camera is to use
    bool saved = false;    // in the camera's cloud list
    bool scanned = false;  // the camera sees it now
    bool other = false;    // the last row, "Other...": a network added by name
};

// The access point chosen on the page (when one was) first, else the first active row;
// then the saved rows in sight and then the rows only in sight, each strongest signal
// first (equal signals keep the scan's order); of rows with one name only the first
// stays. The saved access points out of sight follow in the cloud list's order, and the
// "Other..." row is last.
std::vector<CloudApRow> BuildCloudApRows(const ScanApList* scan, const CloudSetting* cloud,
                                         const std::string* chosenSsid);

}  // namespace solvikar
