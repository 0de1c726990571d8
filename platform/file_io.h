#pragma once
// Small helpers over file descriptors and texts that several layers need.

#include <cstddef>
#include <string_view>

namespace solvikar {

// Writes every byte, going on after interruptions and short writes; false on an error.
bool WriteAll(int fd, const void* data, size_t size);

// ASCII comparison without regard to case (header and INI names).
bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace solvikar
