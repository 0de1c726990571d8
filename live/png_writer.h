#pragma once
// Saves a live picture as a PNG file (FFmpeg's PNG encoder), for looking at what the
// decoder produced.

#include <string>

#include "live/picture_slot.h"

namespace solvikar {

// False with `error` set when the picture is empty or the file cannot be written.
bool WritePng(const std::string& path, const LivePicture& picture, std::string* error = nullptr);

}  // namespace solvikar
