/*
 * Lists this machine's names and addresses, and answers whether a Host header is one of them with
 * the port. A lookup first searches the stored list under a shared lock. On a miss, and only where
 * there is a source, it takes a second mutex, searches again and rereads the source if the last
 * read is old enough.
 */
#include "hostnames.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <climits>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

namespace {

struct Interface {
    std::string shown;
    bool loopback;
    bool up;
};

std::vector<Interface> interfaces(int family) {
    std::vector<Interface> found;
    ifaddrs* list = nullptr;
    // Failure gives an empty list, so both callers still have the loopback address to fall back
    // on.
    if (getifaddrs(&list) != 0)
        return found;
    for (const ifaddrs* at = list; at != nullptr; at = at->ifa_next) {
        // An interface may come without an address, and one with several addresses comes once for
        // each.
        if (at->ifa_addr == nullptr || at->ifa_addr->sa_family != family)
            continue;
        char text[INET6_ADDRSTRLEN] = "";
        const bool up = (at->ifa_flags & IFF_UP) != 0;
        const bool loopback = (at->ifa_flags & IFF_LOOPBACK) != 0;
        if (family == AF_INET) {
            const auto* address = reinterpret_cast<const sockaddr_in*>(at->ifa_addr);
            if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr)
                found.push_back({text, loopback, up});
        } else {
            const auto* address = reinterpret_cast<const sockaddr_in6*>(at->ifa_addr);
            if (!IN6_IS_ADDR_LINKLOCAL(&address->sin6_addr) &&
                inet_ntop(AF_INET6, &address->sin6_addr, text, sizeof text) != nullptr)
                found.push_back({"[" + std::string(text) + "]", loopback, up});
        }
    }
    freeifaddrs(list);
    return found;
}

} // namespace

std::vector<std::string> machineHosts(int family) {
    std::vector<std::string> hosts = {"localhost"};
    // gethostname may leave a name that it cuts short without its end. It is told of one byte less
    // than the array holds, so the last byte stays zero.
    char name[HOST_NAME_MAX + 1] = "";
    if (gethostname(name, sizeof name - 1) == 0 && name[0] != '\0')
        hosts.emplace_back(name);
    for (const Interface& interface : interfaces(family))
        hosts.push_back(interface.shown);
    hosts.push_back(family == AF_INET ? "127.0.0.1" : "[::1]");
    return hosts;
}

std::string machineAddress(int family) {
    for (const Interface& interface : interfaces(family))
        if (interface.up && !interface.loopback)
            return interface.shown;
    return family == AF_INET ? "127.0.0.1" : "[::1]";
}

namespace {

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

KnownHosts::KnownHosts(const std::vector<std::string>& hosts, int port)
    : suffix(":" + std::to_string(port)) {
    take(hosts);
}

KnownHosts::KnownHosts(Source source, int port, Clock clock)
    : suffix(":" + std::to_string(port)), source(std::move(source)), clock(std::move(clock)) {
    // The parameters were moved from, so the members must be called here; the bare names would
    // mean the parameters.
    take(this->source());
    lastRead = this->clock();
}

// Replaces the list rather than adding to it, so an address the machine has lost is no longer
// answered to. The new list is built before the exclusive lock is taken, and lookups wait only for
// the swap.
void KnownHosts::take(const std::vector<std::string>& taken) {
    std::vector<std::string> made;
    made.reserve(taken.size());
    for (const std::string& host : taken)
        made.push_back(lowered(host) + suffix);
    const std::unique_lock<std::shared_mutex> writing(hostsLock);
    hosts = std::move(made);
}

bool KnownHosts::known(const std::string& host) {
    const std::shared_lock<std::shared_mutex> reading(hostsLock);
    return std::find(hosts.begin(), hosts.end(), host) != hosts.end();
}

bool KnownHosts::knows(const std::string& header) {
    const std::string host = lowered(header);
    if (known(host))
        return true;
    if (!source)
        return false;
    const std::lock_guard<std::mutex> rereading(rereadLock);
    // Another thread may have read them while this one waited.
    if (known(host))
        return true;
    const auto now = clock();
    if (now - lastRead < REREAD_INTERVAL)
        return false;
    // With a last read at 10.0 s, a miss at 10.4 s is refused unread and one at 11.0 s reads
    // again.
    lastRead = now;
    take(source());
    return known(host);
}
