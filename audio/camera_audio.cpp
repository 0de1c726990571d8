/*
 * Ties the RTP audio receiver and the player together through one mailbox. The player is built
 * first, and the receiver gets a callback that asks whether the player is running. Start and stop
 * are separate calls, so the caller chooses their order; stopping the player also resets the
 * mailbox.
 */
#include "audio/camera_audio.h"

#include <cstdio>

#include "camera/camera_endpoints.h"

namespace solvikar {

CameraAudio::CameraAudio(CameraAudioOptions options)
    : options_(std::move(options)),
      proc_(mailbox_, RtpAudioProcOptions{options_.decoder, options_.device, options_.mute, options_.lines}),
      recv_(mailbox_, [this] { return proc_.Running(); }, options_.lines) {}

CameraAudio::~CameraAudio() {
    // The receiver stops before the player, the reverse of their construction order.
    recv_.Stop();
    proc_.Stop();
}

void CameraAudio::StartRtpAudioRecv() {
    // When no address was given, the current camera's address is read again at each start.
    recv_.Start(options_.cameraIp.empty() ? CurrentSession().Ip() : options_.cameraIp, options_.port);
}

void CameraAudio::StartRtpAudioProc() { proc_.Start(); }

void CameraAudio::StopRtpAudioRecv() { recv_.Stop(); }

void CameraAudio::StopRtpAudioProc() {
    proc_.Stop();
    // The mailbox is reset only after the player's Stop has returned.
    mailbox_.Reset();
}

CameraAudio::Figures CameraAudio::GetFigures() const { return Figures{recv_.GetFigures(), proc_.GetStats()}; }

std::string FormatAudioStats(const CameraAudio::Figures& f) {
    const auto u = [](uint64_t v) { return static_cast<unsigned long long>(v); };
    char text[1024];
    snprintf(text, sizeof text,
             "audio_datagrams=%llu\naudio_frames=%llu\naudio_frames_dropped=%llu\naudio_decoded=%llu\n"
             "audio_decode_errors=%llu\naudio_gaps=%llu\naudio_ran_dry=%llu\naudio_device=%s\n",
             u(f.recv.udp.datagrams), u(f.recv.assembler.framesComplete),
             u(f.recv.assembler.framesIncomplete + f.recv.assembler.framesOversize + f.recv.assembler.framesNotTaken +
               f.player.incomplete + f.player.oversize),
             u(f.player.decoded), u(f.player.decodeErrors), u(f.player.gaps), u(f.player.ranDry),
             f.player.deviceLost ? "lost" : (f.player.deviceOpen ? "open" : "none"));
    // snprintf cuts the text at 1023 characters.
    return text;
}

}  // namespace solvikar
