#include "tests/support/loopback_listen.h"

#include <httplib.h>

#include <memory>

namespace yz::test {

int bind_loopback(httplib::Server& server) {
  auto bound = std::make_shared<socket_t>(INVALID_SOCKET);
  server.set_socket_options([bound](socket_t socket) {
    httplib::default_socket_options(socket);
    *bound = socket;
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  server.set_socket_options(httplib::default_socket_options);
  if (port <= 0 || *bound == INVALID_SOCKET) return -1;
  // Listening again on a listening socket only sets its backlog.
  if (::listen(*bound, SOMAXCONN) != 0) return -1;
  return port;
}

}  // namespace yz::test
