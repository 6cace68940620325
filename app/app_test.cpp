/*
 * Checks the command-line parser by calling it, and the built program by running it as a real
 * process and judging its exit status, its printed lines and the files it leaves. The program is
 * reached mainly in two ways: shell helpers that block until it ends, and a child-process class
 * that keeps the pipe and the process id, so a test can set a time limit, send signals or look at
 * the run from outside. Several tests run the program more than once on one temporary folder, and
 * there the order matters: an earlier run leaves the consent, progress or lock that a later one
 * meets. The fault tests share a fixture that owns such a folder and deletes it afterwards.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/wait.h>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/command_line.h"
#include "engine/prefs/preferences_store.h"

using CupDuel::ParseCommandLine;

namespace {

// The table checks acceptance alone, one argument list per row; the stored values are checked on a
// few accepted lists below it. Several refused rows sit just past a limit: 89 and 16385 for a
// window side, 0 and 65536 for a port, 0 and 100001 for autoplay matches.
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
      {{"--headless", "--autoplay", "3"}, true},
      {{"--headless", "--autoplay", "100000"}, true},
      // The scripted player plays in the window too.
      {{"--autoplay", "3"}, true},
      {{"--window", "720x1280"}, true},
      {{"--window", "540"}, false},
      {{"--window", "0x960"}, false},
      {{"--window", "540x960x2"}, false},
      {{"--window", "89x960"}, false},
      {{"--window", "540x16385"}, false},
      {{"--window"}, false},
      {{"--frames", "30", "--screenshot", "/tmp/shot.png"}, true},
      {{"--screenshot", "/tmp/shot.png"}, false},
      {{"--headless", "--frames", "30", "--screenshot", "/tmp/shot.png"}, false},
      {{"--frames", "30", "--screenshot"}, false},
      {{"--frames", "0", "--screenshot", "/tmp/shot.png"}, false},
      {{"--headless", "--autoplay", "0"}, false},
      {{"--headless", "--autoplay", "-2"}, false},
      {{"--headless", "--autoplay", "three"}, false},
      {{"--headless", "--autoplay", "100001"}, false},
      {{"--headless", "--autoplay"}, false},
  };
  for (auto& c : cases) {
    auto r = ParseCommandLine(c.args);
    // The parser's own error text is added to the failure message, so a row refused for an
    // unexpected reason shows which check caught it.
    EXPECT_EQ(r.ok, c.ok) << (c.args.empty() ? "(none)" : c.args[0]) << " " << r.error;
  }
  auto sized = ParseCommandLine({"--window", "720x1280", "--frames", "5", "--screenshot", "a.png"});
  EXPECT_EQ(sized.options.windowWidth, 720);
  EXPECT_EQ(sized.options.windowHeight, 1280);
  EXPECT_EQ(sized.options.screenshot, "a.png");
  // With no --window the size stays at the defaults held in the options, 540 by 960, the same
  // numbers the usage text prints.
  EXPECT_EQ(ParseCommandLine({}).options.windowWidth, 540);
  EXPECT_EQ(ParseCommandLine({}).options.windowHeight, 960);
  auto r = ParseCommandLine({"--headless", "--frames", "600", "--seed", "7", "--data-dir", "/tmp/x"});
  EXPECT_TRUE(r.options.headless);
  // Frames and seed are optionals, so they are dereferenced here; a list without these options
  // leaves them empty rather than zero.
  EXPECT_EQ(*r.options.frames, 600);
  EXPECT_EQ(*r.options.seed, 7u);
  EXPECT_EQ(r.options.dataDir, "/tmp/x");
  auto backend = ParseCommandLine({"--backend", "127.0.0.1:50051", "--backend-ca", "/tmp/ca.pem"});
  EXPECT_EQ(backend.options.backendHost, "127.0.0.1");
  EXPECT_EQ(backend.options.backendPort, 50051);
  EXPECT_EQ(backend.options.backendCa, "/tmp/ca.pem");
}

// A program's exit status, with its output and error in `output`.
int RunProgram(const std::string& program, const std::string& args, std::string* output,
               const std::string& environment = "") {
  // A remote configuration address set in the developer's shell would change the runs, so env
  // drops it first. The extra environment is placed where env reads NAME=value pairs, before the
  // program. The whole text goes through the shell, so arguments with spaces or shell characters
  // would need quoting.
  std::string cmd = "env -u CUPDUEL_REMOTE_CONFIG_URL " + environment + " " + program + " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  // Output is read up to end of file before pclose, so a long output cannot fill the pipe and
  // block the program. Text is appended: a caller that reuses one string has to clear it between
  // runs.
  std::array<char, 512> buf{};
  while (fgets(buf.data(), buf.size(), p)) output->append(buf.data());
  int status = pclose(p);
  // -1 stands for a run with no exit status of its own, and so cannot be mistaken for one of the
  // statuses 0 to 255.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunBinary(const std::string& args, std::string* output, const std::string& environment = "") {
  return RunProgram(CUPDUEL_BINARY, args, output, environment);
}

// A simulated run lets worker work finish before game time passes it: the same options, seed and
// stored data give the same lines in the same order however slow the workers are.
TEST(Executable, SimulatedRunsGiveTheSameLinesHoweverSlowTheWorkers) {
  std::vector<std::string> outputs;
  for (int latencyMs : {0, 60}) {
    SCOPED_TRACE(latencyMs);
    // Each run gets its own new folder, since data stored by the first would change the second.
    // The two folder names differ, so the comparison at the end also needs the program to keep
    // this path out of its lines.
    char tmpl[] = "/tmp/cupduel-app-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::ofstream(dir + "/remote.json") << R"({"world_change_interval": "5"})";
    std::string out;
    EXPECT_EQ(RunBinary("--headless --frames 30 --accept-consent --seed 7 --data-dir " + dir +
                            " --remote-config file://" + dir + "/remote.json",
                        &out, "CUPDUEL_TASK_LATENCY_MS=" + std::to_string(latencyMs)),
              0)
        << out;
    EXPECT_NE(out.find("Game started"), std::string::npos) << out;
    outputs.push_back(out);
    std::filesystem::remove_all(dir);
  }
  // Standard error is merged into both texts, so its lines and their place among the others have
  // to agree too.
  EXPECT_EQ(outputs[0], outputs[1]);
}

TEST(Executable, ExitStatusesAndUsage) {
  char tmpl[] = "/tmp/cupduel-app-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::string out;
  // A refused command line gives status 2 and prints the usage as well, while --help prints the
  // same usage with status 0.
  EXPECT_EQ(RunBinary("--unknown", &out), 2);
  EXPECT_NE(out.find("Usage: cupduel"), std::string::npos);
  out.clear();
  EXPECT_EQ(RunBinary("--help", &out), 0);
  EXPECT_NE(out.find("--frames N"), std::string::npos);
  // The usage names every exit status the program gives.
  for (const char* status : {"Exit status:", "\n  0 ", "\n  1 ", "\n  2 ", "\n  130 "})
    EXPECT_NE(out.find(status), std::string::npos) << status;
  out.clear();
  // First run: nobody accepts the consent popup, so the game waits in the loader.
  EXPECT_EQ(RunBinary("--headless --frames 600 --data-dir " + dir, &out), 0) << out;
  // The preferences file exists even though the run never got past the popup, so the folder is set
  // up before consent is given.
  EXPECT_TRUE(std::filesystem::exists(dir + "/prefs.sqlite"));
  EXPECT_EQ(out.find("Scene Changed"), std::string::npos) << out;
  EXPECT_EQ(out.find("Game started"), std::string::npos) << out;
  out.clear();
  // This uses the same folder as the run before and differs only in --accept-consent, so the scene
  // change and the start of the game are down to the consent. The next run drops the option again
  // and relies on what this one stored.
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

// With nobody to answer the popup no match can be played, so the run has to end by itself with
// status 1 and name the option that helps, instead of waiting for good.
TEST(Executable, AutoplayOnAFreshFolderWithoutConsentSaysThePopupIsWaiting) {
  char tmpl[] = "/tmp/cupduel-app-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::string out;
  EXPECT_EQ(RunBinary("--headless --autoplay 1 --seed 3 --data-dir " + dir, &out), 1) << out;
  EXPECT_NE(out.find("consent popup is waiting"), std::string::npos) << out;
  EXPECT_NE(out.find("--accept-consent"), std::string::npos) << out;
  EXPECT_EQ(out.find("Game started"), std::string::npos) << out;
  std::filesystem::remove_all(dir);
}

// The built program as a child process, with every wait bounded; killed on the way out.
class Child {
 public:
  // Starts the program with standard output and standard error joined in one pipe. The environment
  // pairs are set after the fork, so they reach this child and leave the test process and later
  // children as they were.
  Child(const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::string>>& env = {}) {
    int fds[2];
    // Close-on-exec keeps the pipe's own descriptors out of the started program and out of
    // children started later. The copies dup2 makes do not carry the flag, so the program still
    // has its two output streams.
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    _pid = fork();
    if (_pid == 0) {
      dup2(fds[1], STDOUT_FILENO);
      dup2(fds[1], STDERR_FILENO);
      for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
      // By convention the first argument is the program's name, and execv needs a null pointer
      // after the last one. The casts are there because execv takes non-const pointers; it does
      // not change the strings.
      std::vector<char*> argv{const_cast<char*>(CUPDUEL_BINARY)};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(CUPDUEL_BINARY, argv.data());
      // Reached only when execv fails. _exit ends the forked copy without running the test
      // process's exit handlers or flushing its buffered output a second time; 127 is the shell's
      // status for a command that was not found.
      _exit(127);
    }
    // The parent gives up its write end; while it stayed open, reading would not reach end of file
    // after the child had ended.
    close(fds[1]);
    _out = fds[0];
  }
  ~Child() {
    // A stored status means the process has been reaped, and its id may belong to another process
    // by now, so the kill is limited to a child that was not waited for. The waitpid after it
    // keeps a zombie from staying behind.
    if (_pid > 0 && !_status) {
      kill(_pid, SIGKILL);
      waitpid(_pid, nullptr, 0);
    }
    if (_out >= 0) close(_out);
  }
  // Reads output until it holds text or the limit passes.
  bool WaitFor(const std::string& text, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    // The search covers everything read so far, so text that arrived during an earlier call is
    // found at once and nothing is consumed.
    while (_output.find(text) == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // Read gives up on a timeout and also when the child has closed its output. The text is
      // searched once more in either case, so the answer depends on what arrived and not on why
      // reading stopped.
      if (left.count() <= 0 || !Read(static_cast<int>(left.count()))) return _output.find(text) != std::string::npos;
    }
    return true;
  }
  // The exit status, or nothing when the child did not end within the limit.
  std::optional<int> Wait(std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    // The status is kept after the first success, so another call returns it without asking the
    // kernel about a process already reaped.
    while (!_status) {
      int status = 0;
      pid_t done = waitpid(_pid, &status, WNOHANG);
      if (done == _pid) {
        // A death by signal is given the shell's way, as 128 plus the signal number: SIGKILL, 9,
        // becomes 137. A program that itself exits with 137 reads the same.
        _status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      // This does two jobs: it paces the loop at up to 20 ms a round, and it empties the pipe,
      // without which a child that prints a lot would block on a full pipe and never end.
      Read(20);
    }
    // The child may have written its last lines just before it ended; they are still in the pipe
    // and are collected without waiting.
    while (Read(0)) {}
    return _status;
  }
  void Signal(int sig) { kill(_pid, sig); }
  pid_t pid() const { return _pid; }
  const std::string& output() const { return _output; }

 private:
  // One bounded step of reading: waits at most the given time and appends up to 4096 bytes. False
  // covers a timeout, end of file and an error alike, so callers that care look at the text or at
  // the process itself.
  bool Read(int timeoutMs) {
    pollfd p{_out, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    char buf[4096];
    ssize_t n = read(_out, buf, sizeof buf);
    if (n <= 0) return false;
    _output.append(buf, static_cast<size_t>(n));
    return true;
  }
  pid_t _pid = -1;
  int _out = -1;
  std::string _output;
  // Empty until the child has been reaped; the destructor takes an empty value to mean that there
  // is still a process to kill.
  std::optional<int> _status;
};

// An upper bound for a stuck run, not an expected duration: the waits return as soon as the text
// or the exit is there.
constexpr auto kRunLimit = std::chrono::seconds(60);

// What a running process has mapped, as its maps file lists it.
std::string MappedFiles(pid_t pid) {
  // The listing is a snapshot and the process has to be alive for it. When the file cannot be
  // opened the result is empty text, so a test that looks for missing names first has to find one
  // that must be there.
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::stringstream text;
  text << maps.rdbuf();
  return text.str();
}

// A headless run is the game without a window: the window's libraries are the window program's,
// and libcurl is opened only by a request, which a run without hosts never makes.
TEST(Executable, AHeadlessRunMapsNeitherTheWindowsLibrariesNorLibcurl) {
  char tmpl[] = "/tmp/cupduel-app-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  // The large frame count keeps the run going long enough to be looked at; the test then ends it
  // by signal and does not wait for the frames.
  Child run({"--headless", "--accept-consent", "--frames", "1000000", "--data-dir", dir});
  ASSERT_TRUE(run.WaitFor("Game started", kRunLimit)) << run.output();
  std::string maps = MappedFiles(run.pid());
  // Shows that the listing was really read. On an empty one the checks below would pass without
  // proving anything.
  ASSERT_NE(maps.find("libsqlite3"), std::string::npos) << maps;
  for (const char* library : {"libSDL2", "libepoxy", "libpng", "libcurl", "libX11"})
    EXPECT_EQ(maps.find(library), std::string::npos) << library;
  run.Signal(SIGTERM);
  EXPECT_TRUE(run.Wait(kRunLimit));
  std::filesystem::remove_all(dir);
}

// Files of the folder a process has open, by their paths.
std::vector<std::string> OpenFilesIn(pid_t pid, const std::filesystem::path& folder) {
  std::vector<std::string> open;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::filesystem::path target = std::filesystem::read_symlink(entry.path(), ec);
    if (!ec && target.parent_path() == folder) open.push_back(target.filename().string());
  }
  return open;
}

// A run started as another ends takes the folder's lock the moment it is let go; by then the
// preferences must be closed, or the new run finds its database held by the old one. The ending
// run is stopped the moment the lock is free and its open files looked at.
TEST(Executable, ThePreferencesAreClosedBeforeTheFoldersLockIsLetGo) {
  char tmpl[] = "/tmp/cupduel-app-XXXXXX";
  std::filesystem::path dir = mkdtemp(tmpl);
  // The log lies beside the folder and not in it, so the run's own open output is not counted
  // among the folder's files.
  std::filesystem::path log = dir.string() + ".log";
  int looked = 0;
  // Catching the moment is a matter of timing, so a run that ended too early is tried again, up to
  // four times, and the first successful look ends the loop.
  for (int attempt = 0; attempt < 4 && looked == 0; ++attempt) {
    pid_t pid = fork();
    if (pid == 0) {
      // Output goes to a file here because nobody empties a pipe while the parent is busy polling
      // the lock. Truncating it removes the \"Game started\" of an earlier attempt.
      int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
      std::string data = dir.string();
      execl(CUPDUEL_BINARY, CUPDUEL_BINARY, "--headless", "--accept-consent", "--frames", "600", "--data-dir",
            data.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    // Once the game is up the run holds the lock.
    auto deadline = std::chrono::steady_clock::now() + kRunLimit;
    std::string text;
    while (text.find("Game started") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      std::ifstream in(log);
      text.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_NE(text.find("Game started"), std::string::npos) << text;
    // A flock belongs to the open file description, so this separate open competes with the run's
    // lock instead of sharing it.
    int lock = ::open((dir / "cupduel.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    int status = 0;
    bool ended = false;
    // Tries every 50 microseconds to get the lock, which succeeds only after the run has let it
    // go. A run that ends first is reaped here and its status kept, and the look is skipped for
    // this attempt.
    while (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
      if (waitpid(pid, &status, WNOHANG) == pid) {
        ended = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    if (!ended) {
      kill(pid, SIGSTOP);
      // WUNTRACED makes waitpid report a stop as well as an exit. Waiting for it matters: kill
      // only sends the signal, and the open files must not be listed while the run is still
      // moving.
      ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
      // A run already in the kernel's exit does not stop; its files are closed with the process.
      if (WIFSTOPPED(status)) {
        ++looked;
        // The expected list is empty, so neither the database nor the lock file itself may still
        // be open at this point.
        EXPECT_EQ(OpenFilesIn(pid, dir), std::vector<std::string>{});
        // A stopped process cannot finish, so it is continued before the wait for its real exit,
        // which overwrites the stop status.
        kill(pid, SIGCONT);
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
      }
    }
    ::close(lock);
    // The status comes from whichever wait saw the end: the one in the lock loop, the one after
    // the stop signal, or the last one.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
  }
  // Without a single look nothing was tested, so that counts as a failure and not as a pass.
  EXPECT_GT(looked, 0) << "every run had ended before it could be stopped";
  std::filesystem::remove_all(dir);
  std::filesystem::remove(log);
}

// Without the window program beside it, a run that asks for a window says so and exits 2.
TEST(Executable, AWindowedStartWithoutTheWindowProgramSaysWhatIsMissing) {
  // A hard link in a folder of its own: the program looks for its window program beside itself.
  char tmpl[] = "cupduel-alone-XXXXXX";
  std::filesystem::path alone = std::filesystem::absolute(mkdtemp(tmpl));
  std::error_code ec;
  std::filesystem::create_hard_link(CUPDUEL_BINARY, alone / "cupduel", ec);
  if (ec) std::filesystem::copy_file(CUPDUEL_BINARY, alone / "cupduel", ec);
  ASSERT_FALSE(ec) << ec.message();
  std::string out;
  EXPECT_EQ(RunProgram((alone / "cupduel").string(), "--frames 5 --data-dir " + (alone / "data").string(), &out), 2)
      << out;
  EXPECT_NE(out.find("cupduel: the window program " + (alone / "cupduel_window").string() + " cannot be started"),
            std::string::npos)
      << out;
  // Nothing was started: no data folder was made.
  EXPECT_FALSE(std::filesystem::exists(alone / "data"));
  std::filesystem::remove_all(alone);
}

// Gives each test a new folder, held in dir, and the helpers to run the program on it. The fields
// start afresh for every test because the framework builds a new fixture object each time.
class ExecutableFaults : public ::testing::Test {
 protected:
  std::filesystem::path dir;
  void SetUp() override {
    char tmpl[] = "/tmp/cupduel-app-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  void TearDown() override {
    std::error_code ec;
    // A folder without owner access could not be emptied, so the rights are opened first. The
    // error codes are ignored: a failed clean-up neither throws nor changes the result of the
    // test.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(dir, ec);
  }
  // Two headless matches into the folder's data/, seed 9.
  std::vector<std::string> TwoMatchesArgs() const {
    return {"--headless", "--autoplay", "2", "--accept-consent", "--seed", "9", "--data-dir", (dir / "data").string()};
  }
  // A run that must end well.
  void PlayOnce(const std::vector<std::string>& args) {
    Child run(args);
    std::optional<int> status = run.Wait(kRunLimit);
    ASSERT_TRUE(status);
    ASSERT_EQ(*status, 0) << run.output();
  }
  // A copy of the authored assets with one file replaced (empty text: removed).
  std::string AssetsWith(const std::string& file, const std::string& text) {
    // The counter goes into the folder's name, assets-1, assets-2 and so on, so one test can hold
    // several damaged copies at once and each differs from the source in a single file.
    std::filesystem::path assets = dir / ("assets-" + std::to_string(++_copies));
    std::filesystem::copy(std::filesystem::path(CUPDUEL_SOURCE_DIR) / "data", assets,
                          std::filesystem::copy_options::recursive);
    if (text.empty())
      std::filesystem::remove(assets / file);
    else
      std::ofstream(assets / file, std::ios::trunc) << text;
    return assets.string();
  }

 private:
  int _copies = 0;
};

TEST_F(ExecutableFaults, RefusedStartsExitTwoWithTheirOwnMessage) {
  std::ofstream(dir / "a-file") << "x";
  std::string data = (dir / "data").string();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
    std::string message;
  };
  // A name of 300 characters is over the 255 bytes that common Linux file systems allow. The frame
  // count has 20 digits and does not fit a 64-bit number, so it fails in the conversion, before
  // any comparison with the program's own limit.
  const std::vector<Case> cases = {
      {"a file as the data folder", {"--data-dir", (dir / "a-file").string()}, {}, "a-file is not a folder"},
      {"too long a name", {"--data-dir", (dir / std::string(300, 'n')).string()}, {}, "has a name longer than"},
      {"remote config from the environment",
       {"--data-dir", data},
       {{"CUPDUEL_REMOTE_CONFIG_URL", "http://127.0.0.1:9/x"}},
       "CUPDUEL_REMOTE_CONFIG_URL takes a file:// or https:// URL"},
      {"an empty option name", {""}, {}, "an empty option name"},
      {"frames out of range",
       {"--frames", "99999999999999999999"},
       {},
       "--frames 99999999999999999999 is out of range"},
      {"a broken consent settings asset",
       {"--data-dir", data},
       {{"CUPDUEL_ASSET_DIR", AssetsWith("Consent/UserConsentSettings.json", R"({"cmpFlowEnabled": )")}},
       "Consent/UserConsentSettings.json: not valid JSON"},
      {"a missing consent settings asset",
       {"--data-dir", data},
       {{"CUPDUEL_ASSET_DIR", AssetsWith("Consent/UserConsentSettings.json", "")}},
       "Consent/UserConsentSettings.json: missing data asset"},
      {"a missing consent localisation asset",
       {"--data-dir", data},
       {{"CUPDUEL_ASSET_DIR", AssetsWith("Consent/UserConsentLocalization.json", "")}},
       "Consent/UserConsentLocalization.json)"},
      {"an SDK settings asset with a bad member",
       {"--data-dir", data},
       {{"CUPDUEL_ASSET_DIR", AssetsWith("OrvSettings.json", "[1, 2]")}},
       "OrvSettings.json: member '(root)' is not an object"},
      {"a broken table asset",
       {"--data-dir", data},
       {{"CUPDUEL_ASSET_DIR", AssetsWith("Environment/Table.json", "[1, 2]")}},
       "Environment/Table.json: member '(root)'"},
      {"a broken ad mediation asset",
       {"--data-dir", data},
       {{"CUPDUEL_ASSET_DIR", AssetsWith("AdMediation/AdMediationSettings.json", R"({"showSeconds": -1})")}},
       "AdMediationSettings.json: member 'showSeconds'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The frame count goes first so that a start wrongly let through ends after 30 frames with
    // status 0 and shows up as a wrong status, not as a hang.
    std::vector<std::string> args{"--headless", "--frames", "30"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Child child(args, c.env);
    std::optional<int> status = child.Wait(kRunLimit);
    ASSERT_TRUE(status) << "did not end";
    EXPECT_EQ(*status, 2) << child.output();
    EXPECT_NE(child.output().find(c.message), std::string::npos) << child.output();
    EXPECT_EQ(child.output().find("Game started"), std::string::npos) << child.output();
  }
}

TEST_F(ExecutableFaults, ProgressThatCannotBeSavedIsSaidAndTheRunFails) {
  const std::vector<std::string> args = TwoMatchesArgs();
  ASSERT_NO_FATAL_FAILURE(PlayOnce(args)) << "a first run makes the saved progress";
  // As on a full disk: no file of the run may grow past the size the database has now.
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit full = old;
  // Only the soft limit is lowered. The hard limit stays, since an unprivileged process could not
  // raise it again afterwards.
  full.rlim_cur = static_cast<rlim_t>(std::filesystem::file_size(dir / "data" / "prefs.sqlite"));
  // Growing past the limit raises SIGXFSZ, which by default kills the process. An ignored signal
  // stays ignored across fork and exec, so in the child the write fails with an error that the
  // program can report.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &full);
  // The child takes over the limit at the fork. It is put back right after, so the test process
  // itself can write files again.
  Child second(args);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  std::optional<int> status = second.Wait(kRunLimit);
  ASSERT_TRUE(status) << "did not end";
  EXPECT_EQ(*status, 1) << second.output();
  EXPECT_NE(second.output().find("cupduel: progress could not be saved: "), std::string::npos) << second.output();
  EXPECT_NE(second.output().find("UserDataKey"), std::string::npos) << "names what was not saved";
  // Said once when the saves began to fail, not at every save.
  size_t lines = 0;
  // Counts the occurrences by searching on from one character past the last hit; one is expected
  // although the run has several chances to save.
  for (size_t at = second.output().find("it is kept in memory and retried"); at != std::string::npos;
       at = second.output().find("it is kept in memory and retried", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u) << second.output();
}

TEST_F(ExecutableFaults, StoredNumbersOutOfRangeNeitherHangNorWrap) {
  const std::vector<std::string> args = TwoMatchesArgs();
  ASSERT_NO_FATAL_FAILURE(PlayOnce(args)) << "a first run makes the saved progress";
  const std::string file = (dir / "data" / "prefs.sqlite").string();
  {
    // The inner block ends the store's life before the program is started on the same file.
    auto store = Engine::PreferencesStore::Open(file);
    auto record = nlohmann::json::parse(store->GetString("UserDataKey"));
    // 2147483647 is the largest 32-bit signed value, so adding one to it would overflow. The rank
    // is given a negative number to try the lower end.
    record["UserProgress"]["LastPlayedHouseIndex"] = 2147483647;
    record["UserProgress"]["TournamentRankIndex"] = -7;
    record["UserEarning"]["CoinAmount"] = 2147483647;
    ASSERT_TRUE(store->SetString("UserDataKey", record.dump()));
  }
  Child second(args);
  std::optional<int> status = second.Wait(kRunLimit);
  ASSERT_TRUE(status) << "hung";
  EXPECT_EQ(*status, 0) << second.output();
  for (const char* said : {"stored numbers out of range: ", "UserProgress.LastPlayedHouseIndex 2147483647",
                           "UserProgress.TournamentRankIndex -7"})
    EXPECT_NE(second.output().find(said), std::string::npos) << said << "\n" << second.output();
  auto record = nlohmann::json::parse(Engine::PreferencesStore::Open(file)->GetString("UserDataKey"));
  EXPECT_LE(record["UserProgress"]["LastPlayedHouseIndex"].get<long long>(), 1000002);
  EXPECT_GE(record["UserProgress"]["TournamentRankIndex"].get<int>(), 0);
  // A coin sum that wrapped round in 32 bits would be negative and fail here; one held near the
  // top passes.
  EXPECT_GT(record["UserEarning"]["CoinAmount"].get<long long>(), 2000000000) << "held, never wrapped";
}

TEST_F(ExecutableFaults, FoldersThatPermissionsCloseAreRefused) {
  if (geteuid() == 0) GTEST_SKIP() << "permission bits do not bind root";
  // A folder holding a good file from an earlier run, and an empty one, both made read-only.
  std::string good = (dir / "good").string(), empty = (dir / "empty").string();
  Child first({"--headless", "--frames", "30", "--data-dir", good});
  ASSERT_EQ(first.Wait(kRunLimit), 0) << first.output();
  std::filesystem::create_directories(empty);
  for (const std::string& folder : {good, empty}) {
    SCOPED_TRACE(folder);
    // 0500 lets the owner list and enter the folder but not create files in it.
    chmod(folder.c_str(), 0500);
    Child child({"--headless", "--frames", "30", "--data-dir", folder});
    ASSERT_EQ(child.Wait(kRunLimit), 2) << child.output();
    EXPECT_NE(child.output().find(folder + " is not writable"), std::string::npos) << child.output();
    // Writing is allowed again at once: the next step needs the good folder writable, and a closed
    // folder could not be emptied at the end.
    chmod(folder.c_str(), 0700);
  }
  // A read-only preferences file in a writable folder: refused, never moved aside or replaced.
  std::string file = good + "/prefs.sqlite";
  // The folder is writable here, so renaming or replacing the file would be possible. That is what
  // makes the checks for \"moved aside\" and for the file's existence mean something.
  chmod(file.c_str(), 0400);
  Child child({"--headless", "--frames", "30", "--data-dir", good});
  ASSERT_EQ(child.Wait(kRunLimit), 2) << child.output();
  EXPECT_NE(child.output().find(file + " cannot be opened for writing"), std::string::npos) << child.output();
  EXPECT_EQ(child.output().find("moved aside"), std::string::npos) << child.output();
  EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(ExecutableFaults, ASecondProgramOnTheSameDataFolderIsRefused) {
  // Two real programs: the second is refused while the first runs, and leaves its files alone.
  {
    std::string data = (dir / "shared").string();
    // With neither a frame count nor consent this run stays at the popup until it is signalled, so
    // it holds the folder for as long as the second one needs to be refused.
    Child first({"--headless", "--data-dir", data});
    ASSERT_TRUE(first.WaitFor("CMP flow is enabled", kRunLimit)) << first.output();
    Child second({"--headless", "--frames", "30", "--data-dir", data});
    ASSERT_EQ(second.Wait(kRunLimit), 2) << second.output();
    EXPECT_NE(second.output().find("another cupduel is using the data folder " + data), std::string::npos)
        << second.output();
    first.Signal(SIGTERM);
    // 143 is 128 plus 15, the number of SIGTERM.
    EXPECT_EQ(first.Wait(std::chrono::seconds(5)), 143) << first.output();
    EXPECT_FALSE(first.output().find("could not be read") != std::string::npos) << first.output();
  }
  std::string problem;
  // Now the test process holds the lock itself, on a folder without preferences. The lock object
  // has to live until the second run is over, and any database found afterwards could only come
  // from the refused program.
  auto first = Engine::DataDirectoryLock::Acquire(dir.string(), &problem);
  ASSERT_TRUE(first) << problem;
  Child second({"--headless", "--frames", "30", "--data-dir", dir.string()});
  std::optional<int> status = second.Wait(kRunLimit);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 2);
  EXPECT_NE(second.output().find("another cupduel is using the data folder " + dir.string()), std::string::npos)
      << second.output();
  EXPECT_FALSE(std::filesystem::exists(dir / "prefs.sqlite")) << "the first program's files are left alone";
}

TEST_F(ExecutableFaults, HostileRemoteSourcesAreRefusedAndTheGameGoesOn) {
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  // 60000 arrays, one inside the other: small as a file, but deep enough to exhaust the stack of a
  // parser that calls itself for each level.
  std::ofstream(dir / "deep.json") << "{\"house_info\": " << std::string(60000, '[') << std::string(60000, ']') << "}";
  // Opening a FIFO for reading normally blocks until a writer comes, and none does here; /dev/zero
  // delivers bytes without end. A plain read of the whole source would hang on either.
  const std::string sources[] = {"file://" + (dir / "fifo").string(), "file:///dev/zero",
                                 "file://" + (dir / "deep.json").string()};
  for (const auto& source : sources) {
    SCOPED_TRACE(source);
    // The distance from the start of the array gives the index, so the folders are data-0, data-1
    // and data-2. The loop variable has to stay a reference; a copy would have an unrelated
    // address.
    std::string data = (dir / ("data-" + std::to_string(&source - sources))).string();
    Child child({"--headless", "--frames", "600", "--accept-consent", "--data-dir", data, "--remote-config", source});
    std::optional<int> status = child.Wait(kRunLimit);
    ASSERT_TRUE(status) << "hung on the source\n" << child.output();
    EXPECT_EQ(*status, 0) << child.output();
    EXPECT_NE(child.output().find("Remote config source refused as corrupt"), std::string::npos) << child.output();
    EXPECT_NE(child.output().find("Game started"), std::string::npos) << child.output();
  }
}

// A loopback listener that takes connections and never answers, like a stuck server.
struct SilentServer {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int port = 0;
  SilentServer() {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // Binding to port 0 lets the kernel choose a free port, and getsockname reads it back. If a
    // step fails the port stays 0, which the test checks before it uses the server.
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(fd, 8) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
      port = ntohs(addr.sin_port);
  }
  ~SilentServer() { close(fd); }
};

TEST_F(ExecutableFaults, StopSignalsEndPromptlyWithTheConsentKept) {
  SilentServer server;
  ASSERT_NE(server.port, 0);
  struct Case {
    int sig;
    int status;
    bool stuckSource;
  };
  // No frame count is given, so only the signal ends these runs. The statuses are 128 plus 2 for
  // SIGINT and 128 plus 15 for SIGTERM; the second case adds a fetch that is still waiting when
  // the signal comes.
  for (const Case& c : {Case{SIGINT, 130, false}, Case{SIGTERM, 143, true}}) {
    SCOPED_TRACE(c.sig);
    std::string data = (dir / ("run-" + std::to_string(c.sig))).string();
    std::vector<std::string> args{"--headless", "--accept-consent", "--data-dir", data};
    if (c.stuckSource) {
      args.push_back("--remote-config");
      args.push_back("https://127.0.0.1:" + std::to_string(server.port) + "/config.json");
    }
    Child child(args);
    // The consent answer is stored before this line.
    ASSERT_TRUE(child.WaitFor("CMP consent status", kRunLimit)) << child.output();
    child.Signal(c.sig);
    // Well inside the source's 10 s time-out: the stuck fetch is not waited for.
    std::optional<int> status = child.Wait(std::chrono::seconds(5));
    ASSERT_TRUE(status) << "still running after the signal\n" << child.output();
    EXPECT_EQ(*status, c.status) << child.output();
    // The store is opened only after the program has ended, so what it reads is what reached the
    // disk.
    auto store = Engine::PreferencesStore::Open(data + "/prefs.sqlite");
    EXPECT_EQ(store->GetInt("cons", 0), 1) << "the consent given in the run is kept";
  }
}

// ---- autoplay -------------------------------------------------------------------------------

// The program's standard output alone, line by line.
std::vector<std::string> AutoplayLines(const std::string& args, int* status) {
  // Standard error is thrown away, so log lines there cannot mix with the JSON lines that are
  // counted. If the command cannot be started, no lines come back and the status is left as the
  // caller set it.
  std::string cmd = "env -u CUPDUEL_REMOTE_CONFIG_URL " + std::string(CUPDUEL_BINARY) + " " + args + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  std::vector<std::string> lines;
  if (!p) return lines;
  std::array<char, 4096> buf{};
  std::string out;
  while (fgets(buf.data(), static_cast<int>(buf.size()), p)) out += buf.data();
  int raw = pclose(p);
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  size_t at = 0;
  while (at < out.size()) {
    size_t end = out.find('\n', at);
    // A last line without a newline is kept, while a final newline adds no empty line:
    // \"a\\nb\\n\" gives two lines.
    if (end == std::string::npos) end = out.size();
    lines.push_back(out.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// A small reader for flat JSON lines: returns the raw text after the name's colon up to the next
// comma or closing brace. Strings keep their quotes, so a result reads as \"won\" with them. The
// colon is part of the search, so a value \"won\" is not taken for a member named won. A missing
// name gives empty text.
std::string Field(const std::string& line, const std::string& name) {
  std::string key = "\"" + name + "\":";
  size_t at = line.find(key);
  if (at == std::string::npos) return "";
  at += key.size();
  size_t end = line.find_first_of(",}", at);
  return line.substr(at, end - at);
}

TEST(Autoplay, OneLinePerMatchThenASummaryContinuingTheSavedProgressReproducibly) {
  namespace fs = std::filesystem;
  char tmpl[] = "/tmp/cupduel-autoplay-XXXXXX";
  fs::path dir = mkdtemp(tmpl);
  fs::path first = dir / "first", copy = dir / "copy";
  fs::create_directories(first);
  const std::string options = " --headless --autoplay 1 --accept-consent --seed 9 --data-dir ";

  int status = -1;
  auto run1 = AutoplayLines(options + first.string(), &status);
  EXPECT_EQ(status, 0);
  // One match was asked for, so there is one match line and then the summary.
  ASSERT_EQ(run1.size(), 2u);
  int won = 0;
  for (int i = 0; i < 1; ++i) {
    const std::string& line = run1[static_cast<size_t>(i)];
    SCOPED_TRACE(line);
    // rfind with position 0 looks at the start of the line alone, so this also fixes the order of
    // the first members.
    EXPECT_EQ(line.rfind("{\"match\":" + std::to_string(i + 1) + ",\"mode\":\"quick\",\"house\":", 0), 0u);
    std::string result = Field(line, "result");
    EXPECT_TRUE(result == "\"won\"" || result == "\"lost\"");
    won += result == "\"won\"";
    EXPECT_FALSE(Field(line, "level").empty());
    EXPECT_GT(std::stoi(Field(line, "throws")), 0);
    EXPECT_GT(std::stod(Field(line, "game_seconds")), 0.0);
  }
  EXPECT_EQ(Field(run1[1], "matches"), "1");
  EXPECT_EQ(Field(run1[1], "won"), std::to_string(won));
  EXPECT_EQ(Field(run1[1], "lost"), std::to_string(1 - won));
  EXPECT_EQ(Field(run1[1], "game_seconds"), Field(run1[0], "game_seconds"));
  EXPECT_FALSE(Field(run1[1], "wall_seconds").empty());
  // The test goes on only from a won match, because its last check expects the next run to play
  // another house or level.
  ASSERT_GT(won, 0) << "a training match is won with this seed";

  // The saved progress, twice: both runs from it print the same matches.
  fs::copy(first, copy, fs::copy_options::recursive);
  // The copy was made before the next run on the first folder, which would change the progress
  // there. The lock file came along with it and is no part of the progress, so it is removed.
  fs::remove(copy / "cupduel.lock");
  auto run2 = AutoplayLines(options + first.string(), &status);
  EXPECT_EQ(status, 0);
  auto run3 = AutoplayLines(options + copy.string(), &status);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(run2.size(), 2u);
  ASSERT_EQ(run3.size(), 2u);
  EXPECT_EQ(run2[0], run3[0]);
  // Of the summaries only the game time is compared; wall_seconds is real time and may differ
  // between equal runs.
  EXPECT_EQ(Field(run2[1], "game_seconds"), Field(run3[1], "game_seconds"));
  // The second run goes on from the first one's progress rather than starting over.
  EXPECT_NE(Field(run2[0], "house") + "/" + Field(run2[0], "level"),
            Field(run1[0], "house") + "/" + Field(run1[0], "level"));
  fs::remove_all(dir);
}

}  // namespace
