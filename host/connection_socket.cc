/*
 * Finds a connection's descriptor by scanning the entries of /proc/self/fd, matching each socket's
 * local port and then its peer's address and port. It also gives a socket's local address as text.
 * PortOf turns an IPv4 or IPv6 socket address into its port and, when asked, its numeric text; any
 * other family fails.
 */
#include "host/connection_socket.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <string_view>

namespace sdx::host {
namespace {

bool PortOf(const sockaddr_storage& address, int* port, std::string* text) {
  char buffer[INET6_ADDRSTRLEN] = "";
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    *port = ntohs(v4.sin_port);
    inet_ntop(AF_INET, &v4.sin_addr, buffer, sizeof(buffer));
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    *port = ntohs(v6.sin6_port);
    inet_ntop(AF_INET6, &v6.sin6_addr, buffer, sizeof(buffer));
  } else {
    return false;
  }
  if (text != nullptr) *text = buffer;
  return true;
}

}  // namespace

int FindConnectionSocket(const std::string& remote_address, int remote_port, int server_port) {
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return -1;
  int found = -1;
  while (dirent* entry = readdir(fds)) {
    int fd = std::atoi(entry->d_name);
    // atoi gives 0 for the "." and ".." entries, so this skips them along with descriptors 0 to 2.
    if (fd <= 2) continue;
    sockaddr_storage local{};
    socklen_t size = sizeof(local);
    int port = 0;
    // A descriptor that is no socket fails getsockname; a socket of another family fails in
    // PortOf.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0 ||
        !PortOf(local, &port, nullptr) || port != server_port) {
      continue;
    }
    sockaddr_storage peer{};
    size = sizeof(peer);
    std::string address;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0 ||
        !PortOf(peer, &port, &address) || port != remote_port || address != remote_address) {
      continue;
    }
    found = fd;
    break;
  }
  closedir(fds);
  return found;
}

std::string LocalAddressOf(int fd) {
  sockaddr_storage local{};
  socklen_t size = sizeof(local);
  int port = 0;
  std::string text;
  if (fd < 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0 ||
      !PortOf(local, &port, &text)) {
    return "";
  }
  constexpr std::string_view kMapped = "::ffff:";
  if (text.starts_with(kMapped) && text.find('.') != std::string::npos) {
    text.erase(0, kMapped.size());
  }
  return text;
}

}  // namespace sdx::host
