// The console side of the terminal seam on Windows, against a real console
// (the test's own, allocated when it has none): Chinese text and a
// character beyond the Basic Multilingual Plane reach the screen as UTF-16
// through write_to_console() and through std::cout once the standard
// streams are prepared, and the secret key's prompt reads typed keys with
// the echo off and puts the echo back afterwards.
#include <windows.h>

#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/terminal.h"

namespace yz {
namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fails when the process has a console already, which is as good. A
    // process that wine starts from a pipe is attached to a console that
    // cannot be opened: it takes a new one of its own.
    ::AllocConsole();
    output_ = open_console(L"CONOUT$");
    if (output_ == INVALID_HANDLE_VALUE) {
      ::FreeConsole();
      ASSERT_TRUE(::AllocConsole()) << ::GetLastError();
      output_ = open_console(L"CONOUT$");
    }
    input_ = open_console(L"CONIN$");
    ASSERT_NE(output_, INVALID_HANDLE_VALUE) << ::GetLastError();
    ASSERT_NE(input_, INVALID_HANDLE_VALUE) << ::GetLastError();
    // The standard handles the seam looks at: the console's, for the test.
    for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) saved_.push_back(::GetStdHandle(which));
    ::SetStdHandle(STD_INPUT_HANDLE, input_);
    ::SetStdHandle(STD_OUTPUT_HANDLE, output_);
    ::SetStdHandle(STD_ERROR_HANDLE, output_);
    ::GetConsoleMode(input_, &input_mode_);
    input_code_page_ = ::GetConsoleCP();
    ::FlushConsoleInputBuffer(input_);
    new_line();
  }

  void TearDown() override {
    if (saved_.size() == 3) {
      ::SetStdHandle(STD_INPUT_HANDLE, saved_[0]);
      ::SetStdHandle(STD_OUTPUT_HANDLE, saved_[1]);
      ::SetStdHandle(STD_ERROR_HANDLE, saved_[2]);
    }
    // A console shared with a shell gets its input settings back.
    if (input_code_page_ != 0) ::SetConsoleCP(input_code_page_);
    if (input_ != INVALID_HANDLE_VALUE) ::SetConsoleMode(input_, input_mode_);
    if (output_ != INVALID_HANDLE_VALUE) ::CloseHandle(output_);
    if (input_ != INVALID_HANDLE_VALUE) ::CloseHandle(input_);
  }

  static HANDLE open_console(const wchar_t* name) {
    return ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         0, nullptr);
  }

  // Starts the next write at the beginning of an empty line.
  void new_line() {
    DWORD written = 0;
    ::WriteConsoleW(output_, L"\r\n", 2, &written, nullptr);
  }

  COORD cursor() {
    CONSOLE_SCREEN_BUFFER_INFO info = {};
    EXPECT_TRUE(::GetConsoleScreenBufferInfo(output_, &info));
    return info.dwCursorPosition;
  }

  // `count` cells from `where` on, as UTF-16 units (one cell holds one unit:
  // a character beyond the BMP takes two, its surrogates).
  std::wstring cells(COORD where, int count) {
    std::wstring text(static_cast<std::size_t>(count), L'\0');
    DWORD read = 0;
    EXPECT_TRUE(::ReadConsoleOutputCharacterW(output_, text.data(), static_cast<DWORD>(count), where, &read))
        << ::GetLastError();
    text.resize(read);
    return text;
  }

  // Presses and releases the key of each character, as typing does.
  void type(std::wstring_view keys) {
    std::vector<INPUT_RECORD> records;
    for (wchar_t key : keys) {
      for (BOOL down : {TRUE, FALSE}) {
        INPUT_RECORD record = {};
        record.EventType = KEY_EVENT;
        record.Event.KeyEvent.bKeyDown = down;
        record.Event.KeyEvent.wRepeatCount = 1;
        record.Event.KeyEvent.wVirtualKeyCode = key == L'\r' ? VK_RETURN : 0;
        record.Event.KeyEvent.uChar.UnicodeChar = key;
        records.push_back(record);
      }
    }
    DWORD written = 0;
    ASSERT_TRUE(::WriteConsoleInputW(input_, records.data(), static_cast<DWORD>(records.size()), &written))
        << ::GetLastError();
    ASSERT_EQ(written, records.size());
  }

  // One line as the C runtime reads standard input: ReadFile on the
  // console, in the console's input code page.
  std::string read_line() {
    char buffer[256];
    DWORD read = 0;
    EXPECT_TRUE(::ReadFile(input_, buffer, sizeof buffer, &read, nullptr)) << ::GetLastError();
    return std::string(buffer, read);
  }

  HANDLE output_ = INVALID_HANDLE_VALUE;
  HANDLE input_ = INVALID_HANDLE_VALUE;
  std::vector<HANDLE> saved_;
  DWORD input_mode_ = 0;
  UINT input_code_page_ = 0;
};

TEST_F(ConsoleTest, WritesUtf8TextToTheConsoleAsUtf16) {
  ASSERT_TRUE(is_terminal(StandardStream::kOutput));
  const COORD start = cursor();
  EXPECT_EQ(write_to_console(StandardStream::kOutput, "砚舟 改写：𠀀!"), ConsoleWrite::kWritten);
  const std::wstring expected = L"砚舟 改写：\U00020000!";
  ASSERT_EQ(expected.size(), 9u);  // the astral character is two units
  EXPECT_EQ(cells(start, static_cast<int>(expected.size())), expected);
  EXPECT_EQ(write_to_console(StandardStream::kOutput, ""), ConsoleWrite::kWritten);
}

TEST_F(ConsoleTest, StandardOutputHoldsACutSequenceUntilItsRestArrives) {
  std::streambuf* original = std::cout.rdbuf();
  prepare_standard_streams();
  ASSERT_NE(std::cout.rdbuf(), original) << "std::cout is not written to the console";
  const COORD start = cursor();
  // 𠀀 is F0 A0 80 80 in UTF-8: its first half alone shows nothing.
  std::cout << "中文\xF0\xA0" << std::flush;
  EXPECT_EQ(cells(start, 2), L"中文");
  const COORD held = cursor();
  std::cout << "\x80\x80"
            << "。" << std::flush;
  const COORD after = cursor();
  std::cout.rdbuf(original);
  EXPECT_EQ(cells(start, 5), L"中文\U00020000。");
  EXPECT_EQ(after.X - held.X, 3);
}

TEST_F(ConsoleTest, SecretKeyIsReadWithoutEchoAndTheEchoComesBack) {
  ASSERT_TRUE(::SetConsoleMode(input_, ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
  ASSERT_TRUE(::SetConsoleCP(CP_UTF8));
  // With the echo on, typed keys show where the cursor was.
  COORD start = cursor();
  type(L"ab\r");
  EXPECT_EQ(read_line(), "ab\r\n");
  EXPECT_EQ(cells(start, 2), L"ab");

  new_line();
  start = cursor();
  {
    EchoOff quiet;
    DWORD mode = 0;
    ASSERT_TRUE(::GetConsoleMode(input_, &mode));
    EXPECT_EQ(mode & ENABLE_ECHO_INPUT, 0u);
    type(L"密钥s3\r");
    EXPECT_EQ(read_line(), "密钥s3\r\n");
    EXPECT_EQ(cells(start, 4), L"    ");
    EXPECT_EQ(cursor().X, start.X);
  }
  DWORD mode = 0;
  ASSERT_TRUE(::GetConsoleMode(input_, &mode));
  EXPECT_NE(mode & ENABLE_ECHO_INPUT, 0u);
  // The Enter the console did not show: the next output starts a new line.
  EXPECT_EQ(cursor().X, 0);
  EXPECT_EQ(cursor().Y, start.Y + 1);
}

}  // namespace
}  // namespace yz
