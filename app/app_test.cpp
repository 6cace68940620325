#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <sys/wait.h>

#include "app/command_line.h"

using CupDuel::ParseCommandLine;

namespace {

TEST(CommandLine, ParsesOptionsAndRejectsBadOnes) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
  };
  std::vector<Case> cases = {
      {{}, true},
      {{"--headless", "--frames", "600", "--seed", "7", "--data-dir", "/tmp/x"}, true},
      {{"--help"}, true},
      {{"--bogus"}, false},
      {{"--frames"}, false},
      {{"--frames", "ten"}, false},
      {{"--frames", "-1"}, false},
      {{"--frames", "10x"}, false},
      {{"--seed", "-3"}, false},
      {{"--data-dir"}, false},
      {{"--accept-consent", "--remote-config", "file:///tmp/remote.json"}, true},
      {{"--remote-config"}, false},
      {{"--remote-config", "ftp://host/x"}, false},
      {{"--backend", "127.0.0.1:50051", "--backend-ca", "/tmp/ca.pem"}, true},
      {{"--backend", "localhost:1"}, true},
      {{"--backend"}, false},
      {{"--backend", "127.0.0.1"}, false},
      {{"--backend", "127.0.0.1:0"}, false},
      {{"--backend", "127.0.0.1:65536"}, false},
      {{"--backend", "bad host:80"}, false},
      {{"--backend", ":80"}, false},
      {{"--backend-ca"}, false},
  };
  for (auto& c : cases) {
    auto r = ParseCommandLine(c.args);
    EXPECT_EQ(r.ok, c.ok) << (c.args.empty() ? "(none)" : c.args[0]) << " " << r.error;
  }
  auto r = ParseCommandLine({"--headless", "--frames", "600", "--seed", "7", "--data-dir", "/tmp/x"});
  EXPECT_TRUE(r.options.headless);
  EXPECT_EQ(*r.options.frames, 600);
  EXPECT_EQ(*r.options.seed, 7u);
  EXPECT_EQ(r.options.dataDir, "/tmp/x");
  auto backend = ParseCommandLine({"--backend", "127.0.0.1:50051", "--backend-ca", "/tmp/ca.pem"});
  EXPECT_EQ(backend.options.backendHost, "127.0.0.1");
  EXPECT_EQ(backend.options.backendPort, 50051);
  EXPECT_EQ(backend.options.backendCa, "/tmp/ca.pem");
}

int RunBinary(const std::string& args, std::string* output) {
  std::string cmd = std::string(CUPDUEL_BINARY) + " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  std::array<char, 512> buf{};
  while (fgets(buf.data(), buf.size(), p)) output->append(buf.data());
  int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Executable, ExitStatusesAndUsage) {
  char tmpl[] = "/tmp/cupduel-app-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::string out;
  EXPECT_EQ(RunBinary("--unknown", &out), 2);
  EXPECT_NE(out.find("Usage: cupduel"), std::string::npos);
  out.clear();
  EXPECT_EQ(RunBinary("--help", &out), 0);
  EXPECT_NE(out.find("--frames N"), std::string::npos);
  out.clear();
  // First run: nobody accepts the consent popup, so the game waits in the loader.
  EXPECT_EQ(RunBinary("--headless --frames 600 --data-dir " + dir, &out), 0) << out;
  EXPECT_TRUE(std::filesystem::exists(dir + "/prefs.sqlite"));
  EXPECT_EQ(out.find("Scene Changed"), std::string::npos) << out;
  EXPECT_EQ(out.find("Game started"), std::string::npos) << out;
  out.clear();
  EXPECT_EQ(RunBinary("--headless --frames 600 --accept-consent --data-dir " + dir, &out), 0) << out;
  EXPECT_NE(out.find("Scene Changed"), std::string::npos) << out;
  EXPECT_NE(out.find("Game started"), std::string::npos) << out;
  out.clear();
  // The consent is stored now: the next run boots on its own.
  EXPECT_EQ(RunBinary("--headless --frames 600 --data-dir " + dir, &out), 0) << out;
  EXPECT_NE(out.find("Game started"), std::string::npos) << out;
  out.clear();
  EXPECT_EQ(RunBinary("--remote-config http://example.invalid/x", &out), 2) << "only file:// and https:// sources";
  std::filesystem::remove_all(dir);
}

}  // namespace
