// The peer of app_startup_bench: a minimal Qt window of the same size with a
// Chinese title and one Chinese label, saved as a PNG after its first paint.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QWidget>

namespace {

class Window : public QWidget {
 public:
  explicit Window(QString file) : file_(std::move(file)) {}

 protected:
  bool event(QEvent* event) override {
    bool handled = QWidget::event(event);
    if (event->type() == QEvent::Paint && !painted_) {
      painted_ = true;
      QTimer::singleShot(0, this, [this] {
        grab().save(file_, "PNG");
        close();
      });
    }
    return handled;
  }

 private:
  QString file_;
  bool painted_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc < 2) return 2;
  Window window(QString::fromLocal8Bit(argv[1]));
  window.setWindowTitle(QString::fromUtf8("砚舟AI+ 文章智能伪原创 V2.36"));
  QLabel label(QString::fromUtf8("原文："), &window);
  label.setGeometry(8, 0, 80, 24);
  window.move(50, 50);
  window.resize(800, 619);
  window.show();
  return application.exec();
}
