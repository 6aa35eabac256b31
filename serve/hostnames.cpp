#include "hostnames.h"

#include <arpa/inet.h>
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
    if (getifaddrs(&list) != 0)
        return found;
    for (const ifaddrs* at = list; at != nullptr; at = at->ifa_next) {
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
