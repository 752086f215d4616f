// The three things the window's handlers need from their surroundings besides
// the WindowModel: message boxes, the clipboard, and a way to run slow work
// off the GUI thread. The Qt view, the console and the tests each provide
// their own implementation. Texts are GBK.
#ifndef YANZHOU_WINDOW_WINDOW_SERVICES_H_
#define YANZHOU_WINDOW_WINDOW_SERVICES_H_

#include <functional>
#include <optional>
#include <string>

namespace yz {

enum class MessageIcon { kNone, kError, kInformation };

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // Shows a message with an OK button and waits until it is dismissed.
  // title not given: the program's default title.
  virtual void show(const std::string& text, MessageIcon icon, const std::optional<std::string>& title) = 0;
  // Asks a yes/no question and waits; true for yes. Services without a
  // person to ask (the console) go on: by default the text is shown and the
  // answer is yes.
  virtual bool ask(const std::string& text) {
    show(text, MessageIcon::kInformation, std::nullopt);
    return true;
  }
};

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Replaces the clipboard's content with the text.
  virtual void set_text(const std::string& text) = 0;
};

class BackgroundTasks {
 public:
  virtual ~BackgroundTasks() = default;
  // Runs `work` away from the GUI thread and then the continuation it returns
  // on the GUI thread, after the current handler has returned. Work must not
  // touch the model; the continuation may.
  using Continuation = std::function<void()>;
  virtual void run(std::function<Continuation()> work) = 0;
  // Runs `step` on the GUI thread soon; may be called from any thread (the
  // work above reports progress this way). Steps not yet run when the
  // services go are dropped. By default it runs at once, on the caller's
  // thread, which suits services that have no separate GUI thread.
  virtual void post(std::function<void()> step) { step(); }
};

// Runs the work and its continuation at once, on the calling thread: for the
// console, which has no window to keep responsive.
class InlineTasks : public BackgroundTasks {
 public:
  void run(std::function<Continuation()> work) override {
    Continuation done = work();
    if (done) done();
  }
};

}  // namespace yz

#endif  // YANZHOU_WINDOW_WINDOW_SERVICES_H_
