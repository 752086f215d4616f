// The `serve` command: the local HTTP API (http_api_server.h) over the
// rewrite service, until SIGTERM or SIGINT.
#ifndef YANZHOU_CLI_CONSOLE_SERVE_H_
#define YANZHOU_CLI_CONSOLE_SERVE_H_

#include <iosfwd>

#include "cli/command_line.h"

namespace yz {

// Loads the keys, binds the address and serves; writes
// "yanzhou: listening on http://HOST:PORT" to `err` once requests are taken.
// Refuses to start (kExitUsage, one line on `err`) without usable keys,
// with a credentials file that cannot be read, on an address other than
// loopback without a token, or on an address that cannot be bound: a server
// without keys would only answer every request with the same error, which a
// collection tool may store as an article; a refusal at start is seen by the
// one who starts it. Returns kExitSuccess after a signal has stopped it.
int run_serve_command(const CommandLine& line, std::ostream& err);

}  // namespace yz

#endif  // YANZHOU_CLI_CONSOLE_SERVE_H_
