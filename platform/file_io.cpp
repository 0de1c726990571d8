/*
 * Writes a whole buffer despite short or interrupted writes, and compares strings without regard
 * to ASCII case.
 */
#include "platform/file_io.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace solvikar {

bool WriteAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        // An interrupted write is retried.
        if (n < 0 && errno == EINTR) continue;
        // A zero-byte write also counts as failure, so the loop cannot spin without progress.
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // Cast to unsigned char because tolower of a negative char is undefined.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace solvikar
