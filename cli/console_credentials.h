// The `credentials` command: enters the AppID and the secret key without the
// window, for people who use only the command line or the server.
#ifndef YANZHOU_CLI_CONSOLE_CREDENTIALS_H_
#define YANZHOU_CLI_CONSOLE_CREDENTIALS_H_

#include <iosfwd>

#include "cli/command_line.h"

namespace yz {

// Reads two lines from `in` (the AppID, then the secret key; UTF-8), trims
// their blanks and saves them as the settings dialog does: one atomic write
// of the credentials file, readable by its owner only, an unreadable file
// kept as RegistrationKey.txt.bak. Writes where they were saved to `out`;
// the key is never written anywhere but the file. Returns 0; 2 with one line
// on `err` when a key is empty or missing; 1 when the file cannot be saved.
int run_credentials_command(const CommandLine& line, std::istream& in, std::ostream& out, std::ostream& err);

// The same on the process's standard streams. When standard input is a
// terminal, it asks for each key on standard error and reads the secret key
// with echo off.
int run_credentials_command_on_standard_streams(const CommandLine& line);

}  // namespace yz

#endif  // YANZHOU_CLI_CONSOLE_CREDENTIALS_H_
