/*
 * Checks OrvaneXMLParser on camera documents. Each listed document must give the expected record
 * text and agree with LiteralRead. Separate tests cover empty input, typed reads, answer files on
 * disk, size limits and randomly generated documents. Records are compared through RecordText,
 * whose second argument true also prints empty fields. Short tests at the end cover
 * ParseIdentityLine and ReadDecimal.
 */
#include "camera/orvane_xml_parser.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/log.h"
#include "tests/camera_xml/literal_reader.h"
#include "tests/camera_xml/record_text.h"

namespace solvikar {
namespace {

using testing::LiteralRead;
using testing::RecordText;

// One parameterised case: a label for output, the docType that selects the reader, and the raw
// document text.
struct DocCase {
    const char* what;
    int docType;
    std::string document;
    std::string expected;  // RecordText of the result
};

// Lets GoogleTest show a failing case by its label instead of dumping the struct.
void PrintTo(const DocCase& c, std::ostream* os) { *os << c.what; }

class Documents : public ::testing::TestWithParam<DocCase> {};

// An expected string of none marks a document that gives no record, as the cases for docTypes
// without a reader show.
TEST_P(Documents, YieldTheRecord) {
    const DocCase& c = GetParam();
    auto record = OrvaneXMLParser::ParseText(c.document, c.docType);
    EXPECT_EQ(RecordText(record.get()), c.expected);
    // The walk as written out word for word must agree, empty fields included.
    EXPECT_EQ(RecordText(record.get(), true), RecordText(LiteralRead(c.document, c.docType).get(), true));
}

// Ends its lines with CRLF, so every case using it also checks that line breaks are dropped before
// reading.
const std::string kStatusTwoLines =
    "<CameraStatus><RSSI>80</RSSI>\r\n<Recording>1</Recording></CameraStatus>\r\n";

// These cases trace the tag walk. An attribute makes the whole bracket text the tag name, so the
// root completes with no fields. The empty tag <> ends the walk before the root's end tag, leaving
// nothing. The outer SD value runs to the first </SD>, and the inner SD, visited later, wins.
INSTANTIATE_TEST_SUITE_P(
    StatusAndSetting, Documents,
    ::testing::Values(
        DocCase{"status over two lines", 4, kStatusTwoLines, "RSSI=80|Recording=1"},
        DocCase{"status without its root end tag", 4,
                "<CameraStatus><RSSI>80</RSSI>\n<Recording>1</Recording>", "none"},
        DocCase{"error answer as status", 4, "<ErrorCode>1</ErrorCode>", "ErrorCode=1"},
        DocCase{"empty-element tag stores nothing", 4, "<CameraStatus><RSSI/></CameraStatus>", ""},
        DocCase{"tag with an attribute matches no element", 4,
                "<CameraStatus><RSSI unit=\"dB\">80</RSSI></CameraStatus>", ""},
        DocCase{"entity reference kept raw", 4,
                "<CameraStatus><Battery>a&amp;b</Battery></CameraStatus>", "Battery=a&amp;b"},
        DocCase{"value keeps nested markup", 4,
                "<CameraStatus><Space><b>7</b></Space></CameraStatus>", "Space=<b>7</b>"},
        DocCase{"element before the root is ignored, the last repeat wins", 4,
                "<LED>9</LED><CameraStatus><LED>0</LED><LED>1</LED></CameraStatus>", "LED=1"},
        DocCase{"value ends at the first end tag of its name", 4,
                "<CameraStatus><SD>a<SD>b</SD>c</SD></CameraStatus>", "SD=b"},
        DocCase{"a tag with an empty name ends the walk", 4,
                "<CameraStatus><RSSI>1</RSSI><></CameraStatus>", "none"},
        DocCase{"setting with Time grouping", 3,
                "<CameraSetting><Time><Year>2012</Year><Month>5</Month></Time>"
                "<Sound>ON</Sound></CameraSetting>",
                "Year=2012|Month=5|Sound=ON"},
        DocCase{"docType 1 has no reader", 1, kStatusTwoLines, "none"},
        DocCase{"docType 2 has no reader", 2, kStatusTwoLines, "none"},
        DocCase{"docType 15 has no reader", 15, kStatusTwoLines, "none"},
        DocCase{"negative docType has no reader", -1, kStatusTwoLines, "none"}));

// A total larger than the item count is kept as given. Items named 0 or Item are skipped because
// ReadDecimal gives them 0. TotalVideo 0 with no items yields nothing, since no Time end tag
// completes the list. Only the first five commas of Time are rewritten, so 1,2,3,4,5,6,7 becomes
// 1/2/3 4:5:6,7.
INSTANTIATE_TEST_SUITE_P(
    TotalsAndLists, Documents,
    ::testing::Values(
        DocCase{"totals", 7,
                "<TotalVideo>12</TotalVideo><TotalPhoto>3</TotalPhoto><FileChanged>1</FileChanged>",
                "TotalVideo=12|TotalPhoto=3|FileChanged=1"},
        DocCase{"totals, FileChanged 0", 7,
                "<TotalVideo>12</TotalVideo><TotalPhoto>3</TotalPhoto><FileChanged>0</FileChanged>",
                "TotalVideo=12|TotalPhoto=3|FileChanged=0"},
        DocCase{"totals, FileChanged true is no flag", 7,
                "<TotalVideo>1</TotalVideo><FileChanged>true</FileChanged>",
                "TotalVideo=1|TotalPhoto=0|FileChanged=0"},
        DocCase{"totals without the FileChanged end tag", 7,
                "<TotalVideo>12</TotalVideo><TotalPhoto>3</TotalPhoto><FileChanged/>", "none"},
        DocCase{"video list of two items in document order", 9,
                "<VideoList><TotalVideo>2</TotalVideo>"
                "<1><Name>a.mp4</Name><Length>10</Length><Time>2012,05,01,12,30,45</Time></1>"
                "<2><Name>b.mp4</Name><Size>7</Size><Time>2012,05,01,12,31,00</Time></2></VideoList>",
                "total=2|{Name=a.mp4|Length=10|Time=2012/05/01 12:30:45}"
                "|{Name=b.mp4|Size=7|Time=2012/05/01 12:31:00}"},
        DocCase{"total says 5, two items", 9,
                "<TotalVideo>5</TotalVideo><1><Name>a</Name><Time>t</Time></1>"
                "<2><Name>b</Name><Time>u</Time></2>",
                "total=5|{Name=a|Time=t}|{Name=b|Time=u}"},
        DocCase{"items named 0 or a word are no items", 9,
                "<TotalVideo>2</TotalVideo><0><Name>a</Name><Time>t</Time></0>"
                "<Item><Name>b</Name><Time>u</Time></Item>",
                "total=2"},
        DocCase{"TotalVideo 0 and no items", 9, "<VideoList><TotalVideo>0</TotalVideo></VideoList>", "none"},
        DocCase{"photo list items have no length", 11,
                "<TotalPhoto>1</TotalPhoto><1><Name>p.jpg</Name><Length>9</Length>"
                "<Resolution>12M</Resolution><Thumbnail>/t/p</Thumbnail><URI>/f/p</URI>"
                "<Time>2013,01,02,03,04,05</Time></1>",
                "total=1|{Name=p.jpg|Resolution=12M|Thumbnail=/t/p|URI=/f/p|Time=2013/01/02 03:04:05}"},
        DocCase{"video item alone", 8, "<Name>a</Name><Length>3</Length><Time>2013,01,02,03,04,05</Time>",
                "Name=a|Length=3|Time=2013/01/02 03:04:05"},
        DocCase{"Time with fewer commas", 10, "<Name>a</Name><Time>2013,01,02</Time>",
                "Name=a|Time=2013/01/02"},
        DocCase{"Time with more commas", 10, "<Name>a</Name><Time>1,2,3,4,5,6,7</Time>",
                "Name=a|Time=1/2/3 4:5:6,7"}));

// A STATUS start tag creates an account and the PASSWORD end tag completes it, so this body makes
// one complete account.
const std::string kAccountBody = "<STATUS>1</STATUS><USERNAME>u</USERNAME><PASSWORD>p</PASSWORD>";

// Two services are padded with one empty account to three, and four are kept as four. In the
// APList case, the first service's STATUS of 7 stays in its account, while the STATUS of 2 after
// APList becomes the setting's own. An access point whose value lacks a MODE end tag is never
// completed.
INSTANTIATE_TEST_SUITE_P(
    ScanAndCloud, Documents,
    ::testing::Values(
        DocCase{"camera still scanning", 12, "Scanning", "{RSSI=0|scanning=1}"},
        DocCase{"camera still scanning, with a line break", 12, "Scanning\r\n", "{RSSI=0|scanning=1}"},
        DocCase{"three access points", 12,
                "<ScanAP><AP><SSID>a</SSID><RSSI>-40</RSSI><CIPHER>WPA2</CIPHER><MODE>11n</MODE></AP>"
                "<AP><SSID>b</SSID><MODE>11g</MODE></AP><AP><SSID>c</SSID><MODE>11b</MODE></AP></ScanAP>",
                "{SSID=a|RSSI=-40|CIPHER=WPA2|MODE=11n}|{SSID=b|RSSI=0|MODE=11g}|{SSID=c|RSSI=0|MODE=11b}"},
        DocCase{"access point without MODE is left out", 12,
                "<ScanAP><AP><SSID>a</SSID></AP><AP><SSID>b</SSID><MODE>m</MODE></AP></ScanAP>",
                "{SSID=b|RSSI=0|MODE=m}"},
        DocCase{"two services padded to three accounts", 6,
                "<CloudSetting><Youtube>" + kAccountBody + "</Youtube><Ustream><NEW>1</NEW>"
                "<ACTIVE>1</ACTIVE></Ustream></CloudSetting>",
                "accountCount=3|apCount=0|STATUS=0|{USERNAME=u|PASSWORD=p|STATUS=1}"
                "|{ACTIVE=1|NEW=1}|{}"},
        DocCase{"four services give four accounts", 6,
                "<CloudSetting><Youtube>" + kAccountBody + "</Youtube><Ustream>" + kAccountBody +
                    "</Ustream><Sensr>" + kAccountBody + "</Sensr><Yoics>" + kAccountBody +
                    "</Yoics></CloudSetting>",
                "accountCount=4|apCount=0|STATUS=0|{USERNAME=u|PASSWORD=p|STATUS=1}"
                "|{USERNAME=u|PASSWORD=p|STATUS=1}|{USERNAME=u|PASSWORD=p|STATUS=1}"
                "|{USERNAME=u|PASSWORD=p|STATUS=1}"},
        DocCase{"access-point list with its STATUS", 6,
                "<CloudSetting><Youtube><STATUS>7</STATUS><ACTIVE>0</ACTIVE></Youtube>"
                "<APList><STATUS>2</STATUS><AP><SSID>home</SSID><PASSWORD>pw</PASSWORD>"
                "<CIPHER>WPA2</CIPHER><CloudACTIVE>1</CloudACTIVE></AP>"
                "<AP><SSID>cafe</SSID><CloudACTIVE>0</CloudACTIVE></AP></APList></CloudSetting>",
                "accountCount=3|apCount=2|STATUS=2|{ACTIVE=0|STATUS=7}|{}|{}"
                "|{AP SSID=home|PASSWORD=pw|CIPHER=WPA2|CloudACTIVE=1}|{AP SSID=cafe|CloudACTIVE=0}"},
        DocCase{"cloud setting without its end tag", 6,
                "<CloudSetting><Youtube>" + kAccountBody + "</Youtube>", "none"},
        DocCase{"account: CAMERA_NAME after CHANNEL_NAME wins", 5,
                "<NEW>0</NEW><CHANNEL_NAME>ch</CHANNEL_NAME><CAMERA_NAME>cam</CAMERA_NAME><ACTIVE>1</ACTIVE>",
                "name=cam|ACTIVE=1|NEW=0"},
        DocCase{"account: CHANNEL_NAME after CAMERA_NAME wins", 5,
                "<NEW>0</NEW><CAMERA_NAME>cam</CAMERA_NAME><CHANNEL_NAME>ch</CHANNEL_NAME><ACTIVE>1</ACTIVE>",
                "name=ch|ACTIVE=1|NEW=0"},
        DocCase{"cloud access point alone", 0,
                "<SSID>s</SSID><PASSWORD>p</PASSWORD><CIPHER>c</CIPHER><CloudACTIVE>1</CloudACTIVE>",
                "SSID=s|PASSWORD=p|CIPHER=c|CloudACTIVE=1"},
        DocCase{"go-cloud status", 13, "<GoCloudStatus>2</GoCloudStatus>", "value=2"},
        DocCase{"go-cloud status unclosed", 13, "<GoCloudStatus>2", "none"},
        DocCase{"AP-to-station status", 14, "<APtoStationStatus>3</APtoStationStatus>",
                "status=3|error=0"},
        DocCase{"AP-to-station error answer", 14, "<ErrorCode>-2</ErrorCode>", "status=-2|error=-2"}));

// Both an empty string and one made only of line breaks, which joins to nothing, give no record
// for every docType from 0 to 15.
TEST(EmptyDocuments, YieldNothingForEveryDocType) {
    for (int docType = 0; docType <= 15; ++docType) {
        EXPECT_EQ(OrvaneXMLParser::ParseText("", docType), nullptr) << docType;
        EXPECT_EQ(OrvaneXMLParser::ParseText("\r\n\r\n", docType), nullptr) << docType;
    }
}

// ParseAs returns the record typed as requested, and null when the document's record is of another
// type.
TEST(ParseAs, GivesTheTypedRecordOrNothing) {
    auto status = OrvaneXMLParser::ParseAs<CameraStatus>(kStatusTwoLines, kDocCameraStatus);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->RSSI, "80");
    EXPECT_EQ(OrvaneXMLParser::ParseAs<CameraSetting>(kStatusTwoLines, kDocCameraStatus), nullptr);
}

// Answer files as the transport leaves them.
class AnswerFiles : public ::testing::Test {
protected:
    // mkdtemp writes the created folder's name into the array, so it has to be a writable array. A
    // failed ASSERT in SetUp ends the test before its body runs.
    void SetUp() override {
        char tmpl[] = "/tmp/solvikar-xml-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    // Removes the folder together with every file the test wrote into it.
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Write(const std::string& name, const std::string& content) {
        std::string path = dir_ + "/" + name;
        // Binary mode keeps CRLF as written. The temporary stream is closed at the end of this
        // statement, so the file is complete before its path is returned.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    std::string dir_;
};

// The list puts a line break inside the Time value. After joining, all five commas are rewritten
// as if the value were on one line.
TEST_F(AnswerFiles, AreReadWithLineBreaksDropped) {
    auto status = OrvaneXMLParser(Write("status.xml", kStatusTwoLines), kDocCameraStatus).Parse();
    EXPECT_EQ(RecordText(status.get()), "RSSI=80|Recording=1");

    std::string list = "<TotalVideo>1</TotalVideo>\r\n<1>\n<Name>a.mp4</Name>\n<Time>2012,05,01,\r\n12,30,45</Time>\n</1>\r\n";
    auto videos = OrvaneXMLParser(Write("list.xml", list), kDocVideoList).Parse();
    EXPECT_EQ(RecordText(videos.get()), "total=1|{Name=a.mp4|Time=2012/05/01 12:30:45}");

    auto scan = OrvaneXMLParser(Write("scan.xml", "Scanning\n"), kDocScanAP).Parse();
    EXPECT_EQ(RecordText(scan.get()), "{RSSI=0|scanning=1}");
}

// A missing path and a path naming a folder both read as an empty document, and so give no record.
TEST_F(AnswerFiles, MissingFileReadsAsEmptyDocument) {
    EXPECT_EQ(OrvaneXMLParser(dir_ + "/absent.xml", kDocCameraStatus).Parse(), nullptr);
    EXPECT_EQ(OrvaneXMLParser(dir_, kDocCameraStatus).Parse(), nullptr) << "a folder";
}

// 8u << 20 appends 8,388,608 spaces. The document must be refused with exactly one log line
// containing refused, which the tap's callback collects.
TEST(Limits, OversizedDocumentIsRefusedWithALogLine) {
    std::vector<std::string> lines;
    LogTap tap([&](std::string_view l) { lines.emplace_back(l); });
    std::string big = kStatusTwoLines + std::string(8u << 20, ' ');
    EXPECT_EQ(OrvaneXMLParser::ParseText(big, kDocCameraStatus), nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("refused"), std::string::npos) << lines[0];
}

TEST(Limits, RecordThatWouldOutgrowItsBoundIsRefused) {
    // Every one of 2000 nested items holds the same 20 kB name: 40 MB of record from 26 kB.
    std::string doc = "<TotalVideo>1</TotalVideo>";
    // The 2000 start tags share the single </1> end tag. So every item's value reaches it and
    // carries both the Name and the Time end tag that completes the item.
    for (int i = 0; i < 2000; ++i) doc += "<1>";
    doc += "<Name>" + std::string(20000, 'x') + "</Name></Time></1>";
    std::vector<std::string> lines;
    LogTap tap([&](std::string_view l) { lines.emplace_back(l); });
    EXPECT_EQ(OrvaneXMLParser::ParseText(doc, kDocVideoList), nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("refused"), std::string::npos) << lines[0];

    // The same nesting with a short name is read in full.
    doc = "<TotalVideo>1</TotalVideo>";
    for (int i = 0; i < 2000; ++i) doc += "<1>";
    // With a one-character name the record stays small, so all 2000 nested items are read.
    doc += "<Name>x</Name></Time></1>";
    auto list = OrvaneXMLParser::ParseAs<FileList>(doc, kDocVideoList);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->entries.size(), 2000u);
}

// Documents built from the elements of each kind, nested and broken at random: the
// indexed reader must agree with the word-for-word walk on every one.
class RandomDocument {
public:
    // The seed fixes the whole document, so a failing case can be reproduced from its docType and
    // seed alone.
    RandomDocument(int docType, uint32_t seed) : rng_(seed), names_(NamesFor(docType)) {}

    // Clears the previous output so that one generator can make several documents.
    std::string Make() {
        out_.clear();
        Elements(0);
        return out_;
    }

private:
    // Lists each docType's element names. The lists for 9 and 11 add numeric, word, space-led and
    // long names, so some tags count as items and others don't. The default list serves the
    // docTypes without a reader.
    static std::vector<std::string> NamesFor(int docType) {
        switch (docType) {
            case 0: return {"SSID", "PASSWORD", "CIPHER", "CloudACTIVE"};
            case 3: return {"CameraSetting", "Time", "Year", "Month", "Sound"};
            case 4: return {"CameraStatus", "ErrorCode", "RSSI", "Recording", "LED"};
            case 5: return {"NEW", "STATUS", "USERNAME", "PASSWORD", "ACTIVE", "CHANNEL_NAME", "CAMERA_NAME"};
            case 6:
                return {"CloudSetting", "Youtube", "Ustream", "Sensr", "Yoics", "APList", "AP", "STATUS",
                        "SSID", "CloudACTIVE", "NEW", "ACTIVE", "PASSWORD"};
            case 7: return {"TotalVideo", "TotalPhoto", "FileChanged"};
            case 8:
            case 10: return {"Name", "Length", "Size", "Time", "URI"};
            case 9:
            case 11:
                return {"TotalVideo", "TotalPhoto", "Name", "Length", "Time", "1", "2", "0", "Item", " 3",
                        "4 longer than any element name"};
            case 12: return {"ScanAP", "AP", "SSID", "RSSI", "CIPHER", "MODE"};
            case 13: return {"GoCloudStatus"};
            case 14: return {"APtoStationStatus", "ErrorCode"};
            default: return {"CameraStatus", "RSSI", "TotalVideo", "Name", "Time"};
        }
    }

    // Returns a value from 0 to n - 1; n must be above zero.
    int Pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
    const std::string& Name() { return names_[Pick(static_cast<int>(names_.size()))]; }

    // Writes 1 to 6 pieces at the top level and 1 to 4 below it. Out of ten picks, one writes
    // text, one noise, one a stray end tag and one an empty-element tag. The other six write an
    // element whose contents nest deeper two times in three while depth is below 4, and whose end
    // tag is left off one time in eight.
    void Elements(int depth) {
        int count = Pick(depth == 0 ? 6 : 4) + 1;
        for (int i = 0; i < count; ++i) {
            // The texts include a Time value with commas, an entity reference, a space-led number
            // and an empty string. The noise includes lone brackets, line breaks, the empty tags
            // <> and </>, an attribute tag and the bare word Scanning.
            static const char* kTexts[] = {"1", "0", "-2", "80", "2013,01,02,03,04,05", "a&amp;b", " 7", ""};
            static const char* kNoise[] = {"<", ">", "/", "\n", "\r\n", "<>", "</>", "<x y='1'>", "Scanning"};
            switch (Pick(10)) {
                case 0: out_ += kTexts[Pick(8)]; break;
                case 1: out_ += kNoise[Pick(9)]; break;
                case 2: out_ += "</" + Name() + ">"; break;
                case 3: out_ += "<" + Name() + "/>"; break;
                default: {
                    std::string name = Name();
                    out_ += "<" + name + ">";
                    if (depth < 4 && Pick(3) != 0) Elements(depth + 1);
                    else out_ += kTexts[Pick(8)];
                    if (Pick(8) != 0) out_ += "</" + name + ">";
                }
            }
        }
    }

    std::mt19937 rng_;
    std::vector<std::string> names_;
    std::string out_;
};

// seed * 16 + docType gives every pair its own seed because docType stays below 16; docType 3 with
// seed 2 uses 35. The ASSERT stops at the first disagreement and prints the document.
TEST(RandomDocuments, AgreeWithTheWordForWordWalk) {
    for (int docType = 0; docType <= 15; ++docType) {
        int records = 0;
        for (uint32_t seed = 1; seed <= 3000; ++seed) {
            std::string doc = RandomDocument(docType, seed * 16 + docType).Make();
            auto fast = OrvaneXMLParser::ParseText(doc, docType);
            auto literal = LiteralRead(doc, docType);
            ASSERT_EQ(RecordText(fast.get(), true), RecordText(literal.get(), true))
                << "docType " << docType << ", document: " << doc;
            records += fast != nullptr;
        }
        // Types with a reader must complete more than 100 of their 3000 documents, so the
        // comparison covers real records and not only nulls.
        if (docType != 1 && docType != 2 && docType != 15) {
            EXPECT_GT(records, 100) << "the generator should complete documents of type " << docType;
        }
    }
}

// One identity answer, with the expected mac and name joined by |, or none.
struct IdentityCase {
    const char* what;
    std::string answer;
    std::string expected;  // "mac|name", or "none"
};

// The first line's first twelve characters are the mac and the rest is the name. 15 characters
// give nothing and 16 split, later lines are ignored, and a CRLF is dropped. The given ip is
// passed through, while cameraId and password stay empty.
TEST(IdentityLine, SplitsAfterTheTwelfthCharacter) {
    const IdentityCase cases[] = {
        {"16 characters", "0011223344AAcam1", "0011223344AA|cam1"},
        {"15 characters", "0011223344AAcam", "none"},
        {"only the first line counts", "0011223344AAcam\nlong second line here", "none"},
        {"line break dropped", "0011223344AAmy camera\r\nrest", "0011223344AA|my camera"},
        {"empty answer", "", "none"},
    };
    for (const IdentityCase& c : cases) {
        auto id = ParseIdentityLine(c.answer, "127.0.0.9");
        std::string got = id ? id->mac + "|" + id->name : "none";
        EXPECT_EQ(got, c.expected) << c.what;
        if (id) {
            EXPECT_EQ(id->ip, "127.0.0.9");
            EXPECT_TRUE(id->cameraId.empty() && id->password.empty()) << c.what;
        }
    }
}

// ReadDecimal skips leading whitespace and takes an optional sign right before the digits. It
// stops at the first non-digit, gives 0 when no digit follows, and clamps to the int32_t range.
TEST(ReadDecimal, ReadsTheCamerasNumbers) {
    const std::pair<const char*, int32_t> cases[] = {
        {"42", 42},
        {"  -7", -7},
        {"\t+3x", 3},
        {"", 0},
        {"abc", 0},
        {"- 5", 0},
        {"12 34", 12},
        {"2147483647", INT32_MAX},
        {"99999999999999999999", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-99999999999999999999", INT32_MIN},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(ReadDecimal(text), value) << '"' << text << '"';
}

}  // namespace
}  // namespace solvikar
