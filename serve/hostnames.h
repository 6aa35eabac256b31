#ifndef TESSALOAM_SERVE_HOSTNAMES_H
#define TESSALOAM_SERVE_HOSTNAMES_H

// The names and addresses by which a browser may reach a server that listens on every address
// of a family (0.0.0.0 or ::), as a URL writes them, without the port.

#include <chrono>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

// localhost, the machine's host name, and every address of its interfaces of the family
// (AF_INET or AF_INET6; IPv6 ones in brackets, link-local ones left out, since they take a zone
// that no Host header carries).
std::vector<std::string> machineHosts(int family);

// The address to print for such a server: one of an interface that is up and not loopback, so
// that another machine can use it, or the loopback address when there is none.
std::string machineAddress(int family);

// The Host headers a server answers to: each host it is given, with the port. Given where the
// hosts come from, it reads them again when a request names one it does not know, so that an
// address the machine gains or a name it takes while serving is answered to without a restart,
// and nothing is read while every request names a known host. Rereads are at most one a
// second, so that a flood of strange hosts cannot keep it reading. Safe to ask from any thread.
class KnownHosts {
  public:
    using Source = std::function<std::vector<std::string>()>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Hosts that never change.
    KnownHosts(const std::vector<std::string>& hosts, int port);
    // Hosts read from the source now and again later; the clock is there for the tests.
    KnownHosts(Source source, int port, Clock clock = std::chrono::steady_clock::now);

    // Whether a Host header names one of them with the port, in any case.
    bool knows(const std::string& host);

    static constexpr std::chrono::seconds REREAD_INTERVAL{1};

  private:
    bool known(const std::string& lowered);
    void take(const std::vector<std::string>& hosts);

    const std::string suffix;
    const Source source;
    const Clock clock;
    std::shared_mutex hostsLock;
    // In lower case, with the suffix.
    std::vector<std::string> hosts;
    // Held across a reread, so that threads that all meet a strange host read once.
    std::mutex rereadLock;
    std::chrono::steady_clock::time_point lastRead;
};

#endif
