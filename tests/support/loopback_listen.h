// Starting a test server on 127.0.0.1 so that its own start-up never looks
// like a slow service.
//
// Two things of the packaged cpp-httplib would: it listens with a backlog of
// 5 compiled into the library, so a client that opens more connections at
// once (ten requests of a rewrite side by side) sees some dropped and retried
// by TCP a second later; and its worker threads are created as serving
// begins, so on a loaded machine the first requests wait until a new thread
// is first scheduled, arrive late and then bunched together. Here the
// backlog is widened to the system's maximum, and serving begins once every
// worker is running.
#ifndef YANZHOU_TESTS_SUPPORT_LOOPBACK_LISTEN_H_
#define YANZHOU_TESTS_SUPPORT_LOOPBACK_LISTEN_H_

#include <cstddef>
#include <thread>

namespace httplib {
class Server;
}

namespace yz::test {

// Binds the server to 127.0.0.1 on a port the system picks, with a wide
// listen backlog; the port, or -1 when it cannot listen.
int bind_loopback(httplib::Server& server);

// Serves a bound server on `thread` with `workers` threads, returning once
// they all run and the server accepts connections; false when that does not
// happen within 5 s. Stop with server.stop(), then join the thread.
bool serve_in_background(httplib::Server& server, std::thread& thread, std::size_t workers);

}  // namespace yz::test

#endif  // YANZHOU_TESTS_SUPPORT_LOOPBACK_LISTEN_H_
