// `yanzhou --screenshot FILE.png`: the real program starts its window,
// renders it and exits.
#include <QImage>
#include <QString>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/app_fixtures.h"
#include "tests/support/program_run.h"

namespace yz {
namespace {

class ScreenshotTest : public ::testing::Test {
 protected:
  test::ProgramResult run(const std::string& arguments) {
    return test::run_program("QT_QPA_PLATFORM=offscreen " + test::shell_quoted(YZ_APP_BINARY) + " --config-dir " +
                                 test::shell_quoted(dir_.path().string()) + " " + arguments,
                             io_.path());
  }
  test::TempDir dir_;  // the configuration folder
  test::TempDir io_;   // the program's standard streams
};

TEST_F(ScreenshotTest, RendersTheStartedWindowAndExitsZero) {
  test::write_file(dir_.path() / "RegistrationKey.txt", R"({"AppID":"20240001","SecretKey":"secret"})");
  test::FakeService service({200, ""}, {200, "%E6%AC%A2%E8%BF%8E"});
  std::filesystem::path png = io_.path() / "window.png";
  test::ProgramResult result =
      run("--service-base-url " + service.base_url() + " --screenshot " + test::shell_quoted(png.string()));
  EXPECT_EQ(result.exit_code, 0) << result.err;
  QImage image(QString::fromStdString(png.string()));
  ASSERT_FALSE(image.isNull());
  // The client area: the outer 800 x 647 (the controls' 619 and the status
  // line) less the frame, never smaller than the controls need.
  EXPECT_LE(image.width(), 800);
  EXPECT_LE(image.height(), 647);
  EXPECT_GE(image.width(), 790);
  EXPECT_GE(image.height(), 609);
  EXPECT_EQ(service.requests(), 2);  // the start-up ran before the picture
}

TEST_F(ScreenshotTest, OnAFreshMachineIsNotHeldUpByTheSettingsDialog) {
  const std::filesystem::path png = io_.path() / "window.png";
  test::ProgramResult result = run("--screenshot " + test::shell_quoted(png.string()));
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_FALSE(QImage(QString::fromStdString(png.string())).isNull());
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "RegistrationKey.txt"));
}

TEST_F(ScreenshotTest, QtsOwnOptionsReachQtAndAScreenshotKeepsNoSize) {
  test::write_file(dir_.path() / "RegistrationKey.txt", R"({"AppID":"20240001","SecretKey":"secret"})");
  const std::filesystem::path png = io_.path() / "grown.png";
  test::ProgramResult result =
      run("-qwindowgeometry 1400x1000 --screenshot " + test::shell_quoted(png.string()) + " -platform offscreen");
  EXPECT_EQ(result.exit_code, 0) << result.err;
  const QImage image(QString::fromStdString(png.string()));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), QSize(1400, 1000));
  // The picture's run changes nothing for the next start.
  EXPECT_EQ(test::read_file(dir_.path() / "settings.json").find("window_width"), std::string::npos);

  // Qt's options go with the window only.
  result = run("-platform offscreen rewrite");
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_NE(result.err.find("-platform 只能用于 窗口"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace yz
