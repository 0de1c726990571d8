/*
 * Converts between a CWave and its RIFF/WAVE form, in memory and on disk. ToRiff writes the fixed
 * 44-byte header with Put16/Put32 and then the sample bytes. FromRiff checks the tags and every
 * length against the real size before it stores anything, so a failed parse leaves the format and
 * samples as they were. Store and Load wrap these two with POSIX file calls, and every error path
 * goes through Fail, which fills the optional error string and returns false.
 */
#include "audio/wave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_io.h"

namespace solvikar {

namespace {

// Writes little-endian, low byte first, whatever the host byte order; only the low 16 bits of v
// are stored.
void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    Put16(out, at, v & 0xFFFF);
    Put16(out, at + 2, v >> 16);
}

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Joins two little-endian halves; p must have four readable bytes, which each caller makes sure of
// with a size check first.
uint32_t Get32(const uint8_t* p) { return Get16(p) | (static_cast<uint32_t>(Get16(p + 2)) << 16); }

bool Fail(std::string* error, const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
}

}  // namespace

// Example: 2 channels, 44100 Hz and 16 bits give a blockAlign of 4 and an avgBytesPerSec of
// 176400.
WaveFormat PcmFormat(uint16_t channels, uint32_t samplesPerSec, uint16_t bitsPerSample) {
    WaveFormat f;
    f.formatTag = 1;
    f.channels = channels;
    f.samplesPerSec = samplesPerSec;
    f.bitsPerSample = bitsPerSample;
    f.blockAlign = static_cast<uint16_t>(channels * bitsPerSample / 8);
    f.avgBytesPerSec = samplesPerSec * f.blockAlign;
    f.cbSize = 0;
    return f;
}

void CWaveBuffer::SetBuffer(const uint8_t* data, uint32_t samples, uint32_t sampleSize) {
    sampleSize_ = sampleSize;
    samples_ = samples;
    const size_t bytes = static_cast<size_t>(samples) * sampleSize;
    // A null source makes a zero-filled block of the same size, which GetWave then fills through
    // MutableData.
    if (data != nullptr) {
        data_.assign(data, data + bytes);
    } else {
        data_.assign(bytes, 0);
    }
}

void CWave::SetBuffer(const uint8_t* data, uint32_t samples) { buffer_.SetBuffer(data, samples, format_.blockAlign); }

std::vector<uint8_t> CWave::ToRiff() const {
    const uint32_t dataBytes = buffer_.GetByteCount();
    std::vector<uint8_t> out(kRiffHeaderBytes + dataBytes, 0);
    std::memcpy(out.data(), "RIFF", 4);
    // The RIFF length counts everything after its own 8 bytes: the other 36 header bytes plus the
    // samples, so 1000 sample bytes give 1036.
    Put32(out, 4, dataBytes + 36);
    std::memcpy(out.data() + 8, "WAVEfmt ", 8);
    // The format chunk is always written as 16 bytes, so cbSize is never stored and the data tag
    // sits at 36.
    Put32(out, 16, 16);
    Put16(out, 20, format_.formatTag);
    Put16(out, 22, format_.channels);
    Put32(out, 24, format_.samplesPerSec);
    Put32(out, 28, format_.avgBytesPerSec);
    Put16(out, 32, format_.blockAlign);
    Put16(out, 34, format_.bitsPerSample);
    std::memcpy(out.data() + 36, "data", 4);
    Put32(out, 40, dataBytes);
    if (dataBytes > 0) std::memcpy(out.data() + kRiffHeaderBytes, buffer_.GetBuffer(), dataBytes);
    return out;
}

bool CWave::FromRiff(const uint8_t* data, size_t size, std::string* error) {
    if (size < kRiffHeaderBytes) return Fail(error, "shorter than a RIFF/WAVE header (" + std::to_string(size) + " bytes)");
    if (std::memcmp(data, "RIFF", 4) != 0) return Fail(error, "no RIFF tag");
    if (std::memcmp(data + 8, "WAVEfmt ", 8) != 0) return Fail(error, "no \"WAVEfmt \" tag");
    const uint32_t riffLength = Get32(data + 4);
    // Summed in 64 bits so that a length near 4 GiB cannot wrap around past the check.
    if (static_cast<uint64_t>(riffLength) + 8 > size) {
        return Fail(error, "the RIFF length " + std::to_string(riffLength) + " runs past the end of the file");
    }
    // The format chunk may be longer than the 16 bytes written here (an extra-size field).
    const uint32_t fmtLength = Get32(data + 16);
    if (fmtLength < 16) return Fail(error, "a format chunk of " + std::to_string(fmtLength) + " bytes");
    // The data tag follows the format chunk's 8-byte head at 12 plus its length: fmtLength 16 puts
    // it at 36, and 18 puts it at 38.
    const uint64_t dataTag = 20 + static_cast<uint64_t>(fmtLength);
    if (dataTag + 8 > size) return Fail(error, "the format chunk runs past the end of the file");
    WaveFormat f;
    f.formatTag = Get16(data + 20);
    f.channels = Get16(data + 22);
    f.samplesPerSec = Get32(data + 24);
    f.avgBytesPerSec = Get32(data + 28);
    f.blockAlign = Get16(data + 32);
    f.bitsPerSample = Get16(data + 34);
    // Offset 36 lies inside the 44 bytes already checked, so this read stays in bounds.
    f.cbSize = fmtLength >= 18 ? Get16(data + 36) : 0;
    if (std::memcmp(data + dataTag, "data", 4) != 0) return Fail(error, "no \"data\" tag after the format chunk");
    const uint32_t dataBytes = Get32(data + dataTag + 4);
    const uint64_t first = dataTag + 8;
    if (first + dataBytes > size) {
        return Fail(error, "the data length " + std::to_string(dataBytes) + " runs past the end of the file (" +
                               std::to_string(size - first) + " bytes of samples)");
    }
    // Checked before anything is stored, because blockAlign is the divisor below.
    if (f.channels == 0 || f.blockAlign == 0) return Fail(error, "a format without channels or block alignment");
    format_ = f;
    // Only whole samples are kept: 10 data bytes with a blockAlign of 4 give 2 samples, and the
    // last 2 bytes are dropped.
    buffer_.SetBuffer(data + first, dataBytes / f.blockAlign, f.blockAlign);
    return true;
}

bool CWave::Store(const std::string& path, std::string* error) const {
    const std::vector<uint8_t> bytes = ToRiff();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return Fail(error, "cannot write " + path + ": " + std::strerror(errno));
    const bool ok = WriteAll(fd, bytes.data(), bytes.size());
    // errno is saved before close can change it, so a failed write reports its own cause and a
    // failed close reports close's.
    const int e = errno;
    const bool closed = ::close(fd) == 0;
    if (!ok || !closed) return Fail(error, "cannot write " + path + ": " + std::strerror(ok ? errno : e));
    return true;
}

bool CWave::Load(const std::string& path, std::string* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail(error, "cannot read " + path + ": " + std::strerror(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Fail(error, path + " is not a file");
    }
    // The cap bounds the allocation below before any byte is read.
    if (static_cast<uint64_t>(st.st_size) > kMaxWaveFileBytes) {
        ::close(fd);
        return Fail(error, path + " is larger than " + std::to_string(kMaxWaveFileBytes >> 20) + " MiB");
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        // End of file or a real read error ends the loop; a short file is then judged by FromRiff
        // on the bytes actually read.
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    std::string why;
    // The reason gets the path in front; on failure this object keeps its previous contents.
    if (!FromRiff(bytes.data(), got, &why)) return Fail(error, path + ": " + why);
    return true;
}

}  // namespace solvikar
