// Time from process start to the first painted window: yanzhou (its whole
// start-up: credentials, language lists, every control) beside a minimal Qt
// window program doing the same outward work (show, first paint, save the
// picture, exit). Both run under the offscreen platform; each iteration is
// one process start, timed until it exits.
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

extern char** environ;

namespace {

std::string work_dir() {
  static std::string dir = [] {
    char pattern[] = "/dev/shm/yz-startup-XXXXXX";
    return std::string(mkdtemp(pattern) ? pattern : "/tmp");
  }();
  return dir;
}

bool run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  pid_t pid;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_YanzhouFirstPaint(benchmark::State& state) {
  std::string dir = work_dir();
  for (auto _ : state) {
    if (!run({YZ_APP_BINARY, "--config-dir", dir, "--screenshot", dir + "/yanzhou.png"})) {
      state.SkipWithError("yanzhou failed");
    }
  }
}
BENCHMARK(BM_YanzhouFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MinimalQtWindowFirstPaint(benchmark::State& state) {
  std::string dir = work_dir();
  for (auto _ : state) {
    if (!run({YZ_PEER_BINARY, dir + "/peer.png"})) state.SkipWithError("peer failed");
  }
}
BENCHMARK(BM_MinimalQtWindowFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
