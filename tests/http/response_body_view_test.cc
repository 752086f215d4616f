/*
 * Runs two exchanges against a local server and compares response_body_view() with the body: a
 * blocking GET on /body, then an asynchronous GET on /held. The /held handler waits on the
 * condition variable until the test sets release under the mutex, so the view is read while that
 * exchange is still open; the five-second wait bounds the hold.
 */
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "http/http_request.h"
#include "tests/http/local_server.h"

namespace yz {
namespace {

using testing::LocalServer;

// The body view reads the very bytes response_body() copies, and shows
// nothing while an asynchronous exchange is still running.
TEST(ResponseBodyView, SameBytesAsTheCopyAndEmptyWhileRunning) {
  // Built with an explicit length so the zero byte stays in, then padded to 70009 bytes, so a view
  // cut at the zero would not match.
  const std::string answer = std::string("head\0tail", 9) + std::string(70000, 'x');
  std::mutex mutex;
  std::condition_variable changed;
  bool release = false;
  LocalServer local;
  local.server().Get("/body", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(answer, "application/octet-stream");
  });
  local.server().Get("/held", [&](const httplib::Request&, httplib::Response& res) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait_for(lock, std::chrono::seconds(5), [&] { return release; });
    res.set_content(answer, "application/octet-stream");
  });
  ASSERT_TRUE(local.start());

  HttpRequest request;
  EXPECT_EQ(request.response_body_view(), "");
  request.open("GET", local.url("/body"));
  request.send_bytes();
  ASSERT_EQ(request.status(), 200);
  EXPECT_EQ(request.response_body_view(), answer);
  EXPECT_EQ(request.response_body_view(), request.response_body());

  request.open("GET", local.url("/held"), true);
  request.send_bytes();
  EXPECT_EQ(request.response_body_view(), "");
  {
    std::lock_guard<std::mutex> lock(mutex);
    release = true;
  }
  changed.notify_all();
  ASSERT_TRUE(request.wait_for_response(10));
  EXPECT_EQ(request.status(), 200);
  EXPECT_EQ(request.response_body_view(), answer);
}

}  // namespace
}  // namespace yz
