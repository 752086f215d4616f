// Helpers for the tests of the window's handlers and views: recording
// services and step-by-step background tasks (with the shared fixtures).
#ifndef YANZHOU_TESTS_WINDOW_WINDOW_TEST_SUPPORT_H_
#define YANZHOU_TESTS_WINDOW_WINDOW_TEST_SUPPORT_H_

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/app_fixtures.h"
#include "window/window_services.h"

namespace yz::test {

struct ShownMessage {
  std::string text;  // GBK
  MessageIcon icon;
  std::optional<std::string> title;
};

class RecordingMessageBoxes : public MessageBoxes {
 public:
  void show(const std::string& text, MessageIcon icon, const std::optional<std::string>& title) override {
    shown.push_back({text, icon, title});
  }
  bool ask(const std::string& text) override {
    asked.push_back(text);
    return answer;
  }
  std::vector<ShownMessage> shown;
  std::vector<std::string> asked;  // GBK
  bool answer = true;              // what every question is answered
};

class RecordingClipboard : public Clipboard {
 public:
  void set_text(const std::string& text) override { texts.push_back(text); }
  std::vector<std::string> texts;
};

// Holds each task until the test runs it, so a test can look at the window
// (or change the server) between the two passes of a rewrite.
class ManualTasks : public BackgroundTasks {
 public:
  void run(std::function<Continuation()> work) override { pending_.push_back(std::move(work)); }
  int pending() const { return static_cast<int>(pending_.size()); }
  // Runs the oldest task and its continuation; false when none is waiting.
  bool run_next() {
    if (pending_.empty()) return false;
    auto work = std::move(pending_.front());
    pending_.pop_front();
    Continuation done = work();
    if (done) done();
    return true;
  }
  void run_all() {
    for (int i = 0; i < 10 && run_next(); ++i) {
    }
  }

 private:
  std::deque<std::function<Continuation()>> pending_;
};

}  // namespace yz::test

#endif  // YANZHOU_TESTS_WINDOW_WINDOW_TEST_SUPPORT_H_
