// The address of a socket's peer as text, for counting connections per
// client: an IPv4 address reached over an IPv6 socket is written as IPv4,
// so that one client counts as one. Used by both stream_socket twins.
#ifndef YANZHOU_PLATFORM_SOCKET_ADDRESS_H_
#define YANZHOU_PLATFORM_SOCKET_ADDRESS_H_

#include <string>

struct sockaddr_storage;

namespace yz {

// "" for a family other than IPv4 and IPv6.
std::string socket_address_text(const sockaddr_storage& address);

}  // namespace yz

#endif  // YANZHOU_PLATFORM_SOCKET_ADDRESS_H_
