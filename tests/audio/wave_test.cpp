// The RIFF/WAVE form of CWave: the bytes written, and what the reader accepts and refuses.

#include "audio/wave.h"

#include <gtest/gtest.h>

#include "tests/audio/audio_test_util.h"
#include "tests/support/http_fixture.h"

namespace solvikar {
namespace {

using test::FromHex;
using test::Hex;
using test::TempFolder;
using test::WriteFile;

// A 16-bit mono format of 12000 samples needs 12000 × 2 = 24000 sample bytes, so the file is the
// 44-byte header followed by those bytes unchanged. The expected header's length, rate and
// alignment fields all follow from that format and size.
TEST(CWave, RiffHeaderOfTwelveThousandMonoSamples) {
    CWave wave;
    wave.SetFormat(PcmFormat(1, 12000, 16));
    std::vector<uint8_t> samples(24000);
    // The samples count up in steps of seven and wrap at 256, so a copy that shifts or drops bytes
    // would not match the check below.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(i * 7);
    wave.SetBuffer(samples.data(), 12000);
    const std::vector<uint8_t> riff = wave.ToRiff();
    ASSERT_EQ(riff.size(), 44u + 24000u);
    EXPECT_EQ(Hex(riff.data(), 44),
              "52494646" "e45d0000" "57415645666d7420" "10000000" "0100" "0100" "e02e0000" "c05d0000" "0200"
              "1000" "64617461" "c05d0000");
    // The sample bytes must follow the header exactly as they were given.
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), riff.begin() + 44));
}

// A stereo 8-bit file of four samples, as the reader's cases start from it.
const std::string kGood =
    "52494646" "2c000000" "57415645666d7420" "10000000" "0100" "0200" "401f0000" "803e0000" "0200" "0800"
    "64617461" "08000000" "0102030405060708";

// One reader case: the hex form of the file, the text the error must contain or nullptr for a file
// that reads, and the sample count that is then expected.
struct ReadCase {
    const char* name;
    std::string hex;
    const char* error;  // nullptr: read
    uint32_t samples;
};

// Every case starts from the 52-byte kGood file, changes one field, and checks that each length
// the reader trusts is held to the bytes actually present.
TEST(CWave, ReaderBoundsEveryLengthByTheFile) {
    // The first argument is a byte offset and the second is hex text, so the offset is doubled and
    // bytes.size() hex characters are replaced. For example, with(40, "09000000") overwrites the
    // four bytes at offset 40, which hold the data length.
    const auto with = [](size_t at, const std::string& bytes) {
        std::string h = kGood;
        h.replace(at * 2, bytes.size(), bytes);
        return h;
    };
    // A RIFF length of 45 claims one byte more than kGood holds. The 86 hex characters of the
    // short case are 43 bytes, one short of the 44-byte header. A data length of 9 over stereo
    // 8-bit blocks of 2 bytes gives 4 samples, and the ninth byte is dropped.
    const ReadCase cases[] = {
        {"a plain file", kGood, nullptr, 4},
        {"bytes after the data are ignored", kGood + "ffff", nullptr, 4},
        {"a format chunk of 18 bytes",
         "52494646" "2e000000" "57415645666d7420" "12000000" "0100" "0200" "401f0000" "803e0000" "0200" "0800"
         "0000" "64617461" "08000000" "0102030405060708",
         nullptr, 4},
        {"an odd byte at the end of the data is no sample", with(40, "09000000") + "09", nullptr, 4},
        {"shorter than a header", kGood.substr(0, 86), "shorter than a RIFF/WAVE header", 0},
        {"no RIFF tag", with(0, "52494658"), "no RIFF tag", 0},
        {"no WAVEfmt tag", with(8, "57415645666d7478"), "no \"WAVEfmt \" tag", 0},
        {"no data tag", with(36, "64617478"), "no \"data\" tag", 0},
        {"a RIFF length past the end", with(4, "2d000000"), "the RIFF length 45 runs past the end", 0},
        {"a data length past the end", with(40, "09000000"), "the data length 9 runs past the end of the file (8", 0},
        {"a data length of four gigabytes", with(40, "ffffffff"), "the data length 4294967295 runs past", 0},
        {"a format chunk running past the end", with(16, "f0ffffff"), "the format chunk runs past the end", 0},
        {"a format chunk too short", with(16, "0e000000"), "a format chunk of 14 bytes", 0},
        {"no block alignment", with(32, "0000"), "without channels or block alignment", 0},
        {"no channels", with(22, "0000"), "without channels or block alignment", 0},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = FromHex(c.hex);
        CWave wave;
        std::string error;
        const bool ok = wave.FromRiff(bytes.data(), bytes.size(), &error);
        if (c.error == nullptr) {
            ASSERT_TRUE(ok) << error;
            EXPECT_EQ(wave.GetNumSamples(), c.samples);
            // Every accepted case is the same stereo, 8000 Hz, 8-bit sound, so only the framing
            // around it differs.
            EXPECT_EQ(wave.GetFormat(), PcmFormat(2, 8000, 8));
            EXPECT_EQ(Hex(wave.GetData(), wave.GetBufferLength()), "0102030405060708");
        } else {
            EXPECT_FALSE(ok);
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            // A refused read leaves a fresh wave with no samples.
            EXPECT_EQ(wave.GetNumSamples(), 0u);
        }
    }
}

TEST(CWave, FileRoundTripAndFilesThatAreNoWaves) {
    TempFolder dir;
    CWave wave;
    wave.SetFormat(PcmFormat(2, 48000, 16));
    const std::vector<uint8_t> samples = {1, 2, 3, 4, 5, 6, 7, 8};
    // Two stereo 16-bit samples take 2 × 2 × 2 = 8 bytes, which is all of the vector.
    wave.SetBuffer(samples.data(), 2);
    std::string error;
    ASSERT_TRUE(wave.Store(dir / "a.wav", &error)) << error;

    CWave back;
    ASSERT_TRUE(back.Load(dir / "a.wav", &error)) << error;
    EXPECT_EQ(back.GetFormat(), wave.GetFormat());
    EXPECT_EQ(Hex(back.GetData(), back.GetBufferLength()), "0102030405060708");

    // Only the first 47 of the 52 bytes are written. The header still claims a RIFF length of 44,
    // which covers all 52 bytes.
    WriteFile(dir / "half.wav", std::string(reinterpret_cast<const char*>(wave.ToRiff().data()), 47));
    EXPECT_FALSE(back.Load(dir / "half.wav", &error));
    // File errors carry the path as a prefix, followed by the reader's own text.
    EXPECT_EQ(error, dir / "half.wav" + ": the RIFF length 44 runs past the end of the file");
    EXPECT_FALSE(back.Load(dir / "none.wav", &error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
    // A folder path is refused differently from a path that does not exist.
    EXPECT_FALSE(back.Load(dir.path(), &error));
    EXPECT_NE(error.find("is not a file"), std::string::npos) << error;
    // The refused files left the wave as it was.
    EXPECT_EQ(back.GetNumSamples(), 2u);
}

}  // namespace
}  // namespace solvikar
