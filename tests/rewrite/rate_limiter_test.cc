// The rate limiter's promise: never more starts inside one window than the
// rate allows, whatever mix of used, given back and moved slots the threads
// make. Checked over the starts the threads really used; the check can only
// fail by a start too early, never by a slow machine.
#include "rewrite/rate_limiter.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace yz {
namespace {

using Clock = RateLimiter::Clock;

TEST(RateLimiterTest, NoWindowHoldsMoreStartsThanTheRateAllows) {
  RateLimiter limiter(20);  // 20 starts in any window of about 1.15 s
  const Clock::duration window = limiter.window();
  std::mutex mutex;
  std::vector<Clock::time_point> used;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 12; ++i) {
        std::optional<Clock::time_point> slot = limiter.acquire(nullptr);
        ASSERT_TRUE(slot);
        switch ((t + i) % 3) {
          case 0:  // given back unused
            limiter.release(*slot);
            break;
          case 1: {  // prepared for a while, then sent
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
            const Clock::time_point sent = limiter.restart(*slot);
            std::lock_guard lock(mutex);
            used.push_back(sent);
            break;
          }
          default: {
            std::lock_guard lock(mutex);
            used.push_back(*slot);
          }
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::sort(used.begin(), used.end());
  ASSERT_FALSE(used.empty());
  std::size_t first = 0;
  for (std::size_t last = 0; last < used.size(); ++last) {
    while (used[last] - used[first] >= window) ++first;
    EXPECT_LE(static_cast<int>(last - first + 1), limiter.requests_per_window()) << "at start " << last;
  }
}

// A burst reaches the service spread out by its own queueing, and the burst
// a window later may not be: starts go evenly, never two closer than the
// window's share of one.
TEST(RateLimiterTest, StartsAreSpacedEvenlyAcrossTheWindow) {
  RateLimiter limiter(50);
  const Clock::duration spacing = limiter.window() / limiter.requests_per_window();
  std::mutex mutex;
  std::vector<Clock::time_point> used;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        std::optional<Clock::time_point> slot = limiter.acquire(nullptr);
        ASSERT_TRUE(slot);
        std::lock_guard lock(mutex);
        used.push_back(*slot);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::sort(used.begin(), used.end());
  ASSERT_EQ(used.size(), 40u);
  for (std::size_t i = 1; i < used.size(); ++i) EXPECT_GE(used[i] - used[i - 1], spacing) << "at start " << i;
}

// The margin is small: the service counts arrivals, and a request reaches
// it milliseconds after it starts, so the tier's rate is what is used.
TEST(RateLimiterTest, TheWindowIsTheTiersOwnWithAMarginOfMilliseconds) {
  for (double rate : {1.0, 10.0, 100.0}) {
    RateLimiter limiter(rate);
    const auto window = std::chrono::duration_cast<std::chrono::milliseconds>(limiter.window());
    EXPECT_GE(window, std::chrono::milliseconds(1000)) << rate;
    EXPECT_LE(window, std::chrono::milliseconds(1050)) << rate;
  }
}

// A request whose answer came slower than the fastest recent one may have
// reached the service that much later (a new connection): the window it
// opens for a later request counts from there.
TEST(RateLimiterTest, ASlowAnswerCountsItsRequestLater) {
  RateLimiter limiter(2);  // two starts in a window of about 1.04 s
  const Clock::duration window = limiter.window();
  const std::optional<Clock::time_point> first = limiter.acquire(nullptr);
  ASSERT_TRUE(first);
  const std::optional<Clock::time_point> second = limiter.acquire(nullptr);
  ASSERT_TRUE(second);
  // The first answer took 80 ms longer than the second.
  limiter.answered(*first, *first + std::chrono::milliseconds(100));
  limiter.answered(*second, *second + std::chrono::milliseconds(20));
  const std::optional<Clock::time_point> third = limiter.acquire(nullptr);
  ASSERT_TRUE(third);
  EXPECT_GE(*third - *first, window + std::chrono::milliseconds(80));
}

TEST(RateLimiterTest, AGivenBackSlotGoesToTheNextRequestAtOnce) {
  RateLimiter limiter(1);
  std::optional<Clock::time_point> first = limiter.acquire(nullptr);
  ASSERT_TRUE(first);
  limiter.release(*first);
  const Clock::time_point before = Clock::now();
  ASSERT_TRUE(limiter.acquire(nullptr));
  EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(500));
}

TEST(RateLimiterTest, CancelEndsTheWait) {
  RateLimiter limiter(1);
  ASSERT_TRUE(limiter.acquire(nullptr));
  std::atomic<bool> cancel{true};
  EXPECT_FALSE(limiter.acquire(&cancel));
}

TEST(RateLimiterTest, SlowingDownStretchesTheWindowUpToTwice) {
  RateLimiter limiter(10);
  const Clock::duration first = limiter.window();
  limiter.slow_down();
  EXPECT_GT(limiter.window(), first);
  for (int i = 0; i < 50; ++i) limiter.slow_down();
  EXPECT_LE(limiter.window(), first * 2 + std::chrono::milliseconds(1));
}

}  // namespace
}  // namespace yz
