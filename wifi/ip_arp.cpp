/*
 * Deletes the camera address's neighbour entry on up to ten interfaces through rtnetlink. IpArp
 * parses the camera address and opens one NetlinkSocket. It dumps the IPv4 address table with
 * ReadAddressTable, picks interfaces with IpArpInterfaces, then sends one RTM_DELNEIGH per
 * interface through DeleteNeighbour. Every request is matched to its answers by the socket's
 * sequence number, so requests run one at a time on that socket. Failures are logged and not
 * returned.
 */
#include "wifi/ip_arp.h"

#include <poll.h>

#include <arpa/inet.h>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "camera/camera_endpoints.h"
#include "platform/interrupt.h"
#include "platform/log.h"

namespace solvikar {

namespace {

// The cap on how many address rows become delete requests.
constexpr size_t kMaxInterfaces = 10;

class NetlinkSocket {
public:
    // Binding with port 0 lets the kernel choose the port id. Any failure leaves fd_ at -1, so
    // Ok() reports false.
    NetlinkSocket() : fd_(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {
        if (fd_ < 0) return;
        sockaddr_nl local{};
        local.nl_family = AF_NETLINK;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~NetlinkSocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    NetlinkSocket(const NetlinkSocket&) = delete;
    NetlinkSocket& operator=(const NetlinkSocket&) = delete;

    bool Ok() const { return fd_ >= 0; }

    bool Send(nlmsghdr* msg) {
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        // Each request gets a fresh sequence number, and Receive ignores messages carrying any
        // other, such as late answers to an earlier request.
        msg->nlmsg_seq = ++seq_;
        return ::sendto(fd_, msg, msg->nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
                        sizeof kernel) == static_cast<ssize_t>(msg->nlmsg_len);
    }

    // Reads answers to the last request; `onMessage` returns false to stop. Gives the
    // error number of an error answer (0 for an acknowledgement), or -1 when nothing came.
    template <typename OnMessage>
    int Receive(OnMessage onMessage) {
        alignas(nlmsghdr) char buffer[16384];
        for (;;) {
            // The kernel answers at once; still, never hang on it, nor outlast a stop.
            if (WaitFd(fd_, POLLIN, 2000, ThreadStopEvent()) != FdWait::kReady) return -1;
            ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            // EAGAIN can occur because the read does not block even after readiness was reported;
            // the loop then waits again.
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) return -1;
            const size_t len = static_cast<size_t>(n);
            for (size_t offset = 0; offset + sizeof(nlmsghdr) <= len;) {
                auto* h = reinterpret_cast<nlmsghdr*>(buffer + offset);
                // A header claiming less than its own size, or more than the bytes left, ends
                // parsing of this datagram, so nothing is read past the received data.
                if (h->nlmsg_len < sizeof(nlmsghdr) || h->nlmsg_len > len - offset) break;
                // NLMSG_ALIGN moves to the next 4-byte boundary, where the next header starts.
                offset += NLMSG_ALIGN(h->nlmsg_len);
                if (h->nlmsg_seq != seq_) continue;
                if (h->nlmsg_type == NLMSG_DONE) return 0;
                if (h->nlmsg_type == NLMSG_ERROR) {
                    // The kernel stores a negative errno, or 0 for an acknowledgement, so negating
                    // it gives 0 or a positive error number. A truncated error message gives
                    // EPROTO.
                    if (h->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr))) return EPROTO;
                    return -static_cast<nlmsgerr*>(NLMSG_DATA(h))->error;
                }
                if (!onMessage(h)) return 0;
            }
        }
    }

private:
    int fd_;
    uint32_t seq_ = 0;
};

// Success means the dump ended with a status of 0. The callback never stops early, so the whole
// table is read.
bool ReadAddressTable(NetlinkSocket& nl, std::vector<IpAddressRow>& rows) {
    struct {
        nlmsghdr h;
        ifaddrmsg m;
    } req{};
    req.h.nlmsg_len = NLMSG_LENGTH(sizeof(ifaddrmsg));
    req.h.nlmsg_type = RTM_GETADDR;
    req.h.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    req.m.ifa_family = AF_INET;
    if (!nl.Send(&req.h)) return false;
    int status = nl.Receive([&](nlmsghdr* h) {
        if (h->nlmsg_type != RTM_NEWADDR) return true;
        auto* ifa = static_cast<ifaddrmsg*>(NLMSG_DATA(h));
        int attrLen = static_cast<int>(IFA_PAYLOAD(h));
        uint32_t address = 0;
        bool found = false;
        for (auto* a = IFA_RTA(ifa); RTA_OK(a, attrLen); a = RTA_NEXT(a, attrLen)) {
            // IFA_LOCAL overrides any value taken earlier, while IFA_ADDRESS is taken only while
            // nothing has been found yet. IFA_LOCAL therefore wins in either order.
            if ((a->rta_type == IFA_LOCAL || (a->rta_type == IFA_ADDRESS && !found)) &&
                RTA_PAYLOAD(a) == sizeof(in_addr)) {
                in_addr in;
                std::memcpy(&in, RTA_DATA(a), sizeof in);
                // The address is stored in host order so that sorting compares it numerically.
                address = ntohl(in.s_addr);
                found = true;
            }
        }
        if (found) rows.push_back({address, static_cast<int>(ifa->ifa_index)});
        return true;
    });
    return status == 0;
}

// Returns 0 when the kernel acknowledged the request and otherwise a positive error number.
// ETIMEDOUT means no answer arrived.
int DeleteNeighbour(NetlinkSocket& nl, int ifindex, const in_addr& address) {
    struct {
        nlmsghdr h;
        ndmsg m;
        char attrs[RTA_SPACE(sizeof(in_addr))];
    } req{};
    req.h.nlmsg_len = NLMSG_LENGTH(sizeof(ndmsg));
    req.h.nlmsg_type = RTM_DELNEIGH;
    req.h.nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK;
    req.m.ndm_family = AF_INET;
    req.m.ndm_ifindex = ifindex;
    // The attribute starts right after the aligned ndmsg header, and nlmsg_len is then grown to
    // cover it.
    auto* rta = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&req) + NLMSG_ALIGN(req.h.nlmsg_len));
    rta->rta_type = NDA_DST;
    rta->rta_len = RTA_LENGTH(sizeof(in_addr));
    // The address is copied in network byte order, as inet_pton produced it.
    std::memcpy(RTA_DATA(rta), &address, sizeof address);
    req.h.nlmsg_len = NLMSG_ALIGN(req.h.nlmsg_len) + RTA_LENGTH(sizeof(in_addr));
    // If sendto left errno at 0, EIO is returned, so failure is never reported as 0.
    if (!nl.Send(&req.h)) return errno != 0 ? errno : EIO;
    int status = nl.Receive([](nlmsghdr*) { return true; });
    return status < 0 ? ETIMEDOUT : status;
}

}  // namespace

std::vector<int> IpArpInterfaces(std::vector<IpAddressRow> rows) {
    std::stable_sort(rows.begin(), rows.end(),
                     [](const IpAddressRow& a, const IpAddressRow& b) { return a.address < b.address; });
    std::vector<int> interfaces;
    for (size_t i = 0; i < rows.size() && i < kMaxInterfaces; ++i)
        interfaces.push_back(rows[i].interfaceIndex);
    return interfaces;
}

void IpArp() {
    const std::string ip = CameraDefaultIp();
    in_addr address{};
    // inet_pton returns 1 only for a valid dotted IPv4 address; anything else ends the run with a
    // log line.
    if (::inet_pton(AF_INET, ip.c_str(), &address) != 1) {
        log("IpArp: Bad Argument %s\n", ip.c_str());
        return;
    }
    NetlinkSocket nl;
    std::vector<IpAddressRow> rows;
    if (!nl.Ok() || !ReadAddressTable(nl, rows)) {
        log("IpArp: Couldn't find a interface number to add your arp entry\n");
        return;
    }
    // Each interface's result is only logged; one failure does not stop the rest.
    for (int ifindex : IpArpInterfaces(std::move(rows))) {
        int status = DeleteNeighbour(nl, ifindex, address);
        if (status == 0)
            log("IpArp: delete (%d)(%s) OK", ifindex, ip.c_str());
        else
            log("IpArp: couldn't delete (%d)(%s), dwStatus = %lu", ifindex, ip.c_str(),
                static_cast<unsigned long>(status));
    }
}

}  // namespace solvikar
