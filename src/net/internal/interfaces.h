// Private to the layer: this machine's IPv4 interfaces, for announcements and for the address a
// host shows to students who type it.
#pragma once

#include <string>
#include <vector>

namespace qm::net {

// The subnet broadcast address of every IPv4 interface that is up and can broadcast (loopback
// excluded), each once, dotted decimal. Not every network is a /24, so each is read from the
// interface rather than guessed.
std::vector<std::string> BroadcastAddresses();

// The IPv4 addresses of the interfaces that are up, loopback excluded, in the system's order.
std::vector<std::string> InterfaceIPv4Addresses();

}  // namespace qm::net
