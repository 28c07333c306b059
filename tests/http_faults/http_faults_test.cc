// Faults the host meets in service, each on a host of its own: a browser that goes away in the
// middle of a long page, the web log's disk full, a template folder that cannot be read, and a
// settings file missing or malformed. Each time the host keeps serving, says what is wrong in
// the web log (on its error output when the web log is what failed) and on the page, and keeps
// every reply it acknowledged.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "host/http_test_client.h"
#include "platform/win/profile_file.h"
#include "platform/win/shared_object.h"
#include "tables/field_access.h"
#include "tables/table_test_util.h"
#include "tests/served_demo/served_demo.h"

namespace sdx {
namespace {

namespace fs = std::filesystem;
using host::HttpResponse;
using testing::ServedDemo;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A demo host of one test: its own scratch folder, named objects and web log. The web log is
// "Logs" in the scratch folder, which is the host's current folder.
class FaultHost {
 public:
  explicit FaultHost(const std::string& name,
                     const std::vector<std::string>& init_options = {"--events", "5"})
      : suffix_("_faults_" + name + "_" + std::to_string(getpid())) {
    made_ =
        demo_.MakeData(name, init_options) &&
        win::WritePrivateProfileString("evhub", "path", "./", (folder() / "evhub.ini").string());
    RemoveObjects();
  }
  ~FaultHost() {
    demo_.Stop();
    RemoveObjects();
  }

  bool made() const { return made_; }
  bool Start(std::vector<std::string> env = {}) {
    env.push_back("SDX_OBJECT_NAME_SUFFIX=" + suffix_);
    return demo_.Start(env);
  }
  ServedDemo& demo() { return demo_; }
  fs::path folder() const { return demo_.folder(); }

  // Every record of the web log, files joined.
  std::string WebLog() const {
    std::string text;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder() / "Logs", error)) {
      if (entry.path().filename().string().rfind("Web-", 0) == 0) text += ReadFile(entry.path());
    }
    return text;
  }

  // The event ids of a list page on the site's template, in the order listed.
  static std::vector<std::string> ListedEvents(const std::string& page) {
    std::vector<std::string> ids;
    const std::regex checkbox("name='chk\\d+' value='(\\d+)'");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), checkbox);
         it != std::sregex_iterator(); ++it) {
      ids.push_back((*it)[1].str());
    }
    return ids;
  }
  // Every event by default; "0" lists the open ones, which still take replies.
  std::string ListTarget(const std::string& sid, const std::string& flag_ids = "-3") const {
    return "/SdxRemote.dll?EventList&SId=" + sid +
           "&EventAmount=1000000&EscalationFlagIds=" + flag_ids;
  }
  // Acknowledges `event` for the session's operator as the list's reply form does; whether the
  // host answered with the form back to the list.
  bool Acknowledge(const std::string& sid, const std::string& event) {
    const HttpResponse answer = demo_.Post("/SdxRemote.dll?EventAddReplyPage",
                                           "SId=" + sid + "&chk0=" + event + "&reply=Acknowledge");
    return answer.status == 200 && answer.body.find("Value=EventList") != std::string::npos;
  }
  // The texts of the replies recorded for `event`, read by the engine as another program would.
  std::vector<std::string> Replies(const std::string& event) const {
    std::vector<std::string> texts;
    CODE4 code_base;
    code4initLow(&code_base, nullptr, kCode4InterfaceVersion, kCode4StructSize, 0);
    DATA4* responses = d4open(&code_base, (demo_.database() + "/LogResponse").c_str());
    for (int rc = d4top(responses); responses != nullptr && rc == 0 && !d4eof(responses);
         rc = d4skip(responses, 1)) {
      if (ReadDouble(d4field(responses, "EVENT_ID")) == std::stod(event)) {
        texts.push_back(ReadMemoText(d4field(responses, "RSP_TEXT")));
      }
    }
    code4initUndo(&code_base);
    return texts;
  }

 private:
  void RemoveObjects() const {
    for (const char* name :
         {"Global\\CorvanSoftware_SdxPauseEvent", "Global\\CorvanSoftware_SdxPauseHasOccuredEvent",
          "Global\\CorvaneSoftware-SdxRemote.dll"}) {
      win::SharedObject::Remove(name + suffix_);
    }
  }

  ServedDemo demo_;
  std::string suffix_;
  bool made_ = false;
};

// Sends `request` and reads about `bytes` of the answer, then resets the connection, as a
// browser does when its operator goes elsewhere in the middle of a page.
void ReadSomeThenReset(int port, const std::string& request, size_t bytes) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(request.size()));
  char buffer[4096];
  for (size_t got = 0; got < bytes;) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  const linger reset{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  close(fd);
}

TEST(HttpFaultsTest, BrowserThatGoesAwayMidPageLosesNothing) {
  FaultHost host("faults-disconnect", {"--events", "1500"});
  ASSERT_TRUE(host.made());
  ASSERT_TRUE(host.Start());
  ServedDemo& demo = host.demo();
  const std::string sid = demo.SignOn();
  ASSERT_FALSE(sid.empty());
  const HttpResponse whole = demo.Get(host.ListTarget(sid));
  ASSERT_EQ(whole.status, 200);
  const std::vector<std::string> listed = FaultHost::ListedEvents(whole.body);
  ASSERT_GT(listed.size(), 1000u);
  ASSERT_GT(whole.body.size(), 4000000u);  // far more than the socket buffers hold
  const std::string first = listed[0];
  const std::string second = *std::find_if(listed.begin(), listed.end(),
                                           [&](const std::string& id) { return id != first; });
  std::vector<std::string> first_replies = host.Replies(first);
  std::vector<std::string> second_replies = host.Replies(second);
  ASSERT_TRUE(host.Acknowledge(sid, first));
  first_replies.push_back("Acknowledged");

  const std::string request =
      "GET " + host.ListTarget(sid) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  const size_t kReadBeforeReset[] = {0, 1, 20000, 300000, 2000000};
  for (size_t bytes : kReadBeforeReset) {
    ReadSomeThenReset(demo.port(), request, bytes);
    // A reply between two broken pages is acknowledged and kept like any other.
    ASSERT_TRUE(host.Acknowledge(sid, second));
    second_replies.push_back("Acknowledged");
  }

  const HttpResponse again = demo.Get(host.ListTarget(sid));
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(FaultHost::ListedEvents(again.body), listed);
  EXPECT_NE(again.body.find("</html>"), std::string::npos);
  EXPECT_EQ(host.Replies(first), first_replies);
  EXPECT_EQ(host.Replies(second), second_replies);
  EXPECT_FALSE(demo.SignOn().empty());
}

// A tmpfs of 64 KiB over the web log's folder, filled before the host starts, in a mount
// namespace of the host's own (with a user namespace, so that no privilege is needed): the disk
// is really full, and only for the host.
std::vector<std::string> FullLogDiskLauncher() {
  return {"/usr/bin/unshare",
          "--user",
          "--map-root-user",
          "--mount",
          "/bin/sh",
          "-c",
          "mount -t tmpfs -o size=64k sdx-full-logs Logs || exit 125; "
          "head -c 1048576 /dev/zero >Logs/fill 2>/dev/null; exec \"$@\"",
          "sh"};
}

TEST(HttpFaultsTest, WebLogOnAFullDiskLosesNoReplyAndResumesWhenThereIsRoom) {
  FaultHost host("faults-full-log");
  ASSERT_TRUE(host.made());
  if (testing::RunToEnd({"/usr/bin/unshare", "--user", "--map-root-user", "--mount", "/bin/true"},
                        host.folder() / "unshare.txt") != 0) {
    GTEST_SKIP() << "no user and mount namespaces here, so no disk of the host's own to fill: "
                 << ReadFile(host.folder() / "unshare.txt");
  }
  fs::create_directory(host.folder() / "Logs");
  const fs::path errors = host.folder() / "host-errors.txt";
  host.demo().set_error_output(errors);
  host.demo().set_launcher(FullLogDiskLauncher());
  ASSERT_TRUE(host.Start());
  ServedDemo& demo = host.demo();

  // The log folder as the host sees it.
  const fs::path logs = fs::path("/proc") / std::to_string(demo.host_pid()) / "root" /
                        fs::absolute(host.folder() / "Logs").relative_path();
  struct statvfs disk {};
  ASSERT_EQ(statvfs(logs.c_str(), &disk), 0);
  ASSERT_EQ(disk.f_bavail, 0u) << "the log disk is not full";

  const std::string sid = demo.SignOn();
  ASSERT_FALSE(sid.empty());
  const HttpResponse list = demo.Get(host.ListTarget(sid, "0"));
  EXPECT_EQ(list.status, 200);
  const std::vector<std::string> listed = FaultHost::ListedEvents(list.body);
  ASSERT_FALSE(listed.empty());
  std::vector<std::string> replies = host.Replies(listed[0]);
  ASSERT_TRUE(host.Acknowledge(sid, listed[0]));
  replies.push_back("Acknowledged");
  EXPECT_EQ(host.Replies(listed[0]), replies);
  for (const auto& entry : fs::directory_iterator(logs)) {
    if (entry.path().filename() != "fill") {
      EXPECT_EQ(fs::file_size(entry.path()), 0u) << entry.path();
    }
  }
  EXPECT_NE(ReadFile(errors).find("cannot write the web log ./Logs/Web-"), std::string::npos)
      << ReadFile(errors);
  EXPECT_NE(ReadFile(errors).find("No space left on device"), std::string::npos);

  // Room again: the next record is written, and the host says so.
  fs::remove(logs / "fill");
  EXPECT_EQ(demo.Get(host.ListTarget(sid)).status, 200);
  std::string written;
  for (const auto& entry : fs::directory_iterator(logs)) written += ReadFile(entry.path());
  EXPECT_NE(written.find("Found Total:"), std::string::npos);
  EXPECT_NE(ReadFile(errors).find("is written again"), std::string::npos);
}

TEST(HttpFaultsTest, UnreadableTemplateFolderIsNamedOnThePageAndInTheWebLog) {
  struct Case {
    const char* name;
    // Makes the template folder in `folder`; false when this case cannot be made here.
    bool (*make)(const fs::path& folder);
  };
  const Case kCases[] = {
      {"missing", [](const fs::path&) { return true; }},
      {"a file",
       [](const fs::path& folder) {
         std::ofstream(folder) << "not a folder";
         return true;
       }},
      // Files that open but do not read: the way to deny reading even to root.
      {"templates that are folders",
       [](const fs::path& folder) {
         for (const char* file : {"logon.html", "menu.html", "eventFilter.html",
                                  "escalationlist.html", "escalationDetails.html"}) {
           fs::create_directories(folder / file);
         }
         return true;
       }},
      // Root reads whatever the mode says; that account is covered by the case above.
      {"no permission",
       [](const fs::path& folder) {
         if (geteuid() == 0) return false;
         fs::copy(fs::path(SDX_SOURCE_DIR) / "site", folder, fs::copy_options::recursive);
         fs::permissions(folder, fs::perms::none);
         return true;
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FaultHost host("faults-templates");
    ASSERT_TRUE(host.made());
    const fs::path templates = host.folder() / "site";
    if (!c.make(templates)) {
      std::cout << "case '" << c.name << "' not run: this account reads any file\n";
      continue;
    }
    ASSERT_TRUE(win::WritePrivateProfileString("Sdx24", "WebTemplates", templates.string(),
                                               host.demo().ini()));
    ASSERT_TRUE(host.Start());
    const HttpResponse logon = host.demo().Get("/SdxRemote.dll");
    EXPECT_EQ(logon.status, 200);
    EXPECT_NE(logon.body.find("The template logon.html could not be read from the template "
                              "folder " +
                              templates.string()),
              std::string::npos)
        << logon.body;
    EXPECT_NE(host.WebLog().find("Error opening template " + templates.string() + "/logon.html"),
              std::string::npos);
    EXPECT_NE(host.WebLog().find("Error opening template " + templates.string() +
                                 "/escalationDetails.html"),
              std::string::npos);
    // The host serves on: its static files, and sign-on pages that keep saying it.
    EXPECT_EQ(host.demo().Get("/index.html").status, 200);
    EXPECT_NE(host.demo().Get("/SdxRemote.dll").body.find("HTML Template Error"),
              std::string::npos);
    std::error_code ignored;  // only the last case took permissions away
    fs::permissions(templates, fs::perms::owner_all, fs::perm_options::add, ignored);
  }
}

TEST(HttpFaultsTest, MissingOrMalformedSettingsAreNamedInTheWebLog) {
  enum Kind { kNoFile, kFolder, kFile };
  struct Case {
    const char* name;
    Kind kind;
    std::string content;
    const char* said;
  };
  const Case kCases[] = {
      {"missing", kNoFile, "", "cannot be read"},
      {"a folder", kFolder, "", "cannot be read"},
      {"not a profile file", kFile,
       std::string("\x7f"
                   "ELF\x02\x01\0\0garbage\n=\n[\n;[Sdx24]\n",
                   26),
       "holds no [Sdx24]"},
      {"another section only", kFile, "[Sdx2]\npath=/srv\n", "holds no [Sdx24]"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FaultHost host("faults-settings");
    ASSERT_TRUE(host.made());
    const fs::path settings = host.folder() / "settings.ini";
    if (c.kind == kFolder) fs::create_directory(settings);
    if (c.kind == kFile) std::ofstream(settings, std::ios::binary) << c.content;
    const std::string before = fs::is_regular_file(settings) ? ReadFile(settings) : "";
    ASSERT_TRUE(host.Start({"SDX_EVHUB_INI=" + settings.string()}));

    const HttpResponse logon = host.demo().Get("/SdxRemote.dll");
    EXPECT_EQ(logon.status, 200);
    // Every setting took its default: the templates are looked for in the current folder.
    EXPECT_NE(logon.body.find("The template logon.html could not be read from the template "
                              "folder " +
                              host.folder().string()),
              std::string::npos)
        << logon.body;
    EXPECT_NE(host.WebLog().find("Settings file " + settings.string() + " " + c.said),
              std::string::npos)
        << host.WebLog();
    EXPECT_EQ(host.demo().Get("/index.html").status, 200);
    // The host reads the settings and writes nothing to them.
    EXPECT_EQ(fs::is_regular_file(settings) ? ReadFile(settings) : "", before);
  }
}

}  // namespace
}  // namespace sdx
