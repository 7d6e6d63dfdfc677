/*
 * Obtains unused TCP ports by binding loopback sockets to port 0 and reading back the numbers the
 * system assigned. Accepted sockets move into a list that lives until the function returns; its
 * destructors then close them and leave the ports for the caller to bind.
 */
#include "free_ports.h"

#include "core_error.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tovik::corelib {

namespace {

struct Socket {
  int fd = -1;
  explicit Socket(int f) : fd(f) {}
  // The source gives up its descriptor, so its destructor does not close the socket that the new
  // object now owns.
  Socket(Socket&& other) noexcept : fd(other.fd) { other.fd = -1; }
  Socket(const Socket&) = delete;
  ~Socket() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::vector<int> findFreePorts(int count, const std::vector<int>& exclude) {
  if (count < 1 || count > 1024) throw CoreError("count must be between 1 and 1024");
  std::vector<Socket> held;
  std::vector<int> ports;
  // Excluded ports use up attempts, so the loop needs a bound above count: one port allows 84
  // tries, 1024 ports allow 20544.
  const int maxAttempts = count * 20 + 64;
  for (int attempt = 0; attempt < maxAttempts && static_cast<int>(ports.size()) < count; ++attempt) {
    Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.fd < 0) throw CoreError(std::string("cannot open a socket: ") + std::strerror(errno));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(socket.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      throw CoreError(std::string("cannot bind a loopback port: ") + std::strerror(errno));
    }
    socklen_t length = sizeof address;
    if (::getsockname(socket.fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw CoreError(std::string("cannot read a bound port: ") + std::strerror(errno));
    }
    int port = ntohs(address.sin_port);
    // A refused port's socket closes at the end of this pass, so the system may offer that number
    // again.
    if (std::find(exclude.begin(), exclude.end(), port) != exclude.end() ||
        std::find(ports.begin(), ports.end(), port) != ports.end()) {
      continue;
    }
    ports.push_back(port);
    held.push_back(std::move(socket));
  }
  if (static_cast<int>(ports.size()) < count) throw CoreError("not enough free loopback ports");
  return ports;
}

}  // namespace tovik::corelib
