// sdxhost as a process, over real HTTP on loopback, with the test extension of this folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "host/http_test_client.h"

namespace sdx::host {
namespace {

namespace fs = std::filesystem;

// The host binary sits at a path fixed when the tests are built from SDX_BINARY_DIR; every
// HostProcess passes it to execv, so the tests need it built first.
const std::string kHost = std::string(SDX_BINARY_DIR) + "/host/sdxhost";
// The extension loaded with --extension. The tests rely on it writing marker files under the
// folder named by SDX_TEST_MARKER_DIR, and on its echo, status, rows and wait commands named in
// the query.
const std::string kExtension = std::string(SDX_BINARY_DIR) + "/host/sdx_host_test_extension.so";

// Polls `done` until it holds; the deadline is generous, since the machine may be busy.
bool WaitUntil(const std::function<bool()>& done) {
  // The deadline is taken once, before the first poll. done() is tried before the clock on each
  // pass, so a condition that already holds returns true without any sleep.
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    // The polls are 5 ms apart; each one is a single call of done(), such as one stat for
    // WaitForFile.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Returns true as soon as the path exists, false once the 30 s deadline has passed.
bool WaitForFile(const fs::path& path) {
  return WaitUntil([&] { return fs::exists(path); });
}

// Only the file's existence matters to the extension's wait command; the one byte written is never
// read.
void Touch(const fs::path& path) { std::ofstream(path) << "x"; }

// One sdxhost child process with its own web root and marker folder.
class HostProcess {
 public:
  // Wait sets pid_ to -1, so a child that was already reaped is neither killed nor waited for
  // again. waitpid reaps the killed child so it does not linger as a zombie.
  ~HostProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }

  // Starts sdxhost with `args` and waits for its "serving http://...:PORT/" line. Returns false
  // when it exits first; its exit code is then in exit_code().
  bool Start(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    // The pipe carries the child's stdout, whose first line tells the parent the port the kernel
    // chose.
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return false;
    // The file is opened in the parent, before the fork. O_CLOEXEC closes this descriptor at
    // execv, but the copy that dup2 makes on fd 2 does not carry the flag, so the child's stderr
    // survives the exec.
    int err_fd = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    pid_ = fork();
    // The child branch: wire up the descriptors and environment, then replace the image with
    // sdxhost.
    if (pid_ == 0) {
      dup2(pipe_fds[1], 1);
      dup2(err_fd, 2);
      // putenv keeps the pointer rather than a copy; the strings of `env` stay alive until execv
      // replaces the whole image, which is as long as they are needed.
      for (const std::string& entry : env) putenv(const_cast<char*>(entry.c_str()));
      // argv[0] is the binary path, then the caller's arguments, then the null pointer that execv
      // requires at the end.
      std::vector<char*> argv = {const_cast<char*>(kHost.c_str())};
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      execv(kHost.c_str(), argv.data());
      // Reached only when execv fails. _exit skips the atexit handlers and stdio buffers copied
      // from the gtest parent, and the parent then reads EOF and sees exit code 127.
      _exit(127);
    }
    // The parent drops its copy of the write end so that read() returns EOF when the child exits
    // without printing. Otherwise the loop below would wait forever.
    close(pipe_fds[1]);
    close(err_fd);
    out_ = pipe_fds[0];
    // Bytes are read one at a time up to the first newline or EOF, so nothing beyond the first
    // line is consumed. The "serving" line must therefore be the first line the host prints.
    std::string line;
    char c;
    while (read(out_, &c, 1) == 1 && c != '\n') line += c;
    std::smatch match;
    if (!std::regex_search(line, match, std::regex(R"(http://127\.0\.0\.1:(\d+)/)"))) {
      // No serving line means the child ended first (or printed something else); Wait reaps it and
      // records the exit code that StartFailuresExitWithAClearMessage checks.
      Wait();
      return false;
    }
    // \d+ guarantees at least one digit, so stoi has a number to parse.
    port_ = std::stoi(match[1]);
    return true;
  }

  // Waits for the process to end and returns its exit code (-1 when killed by a signal).
  int Wait() {
    int status = 0;
    // Blocks until the child ends; callers reach this only after the host has been told to stop or
    // has failed.
    waitpid(pid_, &status, 0);
    pid_ = -1;
    // A normal exit(2) gives 2; death by a signal such as SIGKILL gives -1.
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return exit_code_;
  }

  // Used only while the child runs, before Wait sets pid_ to -1.
  void Signal(int signal_number) { kill(pid_, signal_number); }
  int port() const { return port_; }
  int exit_code() const { return exit_code_; }
  // Reads the whole file on each call. With the default /dev/null it is always empty.
  std::string Stderr() const {
    std::ifstream in(err_path_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Must come before Start, which opens err_path_ (with O_TRUNC) when it forks.
  void set_err_path(const fs::path& path) { err_path_ = path; }

 private:
  // -1 means no live child; set by fork and cleared by Wait.
  pid_t pid_ = -1;
  // Read end of the stdout pipe; kept open for the child's lifetime after the first line is read.
  int out_ = -1;
  // 0 until Start has parsed the serving line.
  int port_ = 0;
  // Set only by Wait; stays 0 if the child was never waited for.
  int exit_code_ = 0;
  // /dev/null by default, so hosts started without set_err_path discard their stderr.
  fs::path err_path_ = "/dev/null";
};

// The lines every answer of the host carries, pages, files and refusals alike.
void ExpectSecurityHeaders(const HttpResponse& response, const std::string& what) {
  // Each header is compared by its exact value; `what` labels which answer failed.
  EXPECT_EQ(response.Header("X-Content-Type-Options"), "nosniff") << what;
  EXPECT_EQ(response.Header("Referrer-Policy"), "no-referrer") << what;
  EXPECT_EQ(response.Header("Content-Security-Policy"), "frame-ancestors 'self'") << what;
  EXPECT_EQ(response.Header("X-Frame-Options"), "SAMEORIGIN") << what;
}

class SdxHostTest : public ::testing::Test {
 protected:
  // Each test gets its own folder, named after the test, so tests never share a web root or marker
  // files; remove_all clears what an earlier run left behind.
  void SetUp() override {
    dir_ = fs::path(SDX_BINARY_DIR) / "host" / "test-tmp" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "root" / "sub");
    fs::create_directories(dir_ / "marks");
    // Several tests compare these bodies byte for byte, including the trailing newline.
    std::ofstream(dir_ / "root" / "hello.css") << "hello from the site\n";
    std::ofstream(dir_ / "root" / "sub" / "inner.css") << "inner\n";
    // Every host started through this fixture writes its stderr here, so a failed StartHost can
    // print it.
    host_.set_err_path(dir_ / "stderr.txt");
  }

  // Port 0 lets the kernel choose a free port, read back by Start. The `extra` options come after
  // the defaults, for example {"--request-timeout", "300"}.
  void StartHost(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {
        "--listen", "127.0.0.1:0", "--root", (dir_ / "root").string(), "--extension", kExtension};
    args.insert(args.end(), extra.begin(), extra.end());
    // The marker folder reaches the extension through the environment. ASSERT_TRUE here ends only
    // this helper, not the calling test.
    ASSERT_TRUE(host_.Start(args, {"SDX_TEST_MARKER_DIR=" + (dir_ / "marks").string()}))
        << host_.Stderr();
  }

  // A response on a fresh connection from raw request bytes.
  HttpResponse Exchange(const std::string& request) {
    // A fresh connection per call, so keep-alive state left by earlier exchanges cannot affect the
    // answer.
    HttpTestConnection connection(host_.port());
    HttpResponse response;
    EXPECT_TRUE(connection.Send(request));
    // EXPECT rather than ASSERT: a failed read returns a default HttpResponse, and the caller's
    // own checks then report the mismatch. The label is the first 80 bytes of the request.
    EXPECT_TRUE(connection.ReadResponse(&response)) << request.substr(0, 80);
    return response;
  }

  // Content-Length comes from body.size(); for example, a body of "a=1" gives "Content-Length: 3".
  // Connection: close keeps the exchange to one request.
  static std::string Post(const std::string& target, const std::string& body) {
    return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
  }

  // Set in SetUp; holds root/, marks/ and stderr.txt.
  fs::path dir_;
  // Destroyed with the fixture, which kills and reaps any host still running.
  HostProcess host_;
};

TEST_F(SdxHostTest, QueryStringIsEverythingAfterTheFirstQuestionMark) {
  StartHost();
  // The second '?' and the still-encoded "%20" must both reach the extension unchanged, so the
  // query is neither split again nor decoded.
  HttpResponse response = Get(host_.port(), "/SdxRemote.dll?echo&a?b=c%20d");
  EXPECT_EQ(response.status, 200);
  EXPECT_NE(response.body.find("method=GET\n"), std::string::npos) << response.body;
  EXPECT_NE(response.body.find("query=echo&a?b=c%20d\n"), std::string::npos) << response.body;
  EXPECT_NE(response.body.find("path=/SdxRemote.dll\n"), std::string::npos) << response.body;
  // A GET without a body reports a total of 0 bytes.
  EXPECT_NE(response.body.find("total=0\n"), std::string::npos) << response.body;
}

TEST_F(SdxHostTest, ExtensionPathMatchesInAnyLetterCase) {
  StartHost();
  for (const char* path :
       {"/SdxRemote.dll", "/sdxremote.dll", "/SDXREMOTE.DLL", "/sdxRemote.Dll"}) {
    // The whole path is compared without regard to letter case; the query selects the echo
    // command.
    HttpResponse response = Get(host_.port(), std::string(path) + "?echo");
    EXPECT_EQ(response.status, 200) << path;
    EXPECT_NE(response.body.find("method=GET"), std::string::npos) << path;
  }
  // Only the exact path in any case matches: a longer name, a subfolder or a missing ".dll" falls
  // through to the static files and gets 404.
  for (const char* path : {"/SdxRemote.dllx", "/sub/SdxRemote.dll", "/SdxRemote"}) {
    EXPECT_EQ(Get(host_.port(), std::string(path) + "?echo").status, 404) << path;
  }
}

TEST_F(SdxHostTest, PostBodiesReachTheExtensionWhole) {
  StartHost();
  struct Case {
    size_t size;
    // At most 49152 bytes (48 KiB) are read ahead. In the 200000 case the rest must come from the
    // extension's own reads, yet total and body still cover all of it.
    size_t available;  // what the read-ahead holds when the extension is called
  };
  for (Case c : {Case{1, 1}, Case{1000, 1000}, Case{49152, 49152}, Case{200000, 49152}}) {
    std::string body;
    // The letters cycle a to z, so a lost, repeated or reordered block of bytes fails the
    // comparison below.
    for (size_t i = 0; i < c.size; ++i) body += static_cast<char>('a' + i % 26);
    HttpResponse response = Exchange(Post("/SdxRemote.dll?echo", body));
    EXPECT_EQ(response.status, 200);
    EXPECT_NE(response.body.find("method=POST\n"), std::string::npos);
    EXPECT_NE(response.body.find("content_type=application/x-www-form-urlencoded\n"),
              std::string::npos);
    EXPECT_NE(response.body.find("total=" + std::to_string(c.size) + "\n"), std::string::npos)
        << c.size;
    EXPECT_NE(response.body.find("available=" + std::to_string(c.available) + "\n"),
              std::string::npos)
        << c.size;
    // "\nbody=" is 6 characters, so the body starts at at + 6 and must be the last field of the
    // echo.
    size_t at = response.body.find("\nbody=");
    ASSERT_NE(at, std::string::npos);
    EXPECT_TRUE(response.body.compare(at + 6, std::string::npos, body) == 0) << c.size;
  }
}

TEST_F(SdxHostTest, ChunkedUploadArrivesWithItsSize) {
  StartHost();
  // Chunks of 5 and 6 bytes make "hello world", 11 bytes in all.
  HttpResponse response = Exchange(
      "POST /SdxRemote.dll?echo HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
      "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n");
  EXPECT_EQ(response.status, 200);
  EXPECT_NE(response.body.find("total=11\n"), std::string::npos) << response.body;
  EXPECT_NE(response.body.find("body=hello world"), std::string::npos) << response.body;
}

// The extension must never run a command on part of a form: a body the host cannot read whole
// gets 400 without calling it.
TEST_F(SdxHostTest, BodiesThatCannotBeReadWholeAreRefused) {
  // Each request below is sent, the write side is shut, and the whole answer is read. "method="
  // absent means the echo command never ran.
  StartHost();
  const std::string kChunked =
      "POST /SdxRemote.dll?echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::string kLength = "POST /SdxRemote.dll?echo HTTP/1.1\r\nHost: x\r\nContent-Length: ";
  struct Case {
    const char* name;
    std::string request;  // the client stops sending after it
  };
  // In order: a size that is not hex; a chunk extension, which is refused; one 20000 bytes long;
  // data cut short; no zero-size last chunk; and data followed by "XY" instead of CRLF.
  const Case kCases[] = {
      {"bad chunk size", kChunked + "zz\r\nhello\r\n0\r\n\r\n"},
      {"chunk extension", kChunked + "5;a=b\r\nhello\r\n0\r\n\r\n"},
      {"huge chunk extension",
       kChunked + "5;" + std::string(20000, 'e') + "\r\nhello\r\n0\r\n\r\n"},
      {"chunk cut short", kChunked + "5\r\nhel"},
      {"no last chunk", kChunked + "5\r\nhello\r\n"},
      {"chunk without its line end", kChunked + "5\r\nhelloXY3\r\nabc\r\n0\r\n\r\n"},
      {"length cut short", kLength + "10\r\n\r\nabc"},
  };
  // A new connection per case, so one refused request cannot affect the next.
  for (const Case& c : kCases) {
    HttpTestConnection connection(host_.port());
    ASSERT_TRUE(connection.Send(c.request));
    connection.ShutdownWrite();
    std::string raw;
    connection.ReadToEnd(&raw);
    EXPECT_EQ(raw.rfind("HTTP/1.1 400 ", 0), 0u) << c.name << raw;
    EXPECT_EQ(raw.find("method="), std::string::npos) << c.name;
  }
  // A trailer after a whole body is allowed; the connection closes after the answer, so that
  // the trailer is never read as a request.
  HttpTestConnection trailer(host_.port());
  // A trailer line follows the last chunk, then the blank line that ends the request.
  ASSERT_TRUE(trailer.Send(kChunked + "5\r\nhello\r\n0\r\nX-Sum: 1\r\n\r\n"));
  std::string raw;
  EXPECT_TRUE(trailer.ReadToEnd(&raw));
  EXPECT_EQ(raw.rfind("HTTP/1.1 200 ", 0), 0u) << raw;
  EXPECT_NE(raw.find("body=hello"), std::string::npos);
  // A search from offset 1 skips the first status line; any later "HTTP/1." would mean the trailer
  // had been answered as a request.
  EXPECT_EQ(raw.find("HTTP/1.", 1), std::string::npos) << raw;
}

// civetweb's timeout is per read: without an overall deadline, a body sent a byte now and
// then holds a worker for as long as the client likes. A late body gets 408.
TEST_F(SdxHostTest, SlowClientsAreCutOffAtTheDeadline) {
  // Each case dribbles 100 bytes at 100 ms apiece, about 10 s, far beyond the deadline given here.
  StartHost({"--request-timeout", "300"});
  struct Case {
    const char* name;
    std::string head;
    std::string dribble;  // sent a byte at a time, far slower than the deadline allows
  };
  // 512000 is never reached, since only 100 bytes follow. "64" is hex for 100, the size of the
  // chunk that then dribbles in.
  const Case kCases[] = {
      {"length", "Content-Length: 512000\r\n", std::string(100, 'd')},
      {"chunked", "Transfer-Encoding: chunked\r\n", "64\r\n" + std::string(100, 'd')},
  };
  for (const Case& c : kCases) {
    HttpTestConnection connection(host_.port());
    ASSERT_TRUE(
        connection.Send("POST /SdxRemote.dll?echo HTTP/1.1\r\nHost: x\r\n" + c.head + "\r\n"));
    std::string raw;
    for (char byte : c.dribble) {
      if (!connection.Send(std::string(1, byte))) break;
      // poll with a negative fd ignores that entry, so this is a 100 ms sleep.
      pollfd none{-1, 0, 0};
      poll(&none, 1, 100);
      // The loop stops early once the host has answered or closed, so it does not keep sending
      // into a closed connection.
      if (connection.ReadAvailable(&raw)) break;
    }
    connection.ReadToEnd(&raw);
    EXPECT_EQ(raw.rfind("HTTP/1.1 408 ", 0), 0u) << c.name << raw;
    EXPECT_NE(raw.find("\r\nConnection: close\r\n"), std::string::npos) << c.name;
    EXPECT_EQ(raw.find("method="), std::string::npos) << c.name;
  }
  // A head sent as slowly meets the deadline for the whole head: 408 too.
  HttpTestConnection slow_head(host_.port());
  // The 100-byte X-Pad stretches the head to well over 100 bytes, far past the deadline at one
  // byte per 100 ms.
  std::string head =
      "GET /SdxRemote.dll?echo HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(100, 'p') + "\r\n\r\n";
  std::string raw;
  for (char byte : head) {
    if (!slow_head.Send(std::string(1, byte))) break;
    pollfd none{-1, 0, 0};
    poll(&none, 1, 100);
    if (slow_head.ReadAvailable(&raw)) break;
  }
  EXPECT_TRUE(slow_head.ReadToEnd(&raw));
  EXPECT_EQ(raw.rfind("HTTP/1.1 408 ", 0), 0u) << raw;
  EXPECT_EQ(raw.find("method="), std::string::npos) << raw;
  // The host still serves normal requests after cutting off slow ones.
  EXPECT_EQ(Get(host_.port(), "/SdxRemote.dll?status=200").status, 200);
}

// A head that stops short and waits meets the deadline: 408 and a closed connection, on a
// fresh connection and on a kept one (whose deadline is the keep-alive time). A connection
// that sent nothing is simply closed, as an idle kept connection is.
TEST_F(SdxHostTest, HeadsCutByTheDeadlineGet408) {
  // The partial head has no blank line, so the host can only wait for the rest.
  StartHost({"--request-timeout", "300"});
  const std::string kPartial = "GET /SdxRemote.dll?echo HTTP/1.1\r\nHost: x\r\nX-Pad: ab";
  const std::string kWhole = "GET /hello.css HTTP/1.1\r\nHost: x\r\n\r\n";
  // The empty `before` tests a fresh connection; kWhole first completes one request, so the
  // partial head then waits on a kept connection.
  for (const std::string& before : {std::string(), kWhole}) {
    HttpTestConnection connection(host_.port());
    ASSERT_TRUE(connection.Send(before + kPartial));
    if (!before.empty()) {
      HttpResponse first;
      ASSERT_TRUE(connection.ReadResponse(&first));
      EXPECT_EQ(first.status, 200);
    }
    HttpResponse late;
    ASSERT_TRUE(connection.ReadResponse(&late)) << before;
    EXPECT_EQ(late.status_line, "HTTP/1.1 408 Request Timeout") << before;
    EXPECT_EQ(late.Header("Connection"), "close") << before;
    ExpectSecurityHeaders(late, "408 after " + before);
    // Nothing may follow the 408; an empty read to the end means the host closed the connection.
    std::string rest;
    EXPECT_TRUE(connection.ReadToEnd(&rest));
    EXPECT_EQ(rest, "");
  }
  // A connection that never sends is closed without any answer, so the read to the end yields
  // nothing.
  HttpTestConnection silent(host_.port());
  std::string raw;
  EXPECT_TRUE(silent.ReadToEnd(&raw));
  EXPECT_EQ(raw, "");
}

// Heads that end before the deadline, malformed or cut off by the client, keep their 400.
TEST_F(SdxHostTest, HeadsThatAreNotLateGet400) {
  // No deadline is given here, so these 400s cannot come from a timeout.
  StartHost();
  // A control byte where the method should be makes the head malformed.
  HttpTestConnection garbage(host_.port());
  ASSERT_TRUE(garbage.Send(std::string("\x01 / HTTP/1.1\r\nHost: x\r\n\r\n")));
  HttpResponse response;
  ASSERT_TRUE(garbage.ReadResponse(&response));
  EXPECT_EQ(response.status, 400);
  // The head lacks its closing blank line, and shutting the write side ends it early: the client
  // cut it off, so 400 and not 408.
  HttpTestConnection cut(host_.port());
  ASSERT_TRUE(cut.Send("GET /SdxRemote.dll?echo HTTP/1.1\r\nHost: x\r\n"));
  cut.ShutdownWrite();
  ASSERT_TRUE(cut.ReadResponse(&response));
  EXPECT_EQ(response.status, 400);
}

// "OPTIONS *" asks about the server as a whole: what it serves, with no body.
TEST_F(SdxHostTest, OptionsAsteriskNamesTheServedMethods) {
  StartHost();
  // No Connection header, yet each answer below is followed by a close.
  const std::string kOptions = "OPTIONS * HTTP/1.1\r\nHost: x\r\n\r\n";
  // Also after a kept request, whose answer must not count for this one.
  for (const std::string& before :
       {std::string(), std::string("GET /hello.css HTTP/1.1\r\nHost: x\r\n\r\n")}) {
    // With `before`, the first answer belongs to the GET and is read and dropped.
    HttpTestConnection connection(host_.port());
    ASSERT_TRUE(connection.Send(before + kOptions));
    HttpResponse response;
    if (!before.empty()) {
      ASSERT_TRUE(connection.ReadResponse(&response));
    }
    ASSERT_TRUE(connection.ReadResponse(&response)) << before;
    EXPECT_EQ(response.status_line, "HTTP/1.1 200 OK") << before;
    EXPECT_EQ(response.Header("Allow"), "GET, HEAD, POST") << before;
    EXPECT_EQ(response.Header("Content-Length"), "0") << before;
    EXPECT_EQ(response.body, "") << before;
    ExpectSecurityHeaders(response, "OPTIONS * after " + before);
    std::string rest;
    EXPECT_TRUE(connection.ReadToEnd(&rest));
    EXPECT_EQ(rest, "") << before;
  }
  // Only OPTIONS may use the "*" target; a GET with it is refused.
  HttpResponse other = Exchange("GET * HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(other.status, 400);
  ExpectSecurityHeaders(other, "GET *");
}

// RFC 9112 asks a server to take an absolute-form target: served as its path when it names
// this server (by the address and port the client reached), refused when it names another,
// so that the host never acts as a proxy; never an answerless close.
TEST_F(SdxHostTest, AbsoluteFormTargetsAreServedOnlyWhenTheyNameThisServer) {
  StartHost();
  const std::string port = std::to_string(host_.port());
  struct Case {
    std::string target;
    int status;
  };
  // Scheme and host match in any case, and "localhost" counts as this server. Another name,
  // another loopback address, https, another port or no port gives 421. Userinfo, a non-digit port
  // or no path is malformed and gives 400.
  const Case kCases[] = {
      {"http://127.0.0.1:" + port + "/SdxRemote.dll?echo", 200},
      {"HTTP://LOCALHOST:" + port + "/sdxremote.dll?echo", 200},
      {"http://127.0.0.1:" + port + "/hello.css", 200},
      {"http://example.com:" + port + "/SdxRemote.dll?echo", 421},
      {"http://127.0.0.2:" + port + "/SdxRemote.dll?echo", 421},
      {"https://127.0.0.1:" + port + "/SdxRemote.dll?echo", 421},
      {"http://127.0.0.1:1/SdxRemote.dll?echo", 421},
      {"http://127.0.0.1/SdxRemote.dll?echo", 421},
      {"http://example.com/", 421},
      {"http://user@127.0.0.1:" + port + "/SdxRemote.dll?echo", 400},
      {"http://127.0.0.1:x" + port + "/SdxRemote.dll?echo", 400},
      {"http://127.0.0.1:" + port, 400},
  };
  // The Host line always names this server, so only the target's authority decides.
  for (const Case& c : kCases) {
    HttpResponse response = Exchange("GET " + c.target + " HTTP/1.1\r\nHost: 127.0.0.1:" + port +
                                     "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(response.status, c.status) << c.target;
    ExpectSecurityHeaders(response, c.target);
    if (c.status == 200) {
      // A 200 is either the echo (extension targets) or hello.css's content (the static target).
      EXPECT_TRUE(response.body.find("method=GET\nquery=echo\n") != std::string::npos ||
                  response.body == "hello from the site\n")
          << c.target << response.body;
    } else {
      EXPECT_EQ(response.body.find("method="), std::string::npos) << c.target;
      EXPECT_EQ(response.Header("Connection"), "close") << c.target;
    }
  }
  // The target's authority stands in for Host: an Origin matching it is the site's own, one
  // matching only the Host line is not.
  const std::string target = "POST http://127.0.0.1:" + port + "/SdxRemote.dll?echo HTTP/1.1\r\n";
  const std::string rest = "Connection: close\r\nContent-Length: 3\r\n\r\na=1";
  // An Origin equal to the target's authority counts as the site's own, even though the Host line
  // differs.
  HttpResponse own =
      Exchange(target + "Host: evil.example\r\nOrigin: http://127.0.0.1:" + port + "\r\n" + rest);
  EXPECT_EQ(own.status, 200);
  // An Origin that matches only the Host line is foreign and refused.
  HttpResponse foreign =
      Exchange(target + "Host: evil.example\r\nOrigin: http://evil.example\r\n" + rest);
  EXPECT_EQ(foreign.status, 403);
}

// Idle connections each hold a worker until the head deadline; the default thread count
// leaves room for a few hundred of them while others are served.
TEST_F(SdxHostTest, IdleConnectionsLeaveRoomForOthers) {
  // The long deadline keeps the idle connections open for the whole test, so they really hold
  // workers.
  StartHost({"--request-timeout", "600000"});
  std::vector<std::unique_ptr<HttpTestConnection>> idle;
  // 300 connections stay open until the vector is destroyed at the end of the test.
  for (int i = 0; i < 300; ++i) {
    idle.push_back(std::make_unique<HttpTestConnection>(host_.port()));
    ASSERT_TRUE(idle.back()->connected());
    // Half of them start a head and never finish it.
    if (i % 2 == 1) {
      ASSERT_TRUE(idle.back()->Send("GET /hello.css HTTP/1.1\r\nHost: x\r\n"));
    }
  }
  // Both a static file and an extension page must still get served while the 300 are held.
  for (const char* target : {"/hello.css", "/SdxRemote.dll?status=200"}) {
    EXPECT_EQ(Get(host_.port(), target).status, 200) << target;
  }
}

TEST_F(SdxHostTest, StatusesChosenByTheExtensionReachTheWire) {
  StartHost();
  HttpTestConnection connection(host_.port());
  // Sent in this order on one kept connection; the 204 sits between two answers that carry bodies.
  for (int code : {200, 400, 501, 204, 500}) {
    // All on one connection: a status must never break the framing of the next response.
    ASSERT_TRUE(connection.Send("GET /SdxRemote.dll?status=" + std::to_string(code) +
                                " HTTP/1.1\r\nHost: x\r\n\r\n"));
    HttpResponse response;
    ASSERT_TRUE(connection.ReadResponse(&response)) << code;
    // The reason phrase "Test Status" comes from the extension, so the whole status line is the
    // extension's.
    EXPECT_EQ(response.status_line, "HTTP/1.1 " + std::to_string(code) + " Test Status");
    // A 204 has no body, so it carries neither framing header.
    if (code == 204) {
      EXPECT_FALSE(response.HasHeader("Transfer-Encoding"));
      EXPECT_FALSE(response.HasHeader("Content-Length"));
    } else {
      EXPECT_EQ(response.body, "<p>status " + std::to_string(code) + "</p>");
    }
  }
  // The 204's page, had it leaked, would stand here instead of the next status line.
  ASSERT_TRUE(connection.Send("GET /SdxRemote.dll?status=200 HTTP/1.1\r\nHost: x\r\n\r\n"));
  // Had the 204's page been sent, this read would parse it where this status line should be.
  HttpResponse last;
  ASSERT_TRUE(connection.ReadResponse(&last));
  EXPECT_EQ(last.status, 200);
}

TEST_F(SdxHostTest, ExtensionErrorWithoutHeadGives500Page) {
  StartHost();
  // An unknown command: the extension sends no head of its own, so the host writes a 500 page.
  HttpResponse response = Get(host_.port(), "/SdxRemote.dll?no-such-behaviour");
  EXPECT_EQ(response.status_line, "HTTP/1.1 500 Internal Server Error");
  EXPECT_NE(response.body.find("500 Internal Server Error"), std::string::npos);
}

TEST_F(SdxHostTest, MethodsOtherThanGetAndPostAreRefused) {
  StartHost();
  for (const char* method : {"PUT", "DELETE", "OPTIONS", "PATCH"}) {
    std::string request =
        std::string(method) + " /SdxRemote.dll?echo HTTP/1.1\r\nHost: x\r\nConnection: close\r\n";
    // Only the PUT carries a body; its three bytes are sent so that none is left over to be read
    // as another request.
    request += std::string(method) == "PUT" ? "Content-Length: 3\r\n\r\nabc" : "\r\n";
    HttpTestConnection connection(host_.port());
    ASSERT_TRUE(connection.Send(request));
    std::string raw;
    connection.ReadToEnd(&raw);
    EXPECT_EQ(raw.rfind("HTTP/1.1 405 Method Not Allowed\r\n", 0), 0u) << method << raw;
    // The extension path's Allow lists GET, POST, unlike "OPTIONS *" and the static files, which
    // include HEAD.
    EXPECT_NE(raw.find("\r\nAllow: GET, POST\r\n"), std::string::npos) << method;
    EXPECT_EQ(raw.find("method="), std::string::npos) << method;
  }
}

// A HEAD answer with a body would leave that body to be read as the next response.
TEST_F(SdxHostTest, HeadIsAnsweredWithoutABodyOnAKeptConnection) {
  StartHost();
  HttpTestConnection connection(host_.port());
  ASSERT_TRUE(connection.Send("HEAD /SdxRemote.dll?echo HTTP/1.1\r\nHost: x\r\n\r\n"));
  std::string raw;
  // Reading stops at the end of the head; anything that came with it beyond that is checked to be
  // empty below.
  ASSERT_TRUE(connection.ReadUntil("\r\n\r\n", &raw));
  EXPECT_EQ(raw.rfind("HTTP/1.1 405 Method Not Allowed\r\n", 0), 0u) << raw;
  EXPECT_EQ(raw.find("Transfer-Encoding"), std::string::npos) << raw;
  EXPECT_EQ(raw.substr(raw.find("\r\n\r\n") + 4), "");
  // The same connection must still carry a correct next answer.
  ASSERT_TRUE(connection.Send("GET /SdxRemote.dll?status=200 HTTP/1.1\r\nHost: x\r\n\r\n"));
  HttpResponse next;
  ASSERT_TRUE(connection.ReadResponse(&next));
  EXPECT_EQ(next.status_line, "HTTP/1.1 200 Test Status");
}

// Requests a proxy in front could read with another framing than the host: each is refused
// and the connection closed, before the extension sees it.
TEST_F(SdxHostTest, AmbiguousRequestsAreRefusedAndTheConnectionClosed) {
  // 70 extra headers exceed the limit and get 431; 60 (checked at the end) must still pass.
  StartHost();
  std::string many_headers;
  for (int i = 0; i < 70; ++i) many_headers += "X-H" + std::to_string(i) + ": v\r\n";
  struct Case {
    const char* name;
    std::string head;  // the header lines between the request line and the empty line
    std::string body;
    int status;
  };
  // Each case can be framed two ways by different parsers: folded or colon-less lines, a length
  // with a chunked coding, repeated or malformed lengths, a blank before the colon, and unknown or
  // repeated codings.
  const Case kCases[] = {
      {"folded line", "X-A: 1\r\n folded\r\nContent-Length: 3\r\n", "abc", 400},
      {"line without colon", "X-A: 1\r\nnocolon\r\nContent-Length: 3\r\n", "abc", 400},
      {"too many headers", many_headers + "Content-Length: 3\r\n", "abc", 431},
      {"length and chunked", "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n",
       "3\r\nabc\r\n0\r\n\r\n", 400},
      {"two lengths", "Content-Length: 3\r\nContent-Length: 5\r\n", "abcde", 400},
      {"same length twice", "Content-Length: 3\r\nContent-Length: 3\r\n", "abc", 400},
      {"blank before colon", "Content-Length : 3\r\n", "abc", 400},
      {"length with letters", "Content-Length: 3abc\r\n", "abc", 400},
      {"length with sign", "Content-Length: +3\r\n", "abc", 400},
      {"length as a list", "Content-Length: 3, 3\r\n", "abc", 400},
      {"unknown coding", "Transfer-Encoding: gzip, chunked\r\n", "0\r\n\r\n", 400},
      {"two codings", "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n", "0\r\n\r\n",
       400},
  };
  for (const Case& c : kCases) {
    HttpTestConnection connection(host_.port());
    ASSERT_TRUE(connection.Send("POST /SdxRemote.dll?echo HTTP/1.1\r\nHost: x\r\n" + c.head +
                                "\r\n" + c.body));
    std::string raw;
    // Only the refusal, then the end of the connection: nothing left is read as a request.
    EXPECT_TRUE(connection.ReadToEnd(&raw)) << c.name;
    // The status is followed by a space, so a 4xx code cannot match as the prefix of a longer
    // number.
    EXPECT_EQ(raw.rfind("HTTP/1.1 " + std::to_string(c.status) + " ", 0), 0u) << c.name << raw;
    EXPECT_NE(raw.find("\r\nConnection: close\r\n"), std::string::npos) << c.name;
    EXPECT_EQ(raw.find("method="), std::string::npos) << c.name;
    // Only one status line may be present; a second one would mean the body was read as a request.
    EXPECT_EQ(raw.find("HTTP/1.1", 1), std::string::npos) << c.name << raw;
  }
  // The limits leave room for what browsers send.
  std::string sixty;
  for (int i = 0; i < 60; ++i) sixty += "X-H" + std::to_string(i) + ": v\r\n";
  // A lower-case field name and blanks around the value ("  3 ") are allowed, together with 60
  // extra headers plus Host and Connection.
  HttpResponse fine = Exchange("POST /SdxRemote.dll?echo HTTP/1.1\r\nHost: x\r\n" + sixty +
                               "Connection: close\r\ncontent-length:  3 \r\n\r\nabc");
  EXPECT_EQ(fine.status, 200);
  EXPECT_NE(fine.body.find("body=abc"), std::string::npos) << fine.body;
}

// A zero byte in the path would make civetweb serve the file named before it.
TEST_F(SdxHostTest, ZeroBytesInThePathAreRefused) {
  StartHost();
  struct Case {
    std::string request_line;
    int status;
  };
  // %00 decodes to a zero byte, both in the middle of the path and at its end.
  const Case kCases[] = {
      {"GET /hello.css%00.png HTTP/1.1", 400},
      {"GET /hello.css%00 HTTP/1.1", 400},
  };
  for (const Case& c : kCases) {
    HttpTestConnection connection(host_.port());
    ASSERT_TRUE(connection.Send(c.request_line + "\r\nHost: x\r\n\r\n"));
    std::string raw;
    connection.ReadToEnd(&raw);
    EXPECT_EQ(raw.rfind("HTTP/1.1 " + std::to_string(c.status) + " ", 0), 0u)
        << c.request_line << raw;
    // Even apart from the status, the file's content must never appear.
    EXPECT_EQ(raw.find("hello from the site"), std::string::npos) << c.request_line;
  }
}

TEST_F(SdxHostTest, ChunkedResponsesKeepTheConnectionAlive) {
  StartHost();
  HttpTestConnection connection(host_.port());
  // A body the extension leaves unread must not be taken for the next request.
  std::string unread(100000, 'z');
  // The status command leaves these 100000 bytes unread; the host must skip them so that the next
  // requests are parsed correctly.
  ASSERT_TRUE(
      connection.Send("POST /SdxRemote.dll?status=200 HTTP/1.1\r\nHost: x\r\n"
                      "Content-Length: " +
                      std::to_string(unread.size()) + "\r\n\r\n" + unread));
  HttpResponse first;
  ASSERT_TRUE(connection.ReadResponse(&first));
  EXPECT_EQ(first.status, 200);
  // Two chunked answers in a row prove the connection survives each one.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(connection.Send("GET /SdxRemote.dll?rows=500 HTTP/1.1\r\nHost: x\r\n\r\n"));
    HttpResponse response;
    ASSERT_TRUE(connection.ReadResponse(&response)) << i;
    // HTTP/1.1 keeps the connection by default, so no Connection header is needed.
    EXPECT_TRUE(response.chunked);
    EXPECT_FALSE(response.HasHeader("Connection"));
    EXPECT_EQ(response.body.rfind("row 0\nrow 1\n", 0), 0u);
    EXPECT_NE(response.body.find("\nrow 499\n"), std::string::npos);
  }
}

TEST_F(SdxHostTest, Http10GetsACloseDelimitedBody) {
  StartHost();
  // Without a header and with "keep-alive": both get the same close-delimited answer.
  for (const char* connection_header : {"", "Connection: keep-alive\r\n"}) {
    HttpTestConnection connection(host_.port());
    ASSERT_TRUE(connection.Send(std::string("GET /SdxRemote.dll?rows=3 HTTP/1.0\r\n") +
                                connection_header + "\r\n"));
    std::string raw;
    // The server must end the body by closing, even when the client asked to keep it open.
    ASSERT_TRUE(connection.ReadToEnd(&raw)) << connection_header;
    // The status line says HTTP/1.1 even though the request was HTTP/1.0.
    EXPECT_EQ(raw.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_EQ(raw.find("Transfer-Encoding"), std::string::npos);
    EXPECT_NE(raw.find("\r\nConnection: close\r\n"), std::string::npos);
    // rows=3 gives exactly three lines, and nothing else follows the head.
    EXPECT_EQ(raw.substr(raw.find("\r\n\r\n") + 4), "row 0\nrow 1\nrow 2\n");
  }
}

TEST_F(SdxHostTest, PageReachesTheClientWhileTheExtensionStillWrites) {
  StartHost();
  // The extension holds back its last piece until this file exists.
  fs::path release = dir_ / "release";
  HttpTestConnection connection(host_.port());
  ASSERT_TRUE(connection.Send("GET /SdxRemote.dll?wait=" + release.string() +
                              " HTTP/1.1\r\nHost: x\r\n\r\n"));
  std::string received;
  // The extension holds its last piece until the release file exists, so this only returns if
  // the first pieces went out on their own.
  ASSERT_TRUE(connection.ReadUntil("first-piece\n", &received));
  // The last piece must not have arrived before the release.
  EXPECT_EQ(received.find("last-piece"), std::string::npos);
  Touch(release);
  // "0\r\n\r\n" is the zero-size chunk that ends a chunked body, so the page is complete.
  ASSERT_TRUE(connection.ReadUntil("0\r\n\r\n", &received));
  EXPECT_NE(received.find("last-piece\n"), std::string::npos);
}

TEST_F(SdxHostTest, BodyOverTheCapGets413WithoutCallingTheExtension) {
  // The cap is 1000 bytes. Exactly 1000 passes below, and 1001 is refused.
  StartHost({"--max-body", "1000"});
  HttpResponse ok = Exchange(Post("/SdxRemote.dll?echo", std::string(1000, 'x')));
  EXPECT_EQ(ok.status, 200);
  // Only the head: the host must answer without waiting for a body it will not take.
  HttpTestConnection connection(host_.port());
  // Only the head is sent. The 413 must come without the host waiting for 1001 bytes that never
  // arrive.
  ASSERT_TRUE(connection.Send(
      "POST /SdxRemote.dll?echo HTTP/1.1\r\nHost: x\r\nContent-Length: 1001\r\n\r\n"));
  std::string raw;
  connection.ReadToEnd(&raw);
  EXPECT_EQ(raw.rfind("HTTP/1.1 413 ", 0), 0u) << raw;
  EXPECT_EQ(raw.find("method="), std::string::npos);
}

TEST_F(SdxHostTest, ExpectContinueIsAnsweredOnce) {
  StartHost();
  HttpTestConnection connection(host_.port());
  ASSERT_TRUE(
      connection.Send("POST /SdxRemote.dll?echo HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                      "Expect: 100-continue\r\nContent-Length: 4\r\n\r\n"));
  std::string received;
  // The interim answer is read alone, before any body is sent.
  ASSERT_TRUE(connection.ReadUntil("\r\n\r\n", &received));
  // Exactly one 100 Continue with no headers; the final answer after the body must begin with its
  // own status line.
  EXPECT_EQ(received, "HTTP/1.1 100 Continue\r\n\r\n");
  ASSERT_TRUE(connection.Send("abcd"));
  received.clear();
  connection.ReadToEnd(&received);
  EXPECT_EQ(received.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << received;
  EXPECT_NE(received.find("body=abcd"), std::string::npos);
}

TEST_F(SdxHostTest, ShortBodyFailsReadClientAndTheHostSurvives) {
  StartHost();
  HttpTestConnection connection(host_.port());
  // 60000 of 100000 bytes, more than the 49152 read ahead, so the extension must read the rest
  // itself. The shut write side makes that read fail, and the extension marks it in "read-failed".
  ASSERT_TRUE(connection.Send(
      "POST /SdxRemote.dll?echo HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n" +
      std::string(60000, 'y')));
  connection.ShutdownWrite();
  EXPECT_TRUE(WaitForFile(dir_ / "marks" / "read-failed"));
  // The failed read must not take the host down.
  EXPECT_EQ(Get(host_.port(), "/SdxRemote.dll?status=200").status, 200);
}

TEST_F(SdxHostTest, ClientLeavingMidPageFailsWriteClientAndTheHostSurvives) {
  StartHost();
  {
    HttpTestConnection connection(host_.port());
    // The rows command keeps writing far longer than the client reads.
    ASSERT_TRUE(connection.Send("GET /SdxRemote.dll?rows=100000000 HTTP/1.1\r\nHost: x\r\n\r\n"));
    std::string received;
    // The connection closes at the end of this block, while the extension is still writing.
    ASSERT_TRUE(connection.ReadUntil("row 1000\n", &received));
  }
  // The failed write is marked by the extension in "write-failed", and the host keeps serving.
  EXPECT_TRUE(WaitForFile(dir_ / "marks" / "write-failed"));
  EXPECT_EQ(Get(host_.port(), "/SdxRemote.dll?status=200").status, 200);
}

TEST_F(SdxHostTest, StaticFilesAreServedAndFoldersNotListed) {
  StartHost();
  HttpResponse file = Get(host_.port(), "/hello.css");
  EXPECT_EQ(file.status, 200);
  EXPECT_EQ(file.body, "hello from the site\n");
  // Static files carry no CORS header, so other sites' scripts cannot read them.
  EXPECT_FALSE(file.HasHeader("Access-Control-Allow-Origin"));
  // A folder gets a 4xx, not a listing of its files.
  HttpResponse folder = Get(host_.port(), "/sub/");
  EXPECT_GE(folder.status, 400);
  EXPECT_LT(folder.status, 500);
  EXPECT_EQ(folder.body.find("inner.css"), std::string::npos);
  // A PUT must neither be answered with success nor create the file.
  HttpTestConnection put(host_.port());
  ASSERT_TRUE(put.Send("PUT /new.txt HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\nhi"));
  HttpResponse refused;
  ASSERT_TRUE(put.ReadResponse(&refused));
  EXPECT_GE(refused.status, 400);
  EXPECT_FALSE(fs::exists(dir_ / "root" / "new.txt"));
}

// Only what a browser needs leaves the web root: no dotfiles, templates, build or test files,
// and nothing a symlink leads to outside the root.
TEST_F(SdxHostTest, OnlyTheSitesOwnFilesAreServed) {
  // All of these are created before StartHost, so the host sees the finished tree at start.
  fs::path root = dir_ / "root";
  fs::create_directories(root / ".git");
  fs::create_directories(root / "js");
  std::ofstream(root / ".env") << "SECRET=1\n";
  std::ofstream(root / ".git" / "config") << "[core]\n";
  std::ofstream(root / "CMakeLists.txt") << "project(x)\n";
  std::ofstream(root / "logon.html") << "<!-- template -->\n";
  std::ofstream(root / "index.html") << "<p>index</p>\n";
  std::ofstream(root / "js" / "app.js") << "let a;\n";
  std::ofstream(root / "js" / "app.test.js") << "test();\n";
  std::ofstream(dir_ / "outside.css") << "outside\n";
  fs::create_directories(dir_ / "outside-folder");
  std::ofstream(dir_ / "outside-folder" / "x.css") << "outside\n";
  // Two symlinks lead outside the root, to a file and to a folder; link-in.css leads to a file
  // inside it.
  fs::create_symlink(dir_ / "outside.css", root / "link-out.css");
  fs::create_directory_symlink(dir_ / "outside-folder", root / "folder-out");
  fs::create_symlink(root / "hello.css", root / "link-in.css");
  StartHost();
  struct Case {
    const char* path;
    int status;
  };
  // "/" gives index.html. Encoded dots (%2e) and a "../" path must be refused like their plain
  // forms.
  const Case kCases[] = {
      {"/hello.css", 200},      {"/index.html", 200},     {"/", 200},
      {"/js/app.js", 200},      {"/link-in.css", 200},    {"/.env", 404},
      {"/.git/config", 404},    {"/CMakeLists.txt", 404}, {"/logon.html", 404},
      {"/js/app.test.js", 404}, {"/link-out.css", 404},   {"/folder-out/x.css", 404},
      {"/sub/../.env", 404},    {"/hello%2ecss", 404},    {"/%2eenv", 404},
  };
  for (const Case& c : kCases) {
    HttpResponse response = Get(host_.port(), c.path);
    EXPECT_EQ(response.status, c.status) << c.path;
    // Whatever the status, the content of .env and of the files outside the root must never show.
    EXPECT_EQ(response.body.find("SECRET"), std::string::npos) << c.path;
    EXPECT_EQ(response.body.find("outside"), std::string::npos) << c.path;
  }
}

// Every answer, page, file or refusal, forbids sniffing, framing by other sites and sending the
// page's URL (which holds the session id) as a Referer; pages are never cached.
TEST_F(SdxHostTest, EveryAnswerCarriesTheSecurityHeaders) {
  // The page flag marks answers from the extension, the only ones that must carry no-store.
  StartHost();
  struct Case {
    std::string target;
    int status;
    bool page;
  };
  // A page, the host's 500 page, a file, a missing file and a hidden file: each must carry all
  // four security headers.
  const Case kCases[] = {
      {"/SdxRemote.dll?status=200", 200, true},
      {"/SdxRemote.dll?no-such-behaviour", 500, true},
      {"/hello.css", 200, false},
      {"/missing.css", 404, false},
      {"/.env", 404, false},
  };
  for (const Case& c : kCases) {
    HttpResponse response = Get(host_.port(), c.target);
    EXPECT_EQ(response.status, c.status) << c.target;
    ExpectSecurityHeaders(response, c.target);
    if (c.page) {
      EXPECT_EQ(response.Header("Cache-Control"), "no-store") << c.target;
    }
  }
}

// A page of another site must not make a signed-on browser sign on, reply, close events or
// change saved filters; the host judges by what the browser says of the request's origin.
TEST_F(SdxHostTest, StateChangingCommandsFromOtherSitesAreRefused) {
  StartHost({"--allow-origin", "https://viewer.example"});
  // The site's own origin, as the browser would send it for pages from this host.
  const std::string own = "http://127.0.0.1:" + std::to_string(host_.port());
  struct Case {
    const char* name;
    std::string request_line;
    std::string headers;
    int status;
  };
  const std::string post = "POST /SdxRemote.dll?echo HTTP/1.1";
  // Refused: cross-site, same-site and foreign or "null" origins. Allowed: the own origin,
  // requests typed by the user, requests with no browser headers, and the allowed origin. GET
  // requests are refused only for LogOnOff and alertweavemenu.
  const Case kCases[] = {
      {"cross-site fetch", post, "Sec-Fetch-Site: cross-site\r\n", 403},
      {"sibling site", post, "Sec-Fetch-Site: same-site\r\n", 403},
      {"foreign origin", post, "Origin: http://evil.example\r\n", 403},
      {"opaque origin", post, "Origin: null\r\n", 403},
      {"own origin", post, "Origin: " + own + "\r\nSec-Fetch-Site: same-origin\r\n", 200},
      {"own origin, old browser", post, "Origin: " + own + "\r\n", 200},
      {"typed by the user", post, "Sec-Fetch-Site: none\r\n", 200},
      {"no browser", post, "", 200},
      {"allowed origin", post, "Origin: https://viewer.example\r\nSec-Fetch-Site: cross-site\r\n",
       200},
      {"log off by link", "GET /SdxRemote.dll?LogOnOff&SId=1&Logon=0 HTTP/1.1",
       "Sec-Fetch-Site: cross-site\r\n", 403},
      {"sign-on by link", "GET /SdxRemote.dll?alertweavemenu&SId=1 HTTP/1.1",
       "Sec-Fetch-Site: cross-site\r\n", 403},
      {"page by link", "GET /SdxRemote.dll?echo HTTP/1.1", "Sec-Fetch-Site: cross-site\r\n", 200},
  };
  for (const Case& c : kCases) {
    // Only the POSTs carry a body; the GETs send "Content-Length: 0".
    std::string body = c.request_line.starts_with("POST") ? "a=1" : "";
    HttpResponse response =
        Exchange(c.request_line + "\r\nHost: 127.0.0.1:" + std::to_string(host_.port()) +
                 "\r\nConnection: close\r\n" + c.headers +
                 "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    // LogOnOff is no command of the test extension: reaching it gives 500.
    int status = response.status == 500 ? 200 : response.status;
    // A 500 means the check let the request through, so it counts as 200; a refusal shows as 403.
    EXPECT_EQ(status, c.status) << c.name;
  }
}

TEST_F(SdxHostTest, SiteIsReadOnly) {
  StartHost();
  // Every method but GET and HEAD is refused on a static file, with a two-byte body sent each
  // time.
  for (const char* method : {"POST", "PUT", "DELETE", "MKCOL", "PATCH", "PROPFIND", "OPTIONS"}) {
    HttpResponse response = Exchange(
        std::string(method) + " /hello.css HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\nhi");
    EXPECT_EQ(response.status, 405) << method;
    // The static files' Allow includes HEAD, unlike the extension path's "GET, POST".
    EXPECT_EQ(response.Header("Allow"), "GET, HEAD") << method;
    // The refusal must not invite the client to authenticate.
    EXPECT_FALSE(response.HasHeader("WWW-Authenticate")) << method;
    EXPECT_EQ(response.body.find("hello.css"), std::string::npos) << method;
  }
  // HEAD gets 200 with the head only, so the answer ends at the blank line.
  HttpTestConnection head(host_.port());
  ASSERT_TRUE(head.Send("HEAD /hello.css HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
  std::string raw;
  head.ReadToEnd(&raw);
  EXPECT_EQ(raw.rfind("HTTP/1.1 200 ", 0), 0u) << raw;
  EXPECT_TRUE(raw.ends_with("\r\n\r\n")) << raw;
}

TEST_F(SdxHostTest, RangesPastTheEndGet416AndMalformedOnesAreIgnored) {
  std::string content;
  // A 10000-byte file lets ranges start beyond the end, at the end, and inside it.
  for (int i = 0; i < 10000; ++i) content += static_cast<char>('a' + i % 26);
  std::ofstream(dir_ / "root" / "ten.css") << content;
  StartHost();
  struct Case {
    const char* range;
    int status;
    std::string body;
    const char* content_range;
  };
  const Case kCases[] = {
      {"bytes=20000-", 416, "", "bytes */10000"},
      {"bytes=10000-10005", 416, "", "bytes */10000"},
      {"bytes=5-2", 200, content, ""},
      {"bytes=-500", 200, content, ""},
      {"bytes=0-1,5-6", 200, content, ""},
      {"bytes=+1-2", 200, content, ""},
      {"items=0-5", 200, content, ""},
      {"bytes=9990-", 206, content.substr(9990), "bytes 9990-9999/10000"},
      {"bytes=2-5", 206, content.substr(2, 4), "bytes 2-5/10000"},
      {"bytes=0-99999", 206, content, "bytes 0-9999/10000"},
  };
  for (const Case& c : kCases) {
    HttpResponse response = Exchange(
        "GET /ten.css HTTP/1.1\r\nHost: x\r\nConnection: close\r\nRange: " + std::string(c.range) +
        "\r\n\r\n");
    EXPECT_EQ(response.status, c.status) << c.range;
    EXPECT_EQ(response.Header("Content-Range"), c.content_range) << c.range;
    // A 416 body is not compared.
    if (c.status != 416) {
      EXPECT_TRUE(response.body == c.body) << c.range;
    }
  }
}

TEST_F(SdxHostTest, OversizedHeadIsRefusedAndTheHostGoesOn) {
  StartHost();
  HttpTestConnection connection(host_.port());
  // A 40000-byte header makes the head too large.
  ASSERT_TRUE(connection.Send("GET /SdxRemote.dll?echo HTTP/1.1\r\nHost: x\r\nX-Big: " +
                              std::string(40000, 'b') + "\r\n\r\n"));
  std::string raw;
  connection.ReadToEnd(&raw);
  ASSERT_GE(raw.size(), 12u);
  // "HTTP/1.1 " is 9 characters, so raw[9] is the first digit of the status: any 4xx passes. The
  // size check above makes sure the code is there.
  EXPECT_EQ(raw[9], '4') << raw.substr(0, 40);
  // The host keeps serving after refusing the big head.
  EXPECT_EQ(Get(host_.port(), "/SdxRemote.dll?status=200").status, 200);
}

TEST_F(SdxHostTest, SigtermFinishesRunningRequestsAndTerminatesTheExtension) {
  StartHost();
  fs::path release = dir_ / "release";
  HttpTestConnection running(host_.port());
  ASSERT_TRUE(
      running.Send("GET /SdxRemote.dll?wait=" + release.string() + " HTTP/1.1\r\nHost: x\r\n\r\n"));
  std::string received;
  // The request is under way, and the extension now waits for the release file.
  ASSERT_TRUE(running.ReadUntil("first-piece\n", &received));
  // SIGTERM arrives while that request is still running.
  host_.Signal(SIGTERM);
  // Once the host drains, new requests are turned away; the running one goes on.
  EXPECT_TRUE(WaitUntil([&] { return Get(host_.port(), "/hello.css").status == 503; }));
  // The extension is not terminated while a request is still running.
  EXPECT_FALSE(fs::exists(dir_ / "marks" / "terminated"));
  Touch(release);
  // The running request is finished whole after the release.
  ASSERT_TRUE(running.ReadUntil("0\r\n\r\n", &received));
  EXPECT_NE(received.find("last-piece\n"), std::string::npos);
  // Exit 0 once drained, and only then is the extension terminated.
  EXPECT_EQ(host_.Wait(), 0);
  EXPECT_TRUE(fs::exists(dir_ / "marks" / "terminated"));
}

TEST_F(SdxHostTest, WithoutAnExtensionTheSiteIsServedAndTheExtensionPathAnswers503) {
  // Started directly rather than through StartHost, since no --extension may be given.
  ASSERT_TRUE(host_.Start(
      {"--listen", "127.0.0.1:0", "--root", (dir_ / "root").string(), "--no-extension"}))
      << host_.Stderr();
  EXPECT_EQ(Get(host_.port(), "/hello.css").status, 200);
  EXPECT_EQ(Get(host_.port(), "/SdxRemote.dll?echo").status, 503);
  // SIGINT ends the host as SIGTERM does, with exit 0.
  host_.Signal(SIGINT);
  EXPECT_EQ(host_.Wait(), 0);
}

TEST_F(SdxHostTest, AccessLogRecordsTheStatusTheExtensionSent) {
  fs::path log = dir_ / "access.log";
  StartHost({"--access-log", log.string()});
  EXPECT_EQ(Get(host_.port(), "/SdxRemote.dll?status=501").status, 501);
  std::string text;
  // The log line may come after the answer, so poll until the 501 shows. The final EXPECT reports
  // the text if the wait ran out.
  WaitUntil([&] {
    std::ifstream in(log);
    text.assign(std::istreambuf_iterator<char>(in), {});
    return text.find("\" 501 ") != std::string::npos;
  });
  // The quoted request line is followed by the status the extension sent, not one the host chose.
  EXPECT_NE(text.find("\"GET /SdxRemote.dll?status=501 HTTP/1.1\" 501 "), std::string::npos)
      << text;
}

TEST_F(SdxHostTest, StartFailuresExitWithAClearMessage) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    int exit_code;
    std::string message;
  };
  std::string root = (dir_ / "root").string();
  // Exit code 1 means the extension could not be started or loaded; 2 means an option or the root
  // was refused. The case's options come after the default --listen, so "--listen localhost" comes
  // second.
  const Case kCases[] = {
      {{"--root", root, "--extension", kExtension},
       {"SDX_TEST_REFUSE_START=1"},
       1,
       "GetExtensionVersion returned false"},
      {{"--root", root, "--extension", (dir_ / "missing.so").string()}, {}, 1, "cannot load"},
      {{"--root", root, "--listen", "localhost"}, {}, 2, "--listen"},
      {{"--root", root, "--threads", "0"}, {}, 2, "--threads"},
      {{"--root", root, "--bogus"}, {}, 2, "unknown option"},
      {{"--root", (dir_ / "nowhere").string()}, {}, 2, "not a folder"},
  };
  for (const Case& c : kCases) {
    // A fresh process per case; each Start truncates stderr.txt, so each case reads only its own
    // messages.
    HostProcess host;
    host.set_err_path(dir_ / "stderr.txt");
    std::vector<std::string> args = {"--listen", "127.0.0.1:0"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Start returns false because the host ends without printing a serving line.
    EXPECT_FALSE(host.Start(args, c.env)) << c.message;
    EXPECT_EQ(host.exit_code(), c.exit_code) << c.message;
    EXPECT_NE(host.Stderr().find(c.message), std::string::npos) << host.Stderr();
  }
}

}  // namespace
}  // namespace sdx::host
