#pragma once
// The input form of the fuzzers that take a stream of datagrams: records of a 2-byte
// length and that many bytes (the last one cut at the input's end). Each datagram is
// handed over as a copy of exactly its size, so that a read past it is caught.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace solvikar::fuzz {

template <typename Fn>
void ForEachDatagram(const uint8_t* data, size_t size, Fn&& fn) {
    size_t pos = 0;
    while (pos + 2 <= size) {
        const size_t len = static_cast<size_t>(data[pos]) << 8 | data[pos + 1];
        pos += 2;
        const size_t n = len < size - pos ? len : size - pos;
        std::vector<uint8_t> datagram(data + pos, data + pos + n);
        fn(datagram.data(), datagram.size());
        pos += n;
    }
}

}  // namespace solvikar::fuzz
