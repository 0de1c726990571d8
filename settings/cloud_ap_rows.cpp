/*
 * Builds the access-point list in stages. Scanned entries and saved cloud entries are joined into
 * candidates, which are then ordered by the active flag, by whether they are saved and by signal.
 * Repeated names are dropped and the Other row is appended. The scan and the cloud record are only
 * read; either may be null, and with both null only the Other row is returned.
 */
#include "settings/cloud_ap_rows.h"

#include <algorithm>
#include <set>

#include "platform/log.h"
#include "settings/cloud_edits.h"

namespace solvikar {

std::vector<CloudApRow> BuildCloudApRows(const ScanApList* scan, const CloudSetting* cloud,
                                         const std::string* chosenSsid) {
    auto markSaved = [&](CloudApRow& row, const CloudAP& ap) {
        row.saved = true;
        row.password = ap.PASSWORD;
        row.cipher = ap.CIPHER;
        // Only rows matched to a cloud entry reach this, so only they can be active; a passed
        // chosen name overrides the camera's CloudACTIVE flag.
        row.active = chosenSsid != nullptr ? row.ssid == *chosenSsid : ap.CloudACTIVE == "1";
    };

    // Every candidate: the scanned ones in scan order, then the saved ones out of sight.
    std::vector<CloudApRow> candidates;
    // Names already taken from the scan, so a saved access point in sight is not added a second
    // time as out of sight.
    std::set<std::string> seen;
    if (scan != nullptr) {
        for (const ScanApEntry& e : scan->entries) {
            if (e.scanning || e.SSID.empty()) continue;  // a placeholder or a hidden network
            CloudApRow row;
            row.ssid = e.SSID;
            row.cipher = e.CIPHER;
            row.rssi = e.RSSI;
            row.scanned = true;
            if (cloud != nullptr) {
                if (const CloudAP* ap = FindCloudAp(*cloud, e.SSID)) markSaved(row, *ap);
            }
            seen.insert(e.SSID);
            candidates.push_back(std::move(row));
        }
    }
    if (cloud != nullptr) {
        for (const CloudAP& ap : cloud->aps) {
            if (ap.SSID.empty() || seen.count(ap.SSID) != 0) continue;
            CloudApRow row;
            row.ssid = ap.SSID;
            markSaved(row, ap);
            candidates.push_back(std::move(row));
        }
    }

    std::vector<CloudApRow> ordered;
    std::vector<bool> taken(candidates.size(), false);
    auto take = [&](size_t i) {
        taken[i] = true;
        ordered.push_back(candidates[i]);
    };
    // The chosen one, else the camera's active one.
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (candidates[i].active) {
            take(i);
            break;
        }
    }
    // Saved and in sight, then only in sight: strongest first, equal signals in scan order.
    for (bool saved : {true, false}) {
        std::vector<size_t> group;
        for (size_t i = 0; i < candidates.size(); ++i)
            if (!taken[i] && candidates[i].scanned && candidates[i].saved == saved) group.push_back(i);
        // stable_sort keeps scan order among equal RSSI values; higher is stronger, so -40 comes
        // before -70.
        std::stable_sort(group.begin(), group.end(),
                         [&](size_t a, size_t b) { return candidates[a].rssi > candidates[b].rssi; });
        for (size_t i : group) take(i);
    }
    // What is left is only the saved access points out of sight, still in cloud-list order because
    // they were appended after the scanned ones.
    for (size_t i = 0; i < candidates.size(); ++i)
        if (!taken[i]) take(i);

    std::vector<CloudApRow> rows;
    for (CloudApRow& row : ordered) {
        // A name listed twice by the scan or the cloud list keeps only its first row in this
        // order, so of two scanned "Home" entries at -40 and -70 the -40 one stays.
        auto first = std::find_if(rows.begin(), rows.end(), [&](const CloudApRow& r) { return r.ssid == row.ssid; });
        if (first != rows.end()) {
            log("%s : %s", first->ssid.c_str(), row.ssid.c_str());
            continue;
        }
        rows.push_back(std::move(row));
    }
    CloudApRow other;
    other.other = true;
    rows.push_back(other);
    return rows;
}

}  // namespace solvikar
