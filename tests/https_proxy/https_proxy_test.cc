// The pages over HTTPS through nginx with the configuration of docs/, in front of sdxhost and
// the real extension on a demo data folder: the pages' own links take the page's scheme and
// every link still leads into the site, while plain HTTP keeps the texts as they were.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/http_test_client.h"
#include "sessions/sha1_digest.h"
#include "tests/served_demo/served_demo.h"

namespace sdx {
namespace {

namespace fs = std::filesystem;
using testing::RunToEnd;

constexpr const char* kTimedOutPlain =
    "Session has timed out, you'll need to log in again.&nbsp;(<a href='http:SdxRemote.dll'>Log "
    "In</a>)";

// The program `name` from PATH or the system folders a non-root PATH may lack; "" when absent.
std::string FindProgram(const std::string& name) {
  std::string dirs = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  dirs += ":/usr/sbin:/sbin:/usr/bin";
  std::stringstream list(dirs);
  for (std::string dir; std::getline(list, dir, ':');) {
    const fs::path candidate = fs::path(dir) / name;
    if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return "";
}

// A loopback port that was free a moment ago, for nginx, which cannot pick one itself.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Substitute(std::string* text, const std::string& placeholder, const std::string& value) {
  for (size_t at = text->find(placeholder); at != std::string::npos;
       at = text->find(placeholder, at + value.size())) {
    text->replace(at, placeholder.size(), value);
  }
}

// Attribute text as the browser reads it.
std::string Unescape(std::string text) {
  Substitute(&text, "&amp;", "&");
  return text;
}

struct Fetched {
  int status = 0;
  std::string head;  // the heads of every answer, as received
  std::string body;
  std::string error;  // curl's complaint, when it had one
};

// nginx with the documented configuration, TLS on a free loopback port with a self-signed
// certificate, proxying to the demo's sdxhost; curl as the browser.
class HttpsProxyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    nginx_ = FindProgram("nginx");
    curl_ = FindProgram("curl");
    openssl_ = FindProgram("openssl");
    if (nginx_.empty() || curl_.empty() || openssl_.empty()) return;
    ASSERT_TRUE(demo_.MakeData("https_proxy", {"--events", "12"}));
    ASSERT_TRUE(demo_.Start());
    scratch_ = demo_.folder() / "nginx";
    fs::create_directories(scratch_);
    ASSERT_EQ(
        RunToEnd({openssl_, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                  "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                  (scratch_ / "key.pem").string(), "-out", (scratch_ / "cert.pem").string()},
                 scratch_ / "openssl.txt"),
        0)
        << ReadFile(scratch_ / "openssl.txt");
    ASSERT_TRUE(StartNginx());
  }

  static void TearDownTestSuite() {
    if (nginx_pid_ > 0) {
      kill(nginx_pid_, SIGTERM);
      waitpid(nginx_pid_, nullptr, 0);
      nginx_pid_ = -1;
    }
    demo_.Stop();
  }

  void SetUp() override {
    if (nginx_.empty() || curl_.empty() || openssl_.empty()) {
      GTEST_SKIP() << "nginx, curl or openssl is missing (scripts/install-deps installs them): "
                      "HTTPS through a proxy is not tested";
    }
  }

  // The documented server block with the placeholders filled, inside a main configuration that
  // keeps every file nginx writes in the scratch folder.
  static bool StartNginx() {
    https_port_ = FreePort();
    http_port_ = FreePort();
    std::string server = ReadFile(SDX_NGINX_CONF);
    Substitute(&server, "@LISTEN@", "127.0.0.1:" + std::to_string(https_port_));
    Substitute(&server, "@LISTEN_HTTP@", "127.0.0.1:" + std::to_string(http_port_));
    Substitute(&server, "@HTTPS_PORT@", std::to_string(https_port_));
    Substitute(&server, "@CERTIFICATE@", (scratch_ / "cert.pem").string());
    Substitute(&server, "@KEY@", (scratch_ / "key.pem").string());
    Substitute(&server, "@SDXHOST@", "127.0.0.1:" + std::to_string(demo_.port()));
    std::ofstream(scratch_ / "sdxremote.conf") << server;
    const std::string s = scratch_.string();
    std::ofstream(scratch_ / "nginx.conf")
        << "daemon off;\nworker_processes 1;\npid " << s << "/nginx.pid;\nerror_log " << s
        << "/error.log;\nevents { worker_connections 64; }\nhttp {\n  access_log " << s
        << "/access.log;\n  client_body_temp_path " << s << "/body;\n  proxy_temp_path " << s
        << "/proxy;\n  fastcgi_temp_path " << s << "/fastcgi;\n  uwsgi_temp_path " << s
        << "/uwsgi;\n  scgi_temp_path " << s << "/scgi;\n  include " << s
        << "/sdxremote.conf;\n}\n";
    nginx_pid_ = fork();
    if (nginx_pid_ == 0) {
      execl(nginx_.c_str(), nginx_.c_str(), "-p", s.c_str(), "-e", (s + "/error.log").c_str(), "-c",
            (s + "/nginx.conf").c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Ready once it accepts connections; a failed start ends the process.
    for (int tries = 0; tries < 200; ++tries) {
      if (host::HttpTestConnection(https_port_).connected() &&
          host::HttpTestConnection(http_port_).connected()) {
        return true;
      }
      if (waitpid(nginx_pid_, nullptr, WNOHANG) == nginx_pid_) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "nginx did not start: " << ReadFile(scratch_ / "error.log");
    return false;
  }

  // `path` over HTTPS through nginx, checking the certificate; `form` makes it a POST.
  static Fetched Fetch(const std::string& path, const std::string& form = "",
                       const std::vector<std::string>& headers = {}) {
    std::vector<std::string> options;
    if (!form.empty()) options.insert(options.end(), {"--data-raw", form});
    for (const std::string& header : headers) options.insert(options.end(), {"-H", header});
    return Curl(options, "https://127.0.0.1:" + std::to_string(https_port_) + path);
  }

  // `url` with curl and its `options`, trusting the test's certificate.
  static Fetched Curl(const std::vector<std::string>& options, const std::string& url) {
    const fs::path head = scratch_ / "head.out";
    const fs::path body = scratch_ / "body.out";
    const fs::path output = scratch_ / "curl.out";
    fs::remove(head);
    fs::remove(body);
    std::vector<std::string> argv = {
        curl_, "-sS",         "--cacert", (scratch_ / "cert.pem").string(),
        "-D",  head.string(), "-o",       body.string(),
        "-w",  "%{http_code}"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(url);
    Fetched fetched;
    RunToEnd(argv, output);
    fetched.head = ReadFile(head);
    const std::string said = ReadFile(output);
    std::smatch match;
    if (std::regex_search(said, match, std::regex(R"((\d{3})$)"))) {
      fetched.status = std::stoi(match[1]);
    }
    fetched.error = said;
    fetched.body = ReadFile(body);
    return fetched;
  }

  static std::string MenuBody(const std::string& password_digest,
                              const std::vector<std::string>& headers = {}) {
    return Fetch("/SdxRemote.dll?AlertweaveMenu",
                 "SId=0&ProfileId=" + demo_.ProfileId(testing::ServedDemo::kAnna) +
                     "&password=" + password_digest,
                 headers)
        .body;
  }

  static std::string SessionId(const std::string& menu) {
    std::smatch match;
    return std::regex_search(menu, match, std::regex(R"(EventFilter&SId=(\d+)')")) ? match[1].str()
                                                                                   : "";
  }

  static inline testing::ServedDemo demo_;
  static inline std::string nginx_, curl_, openssl_;
  static inline fs::path scratch_;
  static inline int https_port_ = 0;
  static inline int http_port_ = 0;
  static inline pid_t nginx_pid_ = -1;
};

TEST_F(HttpsProxyTest, SignOnOverHttpsGivesLinksOfThePagesScheme) {
  const Fetched sign_on = Fetch("/SdxRemote.dll");
  ASSERT_EQ(sign_on.status, 200) << sign_on.error;
  EXPECT_NE(sign_on.body.find("action=\"SdxRemote.dll?AlertweaveMenu\""), std::string::npos);

  // A browser's form on the proxied page names the proxy's origin; the host must take it for
  // its own.
  const std::string origin = "Origin: https://127.0.0.1:" + std::to_string(https_port_);
  const std::string menu =
      MenuBody(PasswordDigestText(testing::ServedDemo::kAnnaPassword), {origin});
  const std::string sid = SessionId(menu);
  ASSERT_FALSE(sid.empty()) << menu;
  EXPECT_NE(menu.find("<a href='https:SdxRemote.dll?EventFilter&SId=" + sid + "'>Event Viewer</a>"),
            std::string::npos);
  EXPECT_EQ(menu.find("http:SdxRemote"), std::string::npos);

  const Fetched list = Fetch("/SdxRemote.dll?EventList&SId=" + sid);
  ASSERT_EQ(list.status, 200);
  EXPECT_NE(list.body.find("data-reload=\"https:SdxRemote.dll?EventList&amp;SId=" + sid + "\""),
            std::string::npos);

  const Fetched timed_out = Fetch("/SdxRemote.dll?EventFilter&SId=123");
  std::string expected = kTimedOutPlain;
  Substitute(&expected, "'http:", "'https:");
  EXPECT_NE(timed_out.body.find(expected), std::string::npos) << timed_out.body;
}

TEST_F(HttpsProxyTest, RefusedDigestOverHttpsGivesNoSession) {
  const std::string menu = MenuBody(PasswordDigestText("wrong"));
  EXPECT_TRUE(SessionId(menu).empty());
  EXPECT_NE(menu.find("Incorrect Password, access denied"), std::string::npos) << menu;
}

// Follows every link, script, style and form of the pages reached from the sign-on page as a
// browser on the https page would resolve them: each stays on the site and answers 200.
TEST_F(HttpsProxyTest, EveryPageLinkWorksOverHttps) {
  const std::string menu = MenuBody(PasswordDigestText(testing::ServedDemo::kAnnaPassword));
  const std::string sid = SessionId(menu);
  ASSERT_FALSE(sid.empty());
  const std::regex attribute(R"re(\b(href|src|action|data-reload)\s*=\s*(["'])(.*?)\2)re");
  const std::regex scheme(R"(^([A-Za-z][A-Za-z0-9+.-]*):(.*)$)");
  // The list is otherwise reached by posting the filter page's form.
  std::deque<std::string> pending = {"/SdxRemote.dll", "/SdxRemote.dll?EventList&SId=" + sid};
  std::set<std::string> seen(pending.begin(), pending.end());
  // Queues the links of `page`, which `path` answered.
  const auto follow = [&](const std::string& path, const std::string& page) {
    for (std::sregex_iterator it(page.begin(), page.end(), attribute), end; it != end; ++it) {
      std::string link = Unescape((*it)[3]);
      if (link.empty() || link[0] == '#' || link.find("<cv_") != std::string::npos) continue;
      // A link that names a scheme is relative only when it names the page's own.
      std::smatch parts;
      if (std::regex_match(link, parts, scheme)) {
        EXPECT_EQ(parts[1].str(), "https") << link << " on " << path << " leaves the site";
        link = parts[2];
        EXPECT_FALSE(link.starts_with("//")) << link << " on " << path;
      }
      const std::string target = link[0] == '/' ? link : "/" + link;
      // Forms are posted, not followed; log off would end the session the crawl uses.
      if ((*it)[1] == "action" || target.find("LogOnOff") != std::string::npos) continue;
      if (seen.insert(target).second) pending.push_back(target);
    }
  };
  follow("the menu", menu);
  int fetched_count = 0;
  while (!pending.empty()) {
    const std::string path = pending.front();
    pending.pop_front();
    const Fetched page = Fetch(path);
    ++fetched_count;
    EXPECT_EQ(page.status, 200) << path << " " << page.error;
    if (path.find("SdxRemote.dll") != std::string::npos) follow(path, page.body);
  }
  // The sign-on page, the filter page, the list, each event's details, scripts and styles.
  EXPECT_GT(fetched_count, 12 + 5);
  std::printf("fetched %d pages and files over HTTPS\n", fetched_count);
  const Fetched log_off = Fetch("/SdxRemote.dll?LogOnOff&SId=" + sid + "&Logon=0");
  EXPECT_EQ(log_off.status, 200);
}

// A browser that comes to the proxy by plain HTTP is sent to the same path and query over
// HTTPS, and gets there.
TEST_F(HttpsProxyTest, PlainHttpToTheProxyIsRedirectedToHttps) {
  const std::string path = "/SdxRemote.dll?EventFilter&SId=123";
  const std::string plain = "http://127.0.0.1:" + std::to_string(http_port_) + path;
  const Fetched redirect = Curl({}, plain);
  EXPECT_EQ(redirect.status, 301) << redirect.error;
  EXPECT_NE(redirect.head.find("\r\nLocation: https://127.0.0.1:" + std::to_string(https_port_) +
                               path + "\r\n"),
            std::string::npos)
      << redirect.head;
  EXPECT_EQ(redirect.body.find("SdxRemote"), std::string::npos) << redirect.body;

  const Fetched followed = Curl({"-L"}, plain);
  EXPECT_EQ(followed.status, 200) << followed.error;
  std::string expected = kTimedOutPlain;
  Substitute(&expected, "'http:", "'https:");
  EXPECT_NE(followed.body.find(expected), std::string::npos) << followed.body;
}

// Straight to sdxhost over plain HTTP the texts stay as they were; the same request with the
// proxy's header from loopback gets the https links and otherwise the same bytes.
TEST_F(HttpsProxyTest, PlainHttpKeepsTheTextsByteForByte) {
  const std::string sid = demo_.SignOn();
  ASSERT_FALSE(sid.empty());
  const std::vector<std::string> targets = {"/SdxRemote.dll?EventList&SId=" + sid,
                                            "/SdxRemote.dll?EventFilter&SId=123"};
  for (const std::string& target : targets) {
    const host::HttpResponse plain = demo_.Get(target);
    ASSERT_EQ(plain.status, 200) << target;
    host::HttpTestConnection connection(demo_.port());
    connection.Send("GET " + target +
                    " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Forwarded-Proto: https\r\n"
                    "Connection: close\r\n\r\n");
    host::HttpResponse forwarded;
    ASSERT_TRUE(connection.ReadResponse(&forwarded));
    EXPECT_EQ(forwarded.body.find("http:SdxRemote"), std::string::npos) << target;
    std::string back = forwarded.body;
    Substitute(&back, "https:SdxRemote", "http:SdxRemote");
    // The list shows the time it was made; everything else must match.
    const std::regex clock(R"(\d{1,2}:\d{2}(:\d{2})?( ?[AP]M)?)");
    EXPECT_EQ(std::regex_replace(back, clock, "T"), std::regex_replace(plain.body, clock, "T"))
        << target;
  }
  EXPECT_NE(demo_.Get("/SdxRemote.dll?EventFilter&SId=123").body.find(kTimedOutPlain),
            std::string::npos);
  const std::string menu =
      demo_
          .Post("/SdxRemote.dll?AlertweaveMenu",
                "SId=" + sid + "&ProfileId=" + demo_.ProfileId(testing::ServedDemo::kAnna) +
                    "&password=")
          .body;
  EXPECT_NE(menu.find("<a href='http:SdxRemote.dll?EventFilter&SId=" + sid + "'>Event Viewer</a>"),
            std::string::npos)
      << menu;
}

}  // namespace
}  // namespace sdx
