#include "platform/stream_socket.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace yz {
namespace {

TEST(StreamSocketTest, WakePairWakesAWaitOnceUntilDrained) {
  SocketHandle read_end = kNoSocket;
  SocketHandle write_end = kNoSocket;
  ASSERT_TRUE(make_wake_pair(read_end, write_end));
  std::vector<SocketWait> waits{{read_end, kSocketReadable, 0}};
  EXPECT_EQ(wait_for_sockets(waits, 0), 0);

  // Woken from another thread, several times: one wait sees it, and after
  // draining the next wait times out again.
  std::thread waker([write_end] {
    for (int i = 0; i < 3; ++i) wake(write_end);
  });
  waker.join();
  EXPECT_EQ(wait_for_sockets(waits, 5000), 1);
  EXPECT_TRUE(waits[0].revents & kSocketReadable);
  drain_wakes(read_end);
  waits[0].revents = 0;
  EXPECT_EQ(wait_for_sockets(waits, 50), 0);
  close_socket(read_end);
  close_socket(write_end);
}

// A port another listener holds is refused (Windows would let a second
// socket share it unless told not to), and nothing waits to be accepted on
// a fresh listener.
TEST(StreamSocketTest, ListenerKeepsItsPortToItself) {
  std::string error;
  int port = 0;
  const SocketHandle first = listen_on("127.0.0.1", 0, &error, port);
  ASSERT_NE(first, kNoSocket) << error;
  EXPECT_GT(port, 0);

  int second_port = 0;
  const SocketHandle second = listen_on("127.0.0.1", port, &error, second_port);
  EXPECT_EQ(second, kNoSocket);
  EXPECT_EQ(error.rfind("cannot listen on 127.0.0.1:" + std::to_string(port) + ": ", 0), 0u) << error;
  close_socket(second);

  SocketHandle accepted = kNoSocket;
  std::string client;
  EXPECT_EQ(accept_client(first, accepted, client), AcceptOutcome::kNone);
  close_socket(first);

  EXPECT_EQ(listen_on("no.such.host.invalid", 0, &error, port), kNoSocket);
  EXPECT_NE(error.find("not an address of this machine"), std::string::npos) << error;
}

}  // namespace
}  // namespace yz
