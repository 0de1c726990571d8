// Real peers accept the simulator: curl fetches stills and files, ffprobe decodes them,
// and a standard XML library (Debian's python3 xml.etree) reads the documents.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>

#include "tests/sim/sim_test_fixture.h"

namespace solvikar::simtest {
namespace {

constexpr const char* kPython = "/usr/bin/python3";

// Asks the shell whether the tool is on PATH; exit status 0 means found.
bool Have(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

// Runs a command and returns its stdout with trailing CR/LF stripped. A failed popen gives "".
std::string Shell(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    std::array<char, 4096> buffer{};
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
    pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

class SimRealPeersTest : public SimFixture {
protected:
    void SetUp() override {
        // Skips rather than fails when the host lacks the tools.
        if (!Have("curl") || !Have("ffprobe")) GTEST_SKIP() << "curl and ffprobe are needed";
        StartSim(24);
        // Camera A is the open one, so the empty password logs in.
        key_ = Login(A());
        base_ = "http://" + A().HttpAddress();
    }
    std::string Fetch(const std::string& path, const std::string& file, const std::string& cookie = "") {
        std::string header = cookie.empty() ? "" : " -H 'Cookie: " + cookie + "'";
        // The -w format prints the status code and the downloaded byte count, e.g. "200 51234".
        // Comparing that with the list's Size checks the file arrived whole. The cookie is passed
        // as given, with no "Session=" prefix.
        return Shell("curl -s -o '" + file + "' -w '%{http_code} %{size_download}'" + header + " '" + base_ + path + "'");
    }
    std::string Probe(const std::string& file, const std::string& entries) {
        // With csv=p=0, ffprobe prints only the values, e.g. "mjpeg,432,240".
        return Shell("ffprobe -v error -select_streams v:0 -show_entries stream=" + entries + " -of csv=p=0 '" + file + "'");
    }
    std::string File(const std::string& name) { return (folder_ / name).string(); }

    std::string key_;
    std::string base_;
};

TEST_F(SimRealPeersTest, CurlFetchesStillsThatDecodeTo432x240) {
    EXPECT_EQ(Fetch("/mjpeg/amba.jpg", File("still.jpg")).substr(0, 3), "200");
    EXPECT_EQ(Probe(File("still.jpg"), "codec_name,width,height"), "mjpeg,432,240");
    // The still must keep the same size after the image is turned.
    Action(A(), key_, "INVERTER_ON");
    Fetch("/mjpeg/amba.jpg", File("turned.jpg"));
    EXPECT_EQ(Probe(File("turned.jpg"), "width,height"), "432,240");
}

TEST_F(SimRealPeersTest, CurlDownloadsFilesWholeWithTheBareKey) {
    std::string videos = Get(A(), "/CGI/VideoList?start=1&end=6", key_).body;
    std::string photos = Get(A(), "/CGI/PhotoList?start=1&end=6", key_).body;
    // The key alone, without "Session=", must be accepted as the cookie for downloads.
    EXPECT_EQ(Fetch(Element(videos, "URI"), File("v.mp4"), key_), "200 " + Element(videos, "Size"));
    std::string video = Probe(File("v.mp4"), "width,height");
    EXPECT_EQ(video, "432,240");
    EXPECT_FALSE(Shell("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + File("v.mp4") + "'").empty());
    EXPECT_EQ(Fetch(Element(photos, "URI"), File("p.jpg"), key_), "200 " + Element(photos, "Size"));
    EXPECT_EQ(Probe(File("p.jpg"), "width,height"), "1280,720");
    // The thumbnail is fetched with no cookie at all.
    EXPECT_EQ(Fetch(Element(photos, "Thumbnail"), File("t.jpg")).substr(0, 3), "200");
    EXPECT_EQ(Probe(File("t.jpg"), "width,height"), "160,90");
    EXPECT_EQ(Fetch(Element(photos, "URI"), File("refused.jpg"), "WRONGKEY").substr(0, 3), "403");
    EXPECT_EQ(Fetch(Element(photos, "URI"), File("browser.jpg")), "200 " + Element(photos, "Size"));
}

TEST_F(SimRealPeersTest, StandardXmlLibraryReadsTheDocuments) {
    if (access(kPython, X_OK) != 0) GTEST_SKIP() << "Debian's python3 is needed";
    struct Doc {
        const char* file;
        const char* path;
    };
    const Doc docs[] = {
        {"status.xml", "/CGI/CameraStatus"},
        {"short.xml", "/CGI/CameraStatus?RSSI&FormatStatus&Recording&VideoResolution"},
        {"setting.xml", "/CGI/CameraSetting?TIME&SOUND&VIDEO_MODE&PHOTO_MODE"},
        {"totals.xml", "/CGI/TotalFileNumber"},
        {"scan.xml", "/CGI/ScanAP"},
        {"photos.xml", "/CGI/PhotoList?start=1&end=6"},
        {"videos.xml", "/CGI/VideoList?start=1&end=6"},
        {"gocloud.xml", "/CGI/GoCloudStatus"},
    };
    for (const auto& d : docs) {
        // Each document is saved to its own file so one Python run can check all of them.
        std::ofstream(File(d.file), std::ios::binary) << Get(A(), d.path, key_).body;
    }
    const std::string script = R"PY(
import re, sys, xml.etree.ElementTree as ET
d = sys.argv[1]
def load(name, lists=False):
    text = open(d + '/' + name).read()
    if lists:
        # The camera names its list items by number, which XML names cannot be; read
        # each numbered element as an item carrying its number.
        text = re.sub(r'<(\d+)>', r'<item n="\1">', text)
        text = re.sub(r'</\d+>', '</item>', text)
    return ET.fromstring(text)
s = load('status.xml')
print('status', s.tag, len(list(s)), s.findtext('Recording'), s.findtext('DigitalZoom'))
print('short', ','.join(e.tag for e in load('short.xml')))
t = load('setting.xml')
print('setting', t.find('Time').findtext('Year') is not None, t.findtext('Sound'), t.findtext('VIDEO_MODE'))
print('totals', load('totals.xml').findtext('TotalPhoto'))
print('scan', ','.join(ap.findtext('SSID') for ap in load('scan.xml').findall('AP')))
p = load('photos.xml', True)
print('photos', p.findtext('TotalPhoto'), ','.join(i.get('n') for i in p.findall('item')),
      ','.join(c.tag for c in p.find('item')))
v = load('videos.xml', True)
print('videos', ','.join(c.tag for c in v.find('item')))
print('gocloud', load('gocloud.xml').text)
)PY";
    // The script's output lines are compared as one string, so any Python error text (stderr is
    // redirected) also makes the test fail.
    std::ofstream(File("check.py")) << script;
    std::string out = Shell(std::string(kPython) + " '" + File("check.py") + "' '" + folder_.string() + "' 2>&1");
    // The status document must have 23 child elements. The short query lists its elements in the
    // camera's fixed order, not the order asked for.
    EXPECT_EQ(out,
              "status CameraStatus 23 0 1.0\n"
              "short RSSI,Recording,FormatStatus,VideoResolution\n"
              "setting True ON VIDEO\n"
              "totals 3\n"
              "scan QRN-TB12,Office WiFi\n"
              "photos 3 1,2,3 Name,Size,Resolution,Thumbnail,URI,Time\n"
              "videos Name,Length,Size,Resolution,Thumbnail,URI,Time\n"
              "gocloud 0");
}

}  // namespace
}  // namespace solvikar::simtest
