// Finds the socket of one of civetweb's connections. civetweb keeps its sockets to itself, so
// the pair of addresses (the client's, as civetweb writes it, and the port it connected to) is
// what finds one among the process's descriptors. The body watch uses it to cut a late body
// off; the web host to learn the address a client reached.
#pragma once

#include <string>

namespace sdx::host {

// The connection's descriptor, or -1 when none matches. It stays civetweb's: never closed here.
int FindConnectionSocket(const std::string& remote_address, int remote_port, int server_port);

// The local address the client reached on socket `fd` ("127.0.0.1", "::1"; an IPv4 address
// mapped into IPv6 is given as IPv4); "" when it cannot be told.
std::string LocalAddressOf(int fd);

}  // namespace sdx::host
