#pragma once
// Removes a stale neighbour (ARP) entry of the camera's address before the camera is
// first contacted, so the camera's answers are not sent to an old hardware address.

#include <cstdint>
#include <vector>

namespace solvikar {

struct IpAddressRow {
    uint32_t address = 0;  // host byte order
    int interfaceIndex = 0;
};

// The interfaces to clean: those of the first ten rows of the address table sorted by
// address (an interface with several addresses appears once per row).
std::vector<int> IpArpInterfaces(std::vector<IpAddressRow> rows);

// Deletes the neighbour entry of the camera's address (192.168.1.1 unless overridden)
// through rtnetlink. Without permission, or with nothing to delete, it logs and goes on.
void IpArp();

}  // namespace solvikar
