/*
 * Serves the simulator's HTTP control routes: Handle matches each request by path and method,
 * reads query parameters with QueryValue, and answers JSON built by the small Json writer or plain
 * text. Camera routes take a 1-based camera number from the path and call the matching SimCamera
 * operation, while /world, /tick and /quit go to the CameraSimulator itself. Json keeps one flag
 * that decides whether the next token needs a leading comma, so values must be written in document
 * order with each Open matched by a Close.
 */
#include "sim/control_api.h"

#include <charconv>
#include <cstdio>

#include "sim/camera_simulator.h"

namespace solvikar {

namespace {

// Appends JSON text left to right; first_ is true right after an opening bracket or a key, where
// no comma may come, and false after a finished value.
class Json {
public:
    // For example Open('{'), Field("a", 1), Field("b", 2), Close('}') gives {"a":1,"b":2}: the
    // first key sees first_ true and gets no comma, the second gets one.
    Json& Open(char c) {
        Comma();
        out_ += c;
        first_ = true;
        return *this;
    }
    // Close adds no comma of its own and clears first_, so a following sibling value is separated
    // by one.
    Json& Close(char c) {
        out_ += c;
        first_ = false;
        return *this;
    }
    // Setting first_ after the colon keeps Comma from putting a comma between a key and its value.
    Json& Key(const std::string& key) {
        Comma();
        Quote(key);
        out_ += ':';
        first_ = true;
        return *this;
    }
    Json& Str(const std::string& value) {
        Comma();
        Quote(value);
        return *this;
    }
    Json& Num(long long value) {
        Comma();
        out_ += std::to_string(value);
        return *this;
    }
    Json& Bool(bool value) {
        Comma();
        out_ += value ? "true" : "false";
        return *this;
    }
    // Each pairs a key with its value in one call; since every method returns the writer, callers
    // chain them.
    Json& Field(const std::string& key, const std::string& value) { return Key(key).Str(value); }
    Json& Field(const std::string& key, long long value) { return Key(key).Num(value); }
    Json& FieldBool(const std::string& key, bool value) { return Key(key).Bool(value); }
    // Returns a copy with a trailing newline; the writer keeps its text.
    std::string Take() { return out_ + "\n"; }

private:
    // Every key and value calls this before writing, then marks that the next one needs a
    // separator.
    void Comma() {
        if (!first_) out_ += ',';
        first_ = false;
    }
    // Escapes only the quote, the backslash and bytes below 0x20; other bytes, including those at
    // 0x80 and above, are copied unchanged.
    void Quote(const std::string& s) {
        out_ += '"';
        for (char c : s) {
            auto u = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                out_ += '\\';
                out_ += c;
            } else if (u < 0x20) {
                char esc[8];
                snprintf(esc, sizeof esc, "\\u%04x", u);
                out_ += esc;
            } else {
                out_ += c;
            }
        }
        out_ += '"';
    }

    std::string out_;
    bool first_ = true;
};

// Every JSON answer is a 200 with content type application/json.
HttpResponse JsonAnswer(std::string body) { return HttpResponse::Text("200 OK", std::move(body), "application/json"); }
// Error answers carry the reason as one plain-text line.
HttpResponse Problem(const char* status, const std::string& why) {
    return HttpResponse::Text(status, why + "\n", "text/plain");
}

// Writes one camera object from a single State snapshot. The list route passes full false and gets
// only identity and session fields; the single-camera route adds settings, recording, the live
// stream and the cloud access points.
void CameraJson(Json& j, SimCamera& camera, size_t index, bool full) {
    SimCameraState s = camera.State();
    j.Open('{');
    j.Field("index", static_cast<long long>(index));
    j.Field("name", s.name).Field("address", s.address).Field("port", s.port).Field("homeAddress", s.homeAddress);
    j.FieldBool("open", s.open).Field("password", s.password).Field("mac", s.mac).Field("cameraId", s.cameraId);
    j.Field("session", s.sessionKey).Field("sessionHolder", s.sessionHolder).Field("stationOf", s.stationOf);
    if (full) {
        j.Field("stream", s.stream).FieldBool("recording", s.recording).FieldBool("recordingPaused", s.recordingPaused);
        j.Field("recordingSeconds", s.recordingSeconds).FieldBool("loop", s.loop).FieldBool("audio", s.audio);
        j.FieldBool("inverter", s.inverter).FieldBool("led", s.led).FieldBool("timeLapse", s.timeLapse);
        j.FieldBool("selfTimerPending", s.selfTimerPending).Field("digitalZoom", s.digitalZoom);
        j.Field("battery", s.battery).Field("adaptor", s.adaptor).FieldBool("sd", s.sd);
        j.Field("videoResolution", s.videoResolution).Field("videoMode", s.videoMode).Field("photoMode", s.photoMode);
        j.Field("sound", s.sound).Field("tvSystem", s.tvSystem);
        // The camera time is one string built from its parts as year/month/day hour:minute.
        j.Field("time", s.year + "/" + s.month + "/" + s.day + " " + s.hour + ":" + s.minute);
        j.Field("videos", static_cast<long long>(s.videos)).Field("photos", static_cast<long long>(s.photos));
        j.FieldBool("fileChanged", s.fileChanged).FieldBool("scanning", s.scanning);
        j.Field("apToStationStatus", s.apToStationStatus).Field("goCloudStatus", s.goCloudStatus);
        j.FieldBool("hostile", s.hostile).FieldBool("cloudMode", s.cloudMode).Field("audioClips", static_cast<long long>(s.audioClips));
        j.Field("requests", static_cast<long long>(s.requests));
        j.Field("rtspPort", s.rtspPort);
        // Nested values go through Key then Open and are closed before the next field, so the live
        // object ends with its sessions array and the outer object continues after it.
        const LiveStreamState& l = s.live;
        j.Key("live").Open('{');
        j.Field("stream", s.stream).FieldBool("encoding", l.encoding).Field("width", l.width).Field("height", l.height);
        j.Field("videoServerPort", l.videoServerPort).Field("audioServerPort", l.audioServerPort);
        j.Field("videoPackets", static_cast<long long>(l.videoPackets)).Field("audioPackets", static_cast<long long>(l.audioPackets));
        j.Field("frames", static_cast<long long>(l.frames)).Field("audioFrames", static_cast<long long>(l.audioFrames));
        j.Field("nextFrameNumber", l.nextFrameNumber).Field("nextVideoSequence", l.nextVideoSequence);
        j.Field("nextAudioSequence", l.nextAudioSequence).FieldBool("teardownSeen", l.teardownSeen);
        j.Field("teardowns", static_cast<long long>(l.teardowns));
        j.Field("sessionMismatches", static_cast<long long>(l.sessionMismatches));
        j.Key("sessions").Open('[');
        for (const auto& session : l.sessions) {
            j.Open('{').Field("id", session.id).Field("client", session.client).Field("videoPort", session.videoPort);
            j.Field("audioPort", session.audioPort).FieldBool("playing", session.playing).Close('}');
        }
        j.Close(']').Close('}');
        // cloudAPs lists the cloud-mode access points by SSID, cipher and active flag, without
        // their pass phrases.
        j.Key("cloudAPs").Open('[');
        for (const auto& ap : s.cloud.aps) {
            j.Open('{').Field("ssid", ap.ssid).Field("cipher", ap.cipher).Field("active", ap.active).Close('}');
        }
        j.Close(']');
    }
    j.Close('}');
}

// Returns the value of the first query parameter named key, or an empty string; present tells an
// absent parameter apart from one given with an empty value.
std::string QueryValue(const HttpRequest& request, const std::string& key, bool* present = nullptr) {
    for (const auto& [k, v] : SplitQuery(request.query)) {
        if (k == key) {
            if (present != nullptr) *present = true;
            return v;
        }
    }
    if (present != nullptr) *present = false;
    return {};
}

}  // namespace

// Lists the routes as plain text for the help option and for GET / and /help.
std::string ControlApi::Help() {
    return "  GET    /cameras                       every camera: name, address, session (JSON)\n"
           "  GET    /cameras/N                     camera N (from 1): its whole live state (JSON),\n"
           "                                        with rtspPort and \"live\": stream, encoding, size,\n"
           "                                        packets and frames sent, next sequence numbers,\n"
           "                                        teardownSeen, sessions (id, client, client ports,\n"
           "                                        playing)\n"
           "  GET    /cameras/N/frames?last=K       the last K (1-1024, default 30) live pictures sent:\n"
           "                                        number (as drawn in the picture), sentUs\n"
           "                                        (CLOCK_MONOTONIC microseconds after its last\n"
           "                                        packet), rtpTimestamp, first/lastSequence, bytes,\n"
           "                                        packets, idr, width, height (JSON)\n"
           "  GET    /cameras/N/faults              its faults, with the requests they still hit\n"
           "  POST   /cameras/N/faults?kind=K&endpoint=PATH&value=V&count=C\n"
           "                                        inject fault K on PATH (\"*\" = every endpoint,\n"
           "                                        \"/DCIM/*\" = a prefix) for the next C requests\n"
           "                                        (0 or none: until cleared)\n"
           "  DELETE /cameras/N/faults              clear its faults (POST /cameras/N/faults/clear too)\n"
           "  POST   /cameras/N/live?KEY=VALUE      battery (0-100), adaptor (0/1), sd (0/1),\n"
           "                                        rssi (0-100), videoresolution, gocloudstatus,\n"
           "                                        hostile (0/1: lists and JPEGs that try to\n"
           "                                        trick the PC)\n"
           "  POST   /cameras/N/hold?peer=ADDRESS   make another client (ADDRESS) hold the camera\n"
           "  GET    /cameras/N/audio               PC audio received (format, bytes) (JSON)\n"
           "  GET    /cameras/N/audio/K             the K-th kept RIFF/WAVE document (from 1)\n"
           "  GET    /world                         the Wi-Fi world file's text\n"
           "  POST   /tick                          carry out timed transitions now\n"
           "  POST   /quit                          stop the simulator\n";
}

// Routes are tried in a fixed order: the fixed paths first, then /cameras/N with an optional
// sub-route; anything else is a 404 pointing to GET /.
HttpResponse ControlApi::Handle(CameraSimulator& simulator, const HttpRequest& request) {
    const std::string& path = request.path;
    const std::string& method = request.method;
    // Help is answered for any method.
    if (path == "/" || path == "/help") return HttpResponse::Text("200 OK", Help(), "text/plain");
    if (path == "/world" && method == "GET") return HttpResponse::Text("200 OK", simulator.WorldText(), "text/plain");
    if (path == "/tick" && method == "POST") {
        simulator.Tick();
        return HttpResponse::Text("200 OK", "ok\n", "text/plain");
    }
    if (path == "/quit" && method == "POST") {
        simulator.QuitRequested().Set();
        return HttpResponse::Text("200 OK", "bye\n", "text/plain");
    }
    // The list numbers cameras from 1, matching the N the per-camera routes take.
    if (path == "/cameras" && method == "GET") {
        Json j;
        j.Open('[');
        for (size_t i = 0; i < simulator.CameraCount(); ++i) CameraJson(j, simulator.Camera(i), i + 1, false);
        j.Close(']');
        return JsonAnswer(j.Take());
    }
    const std::string prefix = "/cameras/";
    if (path.rfind(prefix, 0) != 0) return Problem("404 Not Found", "no such route; GET / lists them");

    // Splits "/cameras/2/faults" into number "2" and sub "/faults"; for "/cameras/2" sub stays
    // empty.
    std::string rest = path.substr(prefix.size());
    size_t slash = rest.find('/');
    std::string number = rest.substr(0, slash);
    std::string sub = slash == std::string::npos ? std::string() : rest.substr(slash);
    size_t index = 0;
    // from_chars into an unsigned value takes digits only, so "-1", "+1", "2x" and an empty number
    // fail, as do 0 and numbers past the camera count.
    auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), index);
    if (ec != std::errc() || ptr != number.data() + number.size() || index < 1 || index > simulator.CameraCount())
        return Problem("404 Not Found", "no camera " + number + " (cameras are 1-" +
                                            std::to_string(simulator.CameraCount()) + ")");
    // The path counts from 1 while Camera takes a 0-based index.
    SimCamera& camera = simulator.Camera(index - 1);

    if (sub.empty() && method == "GET") {
        Json j;
        CameraJson(j, camera, index, true);
        return JsonAnswer(j.Take());
    }
    // The default is the last 30 frames; a given last must be a whole number from 1 to the size of
    // the stream's frame ring.
    if (sub == "/frames" && method == "GET") {
        size_t last = 30;
        bool has = false;
        std::string text = QueryValue(request, "last", &has);
        if (has) {
            auto [p, e] = std::from_chars(text.data(), text.data() + text.size(), last);
            if (e != std::errc() || p != text.data() + text.size() || last < 1 || last > LiveStream::kFrameRing)
                return Problem("400 Bad Request", "last is 1-" + std::to_string(LiveStream::kFrameRing));
        }
        Json j;
        j.Open('[');
        for (const auto& f : camera.LiveFrames(last)) {
            j.Open('{').Field("number", f.number).Field("sentUs", f.sentUs).Field("rtpTimestamp", f.rtpTimestamp);
            j.Field("firstSequence", f.firstSequence).Field("lastSequence", f.lastSequence).Field("bytes", f.bytes);
            j.Field("packets", f.packets).FieldBool("idr", f.idr).Field("width", f.width).Field("height", f.height);
            j.Close('}');
        }
        j.Close(']');
        return JsonAnswer(j.Take());
    }
    // Shows each fault's kind by name with its endpoint, value and remaining count as the camera
    // keeps them.
    if (sub == "/faults" && method == "GET") {
        Json j;
        j.Open('[');
        for (const auto& f : camera.Faults()) {
            j.Open('{').Field("kind", FaultTable::KindName(f.kind)).Field("endpoint", f.endpoint);
            j.Field("value", f.value).Field("count", f.count).Close('}');
        }
        j.Close(']');
        return JsonAnswer(j.Take());
    }
    // Clearing is reachable both as DELETE /faults and as POST /faults/clear.
    if ((sub == "/faults" && method == "DELETE") || (sub == "/faults/clear" && method == "POST")) {
        camera.ClearFaults();
        return HttpResponse::Text("200 OK", "cleared\n", "text/plain");
    }
    // Builds a FaultSpec from the query: kind is required and must be a known name, endpoint
    // replaces the default only when the parameter is present, value is taken as given and is
    // empty when absent, and count is parsed when present.
    if (sub == "/faults" && method == "POST") {
        std::optional<FaultKind> kind = FaultTable::KindFromName(QueryValue(request, "kind"));
        if (!kind) return Problem("400 Bad Request", "kind must be one of the fault names (see --help)");
        FaultSpec fault;
        fault.kind = *kind;
        bool has = false;
        std::string endpoint = QueryValue(request, "endpoint", &has);
        if (has) fault.endpoint = endpoint;
        fault.value = QueryValue(request, "value");
        // count must be wholly a number, so count=3 parses and count=3a is refused here; range
        // rules are left to AddFault.
        std::string count = QueryValue(request, "count", &has);
        if (has) {
            auto [p, e] = std::from_chars(count.data(), count.data() + count.size(), fault.count);
            if (e != std::errc() || p != count.data() + count.size()) return Problem("400 Bad Request", "count is a number");
        }
        std::string error;
        // AddFault's own checks, such as endpoint form and value ranges, come back as the 400
        // reason.
        if (!camera.AddFault(fault, &error)) return Problem("400 Bad Request", error);
        return HttpResponse::Text("200 OK", "added\n", "text/plain");
    }
    // Applies each KEY=VALUE pair in query order and stops at the first the camera rejects; pairs
    // before it stay applied.
    if (sub == "/live" && method == "POST") {
        auto pairs = SplitQuery(request.query);
        if (pairs.empty()) return Problem("400 Bad Request", "give KEY=VALUE pairs");
        for (const auto& [key, value] : pairs) {
            if (!camera.SetLive(key, value)) return Problem("400 Bad Request", "cannot set " + key + " to " + value);
        }
        return HttpResponse::Text("200 OK", "set\n", "text/plain");
    }
    // An empty or missing peer is refused before the camera is asked.
    if (sub == "/hold" && method == "POST") {
        std::string peer = QueryValue(request, "peer");
        if (peer.empty()) return Problem("400 Bad Request", "give peer=ADDRESS");
        camera.HoldByOther(peer);
        return HttpResponse::Text("200 OK", "held\n", "text/plain");
    }
    // Lists only the format and data size of each received clip; the documents themselves are
    // fetched one at a time below.
    if (sub == "/audio" && method == "GET") {
        Json j;
        j.Open('[');
        for (const auto& clip : camera.ReceivedAudio()) {
            j.Open('{').Field("sampleRate", clip.sampleRate).Field("channels", clip.channels);
            j.Field("bitsPerSample", clip.bitsPerSample).Field("dataBytes", clip.dataBytes).Close('}');
        }
        j.Close(']');
        return JsonAnswer(j.Take());
    }
    // The text after "/audio/" picks a clip from 1; the clip list is read once, so the bounds
    // check and the pick use the same list.
    if (sub.rfind("/audio/", 0) == 0 && method == "GET") {
        std::string k = sub.substr(7);
        size_t pick = 0;
        auto [p, e] = std::from_chars(k.data(), k.data() + k.size(), pick);
        std::vector<SimAudioClip> clips = camera.ReceivedAudio();
        if (e != std::errc() || p != k.data() + k.size() || pick < 1 || pick > clips.size())
            return Problem("404 Not Found", "no such audio document");
        // The kept document is sent unchanged with type audio/wav.
        return HttpResponse::Text("200 OK", clips[pick - 1].document, "audio/wav");
    }
    // Any other method on a known camera path ends here too, for example PUT /cameras/1/faults.
    return Problem("404 Not Found", "no such route; GET / lists them");
}

}  // namespace solvikar
