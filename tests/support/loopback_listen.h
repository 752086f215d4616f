// Binding a test server to 127.0.0.1 so that a burst of connections is never
// dropped.
//
// The packaged cpp-httplib listens with a backlog of 5 compiled into the
// library; a client that opens more connections at once than that (ten
// requests of a rewrite side by side) sees some of them dropped and retried
// by TCP a second later, which looks like a slow service. The backlog is
// widened to the system's maximum once the library has bound the socket.
#ifndef YANZHOU_TESTS_SUPPORT_LOOPBACK_LISTEN_H_
#define YANZHOU_TESTS_SUPPORT_LOOPBACK_LISTEN_H_

namespace httplib {
class Server;
}

namespace yz::test {

// Binds the server to 127.0.0.1 on a port the system picks, with a wide
// listen backlog; the port, or -1 when it cannot listen. Serve afterwards
// with listen_after_bind().
int bind_loopback(httplib::Server& server);

}  // namespace yz::test

#endif  // YANZHOU_TESTS_SUPPORT_LOOPBACK_LISTEN_H_
