// Command-line and environment resolution into one Settings value.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/command_line.h"
#include "tests/support/app_fixtures.h"

namespace yz {
namespace {

// Wraps the map in an EnvironmentLookup. The lambda holds its own copy of the map, a name not in
// it gives nullopt, and an empty value is returned as "", leaving parse_command_line to decide
// what empty means.
EnvironmentLookup environment(std::map<std::string, std::string> values) {
  return [values](const std::string& name) -> std::optional<std::string> {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

// Three layers for the same settings: first the environment alone, then options that override it,
// then neither, which leaves the defaults.
TEST(SettingsTest, CommandLineWinsOverEnvironmentWhichWinsOverDefaults) {
  test::TempDir program_dir;
  auto env = environment({{"YANZHOU_CONFIG_DIR", "/env/cfg"},
                          {"YANZHOU_TRANSLATE_URL", "http://env.example/api"},
                          {"YANZHOU_SERVICE_BASE_URL", "http://svc.example/a/"},
                          {"YANZHOU_SITE_ADDRESS", "www.example.org"}});

  // With no arguments the command is kWindow, and credentials_path() joins config_dir with
  // "RegistrationKey.txt".
  CommandLineResult from_env = parse_command_line({}, env, program_dir.path().string());
  ASSERT_TRUE(from_env.ok) << from_env.error;
  EXPECT_EQ(from_env.line.command, Command::kWindow);
  EXPECT_EQ(from_env.line.settings.config_dir, "/env/cfg");
  EXPECT_EQ(from_env.line.settings.translate_url, "http://env.example/api");
  EXPECT_EQ(from_env.line.settings.service_base_url, "http://svc.example/a/");
  EXPECT_EQ(from_env.line.settings.site_address, "www.example.org");
  EXPECT_EQ(from_env.line.settings.credentials_path(), "/env/cfg/RegistrationKey.txt");

  // Options are taken both before and after the command word, in both "--name value" and
  // "--name=value" forms, and "in.txt" becomes the input file.
  CommandLineResult from_args = parse_command_line({"--config-dir", "/cli/cfg", "--translate-url=http://127.0.0.1:9/x",
                                                    "rewrite", "in.txt", "--service-base-url", "https://cli.example/"},
                                                   env, program_dir.path().string());
  ASSERT_TRUE(from_args.ok) << from_args.error;
  EXPECT_EQ(from_args.line.command, Command::kRewrite);
  EXPECT_EQ(from_args.line.input_file, "in.txt");
  EXPECT_EQ(from_args.line.settings.config_dir, "/cli/cfg");
  EXPECT_EQ(from_args.line.settings.translate_url, "http://127.0.0.1:9/x");
  EXPECT_EQ(from_args.line.settings.service_base_url, "https://cli.example/");

  // program_dir is a writable temporary folder, so config_dir defaults to it.
  CommandLineResult defaults = parse_command_line({"rewrite", "-"}, environment({{"YANZHOU_SERVICE_BASE_URL", ""}}),
                                                  program_dir.path().string());
  ASSERT_TRUE(defaults.ok) << defaults.error;
  EXPECT_EQ(defaults.line.settings.config_dir, program_dir.path().string());
  EXPECT_FALSE(defaults.line.settings.translate_url.has_value());
  EXPECT_FALSE(defaults.line.settings.service_base_url.has_value());  // empty counts as unset
  EXPECT_FALSE(defaults.line.input_file.has_value());                 // "-" is standard input
  EXPECT_EQ(defaults.line.settings.site_address, "");
}

// dir/file/bin cannot be created because "file" is a regular file, so the program folder is passed
// over. XDG_CONFIG_HOME plus "/yanzhou" is used when set, otherwise HOME plus "/.config/yanzhou".
TEST(SettingsTest, UnwritableProgramFolderFallsBackToTheUserConfigFolder) {
  // A path below a regular file can be written by no one, root included.
  test::TempDir dir;
  test::write_file(dir.path() / "file", "x");
  std::string program_dir = (dir.path() / "file" / "bin").string();
  CommandLineResult xdg = parse_command_line({}, environment({{"XDG_CONFIG_HOME", "/home/u/.cfg"}}), program_dir);
  ASSERT_TRUE(xdg.ok);
  EXPECT_EQ(xdg.line.settings.config_dir, "/home/u/.cfg/yanzhou");
  CommandLineResult home = parse_command_line({}, environment({{"HOME", "/home/u"}}), program_dir);
  ASSERT_TRUE(home.ok);
  EXPECT_EQ(home.line.settings.config_dir, "/home/u/.config/yanzhou");
}

TEST(SettingsTest, AFolderOfInstalledProgramsNeverHoldsTheConfiguration) {
  // Root may write /usr/bin; keys and history written there would be the
  // system's. A folder the user put the program in still holds them.
  auto env = environment({{"XDG_CONFIG_HOME", "/home/u/.cfg"}});
  // Each of these system folders is passed over whatever its permissions, here in favour of
  // XDG_CONFIG_HOME.
  for (const char* installed : {"/usr/bin", "/usr/local/bin", "/bin", "/sbin"}) {
    CommandLineResult parsed = parse_command_line({}, env, installed);
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.line.settings.config_dir, "/home/u/.cfg/yanzhou") << installed;
  }
  test::TempDir own;
  // A temporary folder the test owns is writable and not a system folder, so it keeps the
  // configuration.
  EXPECT_EQ(parse_command_line({}, env, own.path().string()).line.settings.config_dir, own.path().string());
}

TEST(SettingsTest, HelpAndVersion) {
  auto env = environment({});
  // -h after a command gives help on that command. Words after --help name the topic by their
  // first word only ("history"), and plain --help has an empty topic.
  EXPECT_EQ(parse_command_line({"--help"}, env, "/").line.command, Command::kHelp);
  EXPECT_EQ(parse_command_line({"rewrite", "-h"}, env, "/").line.command, Command::kHelp);
  EXPECT_EQ(parse_command_line({"rewrite", "-h"}, env, "/").line.help_topic, "rewrite");
  EXPECT_EQ(parse_command_line({"--help", "history", "show", "3"}, env, "/").line.help_topic, "history");
  EXPECT_EQ(parse_command_line({"--help"}, env, "/").line.help_topic, "");
  EXPECT_EQ(parse_command_line({"--version"}, env, "/").line.command, Command::kVersion);
  EXPECT_NE(usage_text().find("--service-base-url"), std::string::npos);
  EXPECT_NE(version_text().find("2.36"), std::string::npos);
}

// Every entry has at least one element, since args[0] labels the failures.
TEST(SettingsTest, BadCommandLinesAreRefusedWithAMessage) {
  const std::vector<std::vector<std::string>> bad = {
      {"--service-base-url", "http://svc.example/a"},  // no trailing "/"
      {"--service-base-url", "ftp://svc.example/"},
      {"--translate-url", "not a url"},
      {"--config-dir"},  // value missing
      {"--config-dir="},
      {"--frobnicate"},
      {"translate"},  // unknown command
      {"rewrite", "a.txt", "b.txt"},
      {"rewrite", "--screenshot", "x.png"},
  };
  // Every refusal must come with a non-empty message on one line.
  for (const auto& args : bad) {
    CommandLineResult result = parse_command_line(args, environment({}), "/");
    EXPECT_FALSE(result.ok) << args[0];
    EXPECT_FALSE(result.error.empty()) << args[0];
    EXPECT_EQ(result.error.find('\n'), std::string::npos);
  }
  // The same trailing "/" rule holds for the environment value, and the message quotes "/".
  CommandLineResult env_bad =
      parse_command_line({}, environment({{"YANZHOU_SERVICE_BASE_URL", "http://svc.example/no-slash"}}), "/");
  EXPECT_FALSE(env_bad.ok);
  EXPECT_NE(env_bad.error.find("\"/\""), std::string::npos) << env_bad.error;
}

TEST(SettingsTest, ServeOptionsGoWithServeOnly) {
  auto env = environment({{"YANZHOU_SERVE_TOKEN", "from-env"}});
  CommandLineResult defaults = parse_command_line({"serve"}, env, "/");
  ASSERT_TRUE(defaults.ok) << defaults.error;
  EXPECT_EQ(defaults.line.command, Command::kServe);
  EXPECT_EQ(defaults.line.serve.listen, "127.0.0.1:8787");
  EXPECT_EQ(defaults.line.serve.token, "from-env");
  EXPECT_EQ(defaults.line.serve.queue_limit, 64u);

  // --queue 0 is accepted, while "-1" and "many" below are not.
  CommandLineResult given =
      parse_command_line({"serve", "--listen", "0.0.0.0:9000", "--token=t", "--queue", "0"}, env, "/");
  ASSERT_TRUE(given.ok) << given.error;
  EXPECT_EQ(given.line.serve.listen, "0.0.0.0:9000");
  EXPECT_EQ(given.line.serve.token, "t");
  EXPECT_EQ(given.line.serve.queue_limit, 0u);

  // The token of the environment is no error for the other commands.
  EXPECT_TRUE(parse_command_line({"rewrite"}, env, "/").ok);
  // --listen and --token are refused outside serve, and serve takes no extra word. Every entry has
  // two elements, since the message prints args[1].
  const std::vector<std::string> refused[] = {
      {"rewrite", "--listen", "127.0.0.1:1"}, {"--token", "t"},   {"serve", "--queue", "-1"},
      {"serve", "--queue", "many"},           {"serve", "extra"},
  };
  for (const auto& args : refused) {
    CommandLineResult result = parse_command_line(args, env, "/");
    EXPECT_FALSE(result.ok) << args[0] << " " << args[1];
    EXPECT_FALSE(result.error.empty());
  }
}

}  // namespace
}  // namespace yz
