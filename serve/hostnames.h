#ifndef TESSALOAM_SERVE_HOSTNAMES_H
#define TESSALOAM_SERVE_HOSTNAMES_H

// The names and addresses by which a browser may reach a server that listens on every address
// of a family (0.0.0.0 or ::), as a URL writes them, without the port.

#include <string>
#include <vector>

// localhost, the machine's host name, and every address of its interfaces of the family
// (AF_INET or AF_INET6; IPv6 ones in brackets, link-local ones left out, since they take a zone
// that no Host header carries).
std::vector<std::string> machineHosts(int family);

// The address to print for such a server: one of an interface that is up and not loopback, so
// that another machine can use it, or the loopback address when there is none.
std::string machineAddress(int family);

#endif
