// The camera document reader: a 600-item video list and the status document, as the
// camera writes them, and two hostile shapes (unclosed tags, nested list items) whose
// cost must grow linearly with the document.
//
//   build/bench/bench_xml_reader

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "camera/orvane_xml_parser.h"

namespace solvikar {
namespace {

// Builds the list the way the fixtures lay it out: CRLF line ends, a TotalVideo count, then items
// whose tag is their own number. %04d zero-pads names, so item 7 becomes MOV_0007.MP4 and
// /DCIM/100MEDIA/MOV_0007.THM.
std::string VideoListDocument(int items) {
    std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<VideoList>\r\n<TotalVideo>" +
                      std::to_string(items) + "</TotalVideo>\r\n";
    char item[512];
    for (int i = 1; i <= items; ++i) {
        // snprintf cuts an item that would exceed the 512-byte buffer instead of overrunning it.
        std::snprintf(item, sizeof item,
                      "<%d>\r\n<Name>MOV_%04d.MP4</Name>\r\n<Length>00:01:23</Length>\r\n"
                      "<Size>123456789</Size>\r\n<Resolution>1920x1080</Resolution>\r\n"
                      "<Thumbnail>/DCIM/100MEDIA/MOV_%04d.THM</Thumbnail>\r\n"
                      "<URI>/DCIM/100MEDIA/MOV_%04d.MP4</URI>\r\n<Time>2013,01,02,03,04,05</Time>\r\n"
                      "</%d>\r\n",
                      i, i, i, i, i);
        doc += item;
    }
    return doc + "</VideoList>\r\n";
}

const char kStatusDocument[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<CameraStatus>\r\n<RSSI>80</RSSI>\r\n"
    "<Battery>3</Battery>\r\n<OpticalZoom>0</OpticalZoom>\r\n<OpticalZoomMax>0</OpticalZoomMax>\r\n"
    "<DigitalZoom>1</DigitalZoom>\r\n<DigitalZoomMax>4</DigitalZoomMax>\r\n<LED>1</LED>\r\n"
    "<Space>1234</Space>\r\n<Recording>0</Recording>\r\n<DirectMode>0</DirectMode>\r\n<SD>1</SD>\r\n"
    "<FormatStatus>0</FormatStatus>\r\n<StreamType>1</StreamType>\r\n"
    "<RemainingTime>3600</RemainingTime>\r\n<RecordingTime>0</RecordingTime>\r\n"
    "<PhotoResolution>5</PhotoResolution>\r\n<VideoResolution>2</VideoResolution>\r\n"
    "<Audio>1</Audio>\r\n<Inverter>0</Inverter>\r\n<Loop>0</Loop>\r\n<Adaptor>0</Adaptor>\r\n"
    "<PhotoTimeLapse>0</PhotoTimeLapse>\r\n<DZoomEnable>1</DZoomEnable>\r\n</CameraStatus>\r\n";

void BM_VideoList600(benchmark::State& state) {
    // Built once outside the loop. Each iteration must still return all 600 entries, or the run is
    // marked failed rather than timing a broken parse.
    const std::string doc = VideoListDocument(600);
    for (auto _ : state) {
        auto list = OrvaneXMLParser::ParseAs<FileList>(doc, kDocVideoList);
        if (!list || list->entries.size() != 600) state.SkipWithError("list not read");
        benchmark::DoNotOptimize(list);
    }
    state.SetItemsProcessed(state.iterations() * 600);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_VideoList600);

void BM_StatusDocument(benchmark::State& state) {
    for (auto _ : state) {
        auto status = OrvaneXMLParser::ParseAs<CameraStatus>(kStatusDocument, kDocCameraStatus);
        // DZoomEnable is the document's last field, so a parse that stopped early fails this
        // check.
        if (!status || status->DZoomEnable != "1") state.SkipWithError("status not read");
        benchmark::DoNotOptimize(status);
    }
    state.SetItemsProcessed(state.iterations());
    // sizeof counts the terminating null, hence the minus one.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sizeof kStatusDocument - 1));
}
BENCHMARK(BM_StatusDocument);

// Start tags that never close: each one's end tag is searched for in vain.
void BM_HostileUnclosedTags(benchmark::State& state) {
    // Chunks are appended until the size reaches the range. The counter gives each chunk a
    // distinct numeric tag.
    std::string doc = "<CameraStatus>";
    for (int i = 0; doc.size() < static_cast<size_t>(state.range(0)); ++i)
        doc += "<RSSI>1<Battery>2<" + std::to_string(i) + ">";
    for (auto _ : state) benchmark::DoNotOptimize(OrvaneXMLParser::ParseText(doc, kDocCameraStatus));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(doc.size()));
    state.SetComplexityN(state.range(0));
}
// Sizes 64 KiB, 256 KiB, 1 MiB and 4 MiB. Complexity(oN) fits time against these, so growth faster
// than linear shows up in the fitted figure.
BENCHMARK(BM_HostileUnclosedTags)->RangeMultiplier(4)->Range(64 << 10, 4 << 20)->Complexity(benchmark::oN);

// Numbered items nested in one another: every item's value runs to the same end tag and
// holds every later item.
void BM_HostileNestedItems(benchmark::State& state) {
    // Repeats the opening item tag many times. The closing tags appended after the loop appear
    // only once, so every item's value stretches to the same end.
    std::string doc = "<TotalVideo>1</TotalVideo>";
    while (doc.size() < static_cast<size_t>(state.range(0))) doc += "<1><Name>x</Name>";
    doc += "</Time></1>";
    for (auto _ : state) {
        auto list = OrvaneXMLParser::ParseAs<FileList>(doc, kDocVideoList);
        // Only a returned list is required here, since the nesting leaves the entry count
        // unspecified.
        if (!list) state.SkipWithError("nested list not read");
        benchmark::DoNotOptimize(list);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(doc.size()));
    state.SetComplexityN(state.range(0));
}
// Sizes 32 KiB, 128 KiB, 512 KiB and 2 MiB, fitted to linear like the unclosed-tag case.
BENCHMARK(BM_HostileNestedItems)->RangeMultiplier(4)->Range(32 << 10, 2 << 20)->Complexity(benchmark::oN);

}  // namespace
}  // namespace solvikar
