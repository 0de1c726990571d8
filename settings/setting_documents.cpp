/*
 * Writes the CameraSetup and CloudSetting documents for the camera by appending elements in a
 * fixed order to one string. Element copies each value as it stands, with no escaping, so the
 * input rules must keep markup characters out of the fields. A null record gives only the bare
 * frame: "<CloudSetting></CloudSetting>", or for the camera the ID and password alone.
 */
#include "settings/setting_documents.h"

#include <initializer_list>
#include <utility>

namespace solvikar {

namespace {

void Element(std::string& out, const char* name, const std::string& value) {
    out += '<';
    out += name;
    out += '>';
    out += value;
    out += "</";
    out += name;
    out += '>';
}

// The list holds pointers to the record's strings, so building it copies none of them.
void Elements(std::string& out, std::initializer_list<std::pair<const char*, const std::string*>> elements) {
    for (const auto& [name, value] : elements) Element(out, name, *value);
}

constexpr const char* kSevenTabs = "\t\t\t\t\t\t\t";

}  // namespace

std::string BuildCameraSetupDocument(const std::string& name, const std::string& password,
                                     const CameraSetting* setting, bool withTime) {
    std::string doc = "<CameraSetup><IDPassword>";
    Elements(doc, {{"ID", &name}, {"Password", &password}});
    doc += "</IDPassword>";
    if (setting != nullptr) {
        const CameraSetting& s = *setting;
        Elements(doc, {{"VIDEO_MODE", &s.VIDEO_MODE}, {"PHOTO_MODE", &s.PHOTO_MODE}});
        // The Time block goes between the modes and Sound only when asked for.
        if (withTime) {
            doc += "<Time>";
            Elements(doc, {{"Year", &s.Year}, {"Month", &s.Month}, {"Day", &s.Day}, {"Hour", &s.Hour},
                           {"Minute", &s.Minute}});
            doc += "</Time>";
        }
        Elements(doc, {{"Sound", &s.Sound}, {"TVSystem", &s.TVSystem}});
    }
    return doc + "</CameraSetup>";
}

std::string BuildCloudSettingDocument(const CloudSetting* cloud) {
    std::string doc = "<CloudSetting>";
    if (cloud != nullptr) {
        doc += "<Ustream>";
        if (!cloud->accounts.empty()) {
            const CloudAccount& a = cloud->accounts[0];
            Elements(doc, {{"NEW", &a.NEW}, {"EMAIL", &a.EMAIL}, {"STATUS", &a.STATUS},
                           {"USERNAME", &a.USERNAME}, {"PASSWORD", &a.PASSWORD}});
            // The tabs are written into the text between the element groups exactly as they are.
            doc += kSevenTabs;
            Elements(doc, {{"ACCESS_TOKEN", &a.ACCESS_TOKEN}, {"MAC_KEY", &a.MAC_KEY},
                           {"CREATED_AT", &a.CREATED_AT}, {"CHANNEL_ID", &a.CHANNEL_ID},
                           {"CHANNEL_NAME", &a.name}});
            doc += kSevenTabs;
            Element(doc, "ACTIVE", a.ACTIVE);
        }
        doc += "</Ustream><Youtube>";
        // With fewer than two accounts the Youtube element is written empty, as the Ustream one is
        // when there are no accounts.
        if (cloud->accounts.size() >= 2) {
            const CloudAccount& a = cloud->accounts[1];
            Elements(doc, {{"STATUS", &a.STATUS}, {"USERNAME", &a.USERNAME}, {"PASSWORD", &a.PASSWORD}});
        }
        doc += "</Youtube><APList>";
        // STATUS is an integer in the record and is written as decimal text.
        Element(doc, "STATUS", std::to_string(cloud->STATUS));
        // Only the first kMaxCloudApsSent entries go out, which is why MakeCloudApActive moves the
        // active one to the front; apCount itself is not written.
        for (size_t i = 0; i < cloud->aps.size() && i < kMaxCloudApsSent; ++i) {
            const CloudAP& ap = cloud->aps[i];
            doc += "<AP>";
            Elements(doc, {{"SSID", &ap.SSID}, {"PASSWORD", &ap.PASSWORD}, {"CIPHER", &ap.CIPHER},
                           {"CloudACTIVE", &ap.CloudACTIVE}});
            doc += "</AP>";
        }
        doc += "</APList>";
    }
    return doc + "</CloudSetting>";
}

}  // namespace solvikar
