// `yanzhou --screenshot FILE.png` on Windows: the real program starts its
// Win32 window, renders it to the file and exits.
#include <windows.h>
#include <objbase.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/win32_view/window_test_support.h"
#include "win32_view/window_png.h"

namespace yz {
namespace {

// Runs the program with the arguments and waits for it; its exit code, or
// -1 when it could not start or did not end within a minute.
int run_program(const std::wstring& arguments) {
  const std::filesystem::path program(YZ_APP_BINARY);
  std::wstring command = L"\"" + program.wstring() + L"\" " + arguments;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return -1;
  }
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process.hProcess, &code);
  } else {
    TerminateProcess(process.hProcess, 1);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

class ScreenshotProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  void TearDown() override { CoUninitialize(); }
  int screenshot(const std::filesystem::path& png) {
    return run_program(L"--config-dir \"" + config_.path().wstring() + L"\" --screenshot \"" + png.wstring() + L"\"");
  }
  test::ScratchDir config_;
  test::ScratchDir out_;
};

TEST_F(ScreenshotProgramTest, RendersTheStartedWindowAndExitsZero) {
  std::ofstream(config_.path() / "RegistrationKey.txt") << R"({"AppID":"20240001","SecretKey":"secret"})";
  const std::filesystem::path png = out_.path() / "window.png";
  ASSERT_EQ(screenshot(png), 0);
  const Picture picture = load_picture(png);
  // The client area of the outer 800 x 647, less the frame.
  EXPECT_LE(picture.width, 800);
  EXPECT_LE(picture.height, 647);
  EXPECT_GE(picture.width, 760);
  EXPECT_GE(picture.height, 600);
  const std::set<std::uint32_t> colours(picture.pixels.begin(), picture.pixels.end());
  EXPECT_GT(colours.size(), 8u);
  // The picture's run changes nothing for the next start.
  std::ifstream settings(config_.path() / "settings.json");
  const std::string stored((std::istreambuf_iterator<char>(settings)), std::istreambuf_iterator<char>());
  EXPECT_EQ(stored.find("window_width"), std::string::npos);
}

TEST_F(ScreenshotProgramTest, OnAFreshMachineIsNotHeldUpByTheSettingsDialog) {
  const std::filesystem::path png = out_.path() / "fresh.png";
  ASSERT_EQ(screenshot(png), 0);
  EXPECT_GT(load_picture(png).width, 0);
  EXPECT_FALSE(std::filesystem::exists(config_.path() / "RegistrationKey.txt"));
}

TEST_F(ScreenshotProgramTest, AFileThatCannotBeWrittenEndsWithOne) {
  EXPECT_EQ(screenshot(out_.path() / "no-such-folder" / "window.png"), 1);
}

}  // namespace
}  // namespace yz
