#pragma once
// Makes the camera's media at run time: JPEG stills, photos with an EXIF orientation and
// thumbnails (libjpeg-turbo), and short MP4 videos (FFmpeg, H.264 when the encoder is
// there, MPEG-4 part 2 otherwise). Nothing of it is stored in the repository.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace solvikar {

class MediaFactory {
public:
    // JPEG of an RGB picture; empty on failure.
    static std::string EncodeJpeg(const std::vector<uint8_t>& rgb, int width, int height,
                                  int quality = 80);
    // The same JPEG carrying an EXIF block with only the orientation tag (1-8). The JFIF
    // block, if any, is dropped, since an EXIF file starts with its own.
    static std::string WithExifOrientation(const std::string& jpeg, int orientation);
    // The EXIF orientation of a JPEG, 0 when it carries none (for tests and checks).
    static int ExifOrientation(const std::string& jpeg);
    // The same JPEG with its frame header claiming another size (a hostile camera's
    // pictures: the data stays as it was). Unchanged when it has no frame header.
    static std::string WithClaimedSize(std::string jpeg, uint16_t width, uint16_t height);
    // Width and height from a JPEG's header; false when it does not decode.
    static bool JpegSize(const std::string& jpeg, int& width, int& height);

    // Writes an MP4 of `frames` pictures at `fps`, each from `render(frameIndex)`.
    static bool WriteMp4(const std::string& path, int width, int height, int frames, int fps,
                         const std::function<std::vector<uint8_t>(int)>& render);
};

}  // namespace solvikar
