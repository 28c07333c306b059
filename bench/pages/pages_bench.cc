// Times the event list page over HTTP, served by sdxhost with the real extension on a large demo
// LogAlarm, against SQLite doing the same selection and look-ups on the same rows, in one run.
// Each case lists the newest EventAmount records that carry an event (100, or 0 for all), with
// no filter or with a message filter. Ours is the host's page as a browser receives it: time to
// the first row, time to the end of the page, the host's CPU time and its peak RSS. The peer is
// one SQLite query joining the status, message, device and profile texts to the same records,
// newest first, with the same filter, each row then filled from the same template row block by
// the same code as the page: time to the first filled row, to the last, CPU time and the peak
// RSS of this process. Also the host's memory per open session and per concurrent request.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frame/load_template.h"
#include "frame/page_tags.h"
#include "host/http_test_client.h"
#include "pages/event_list_filter.h"
#include "pages/event_list_rows.h"
#include "platform/xbase/engine_calls.h"
#include "sessions/sha1_digest.h"
#include "tables/event_log_table.h"

namespace {

namespace fs = std::filesystem;

// Every row of the site's list template starts with it, and nothing before the rows holds it.
constexpr std::string_view kRowMarker = "<tr style=\"background-color: ";

struct Case {
  const char* name;
  int event_amount;
  const char* msg_filter;  // as typed: the page and the query lower-case it
  int repeats;
};

// The pages of 100 rows take milliseconds: many repeats. A whole table takes seconds: few.
constexpr Case kCases[] = {
    {"pages_list_100", 100, "", 31},
    {"pages_list_100_msgfilter", 100, "Pressure", 31},
    {"pages_list_all", 0, "", 3},
    {"pages_list_all_msgfilter", 0, "Pressure", 3},
};

constexpr int kSessions = 500;
constexpr int kConcurrentRequests = 8;

void Fail(const std::string& what) {
  std::fprintf(stderr, "pages_bench: %s\n", what.c_str());
  std::exit(1);
}

double WallNow() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

double ThreadCpuNow() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// The CPU time of process `pid` in seconds, user and system, from /proc.
double ProcessCpu(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A "VmRSS:" or "VmHWM:" line of the process's status, in KB.
long StatusKb(pid_t pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, key.size(), key) == 0) return std::atol(line.c_str() + key.size());
  }
  Fail("no " + key + " for process " + std::to_string(pid));
  return 0;
}

// The largest anonymous resident memory of process `pid` while it lives, sampled every 5 ms:
// unlike VmHWM it leaves out the pages of the table files that the engine maps, which are the
// file cache's and shared, so that it shows what the work itself holds.
class AnonPeak {
 public:
  explicit AnonPeak(pid_t pid)
      : sampler_([this, pid] {
          while (!done_) {
            peak_ = std::max(peak_.load(), StatusKb(pid, "RssAnon:"));
            usleep(5000);
          }
        }) {}
  // Stops sampling; the peak in MB.
  double Stop() {
    done_ = true;
    sampler_.join();
    return peak_ / 1024.0;
  }

 private:
  std::atomic<bool> done_ = false;
  std::atomic<long> peak_ = 0;
  std::thread sampler_;
};

// Starts a new peak: VmHWM falls to the resident size of now.
void ResetPeak(pid_t pid) { std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5"; }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void Figure(const std::string& name, double ours, double peer, const char* unit) {
  std::printf("figure: %s ours=%.4g %s peer=%.4g %s ratio=%.2f\n", name.c_str(), ours, unit, peer,
              unit, peer > 0 ? ours / peer : 0.0);
  std::fflush(stdout);
}

std::string UrlEncoded(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c)) {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

// Signs on as the demo's first operator through the sign-on form; the session id.
std::string SignOn(int port) {
  const std::string page = sdx::host::Get(port, "/SdxRemote.dll").body;
  std::smatch match;
  if (!std::regex_search(page, match, std::regex(R"rx("(\d+)">Anna Berg</option>)rx"))) {
    Fail("no sign-on profile on the sign-on page");
  }
  const std::string body =
      "SId=0&ProfileId=" + match[1].str() + "&password=" + sdx::PasswordDigestText("demo");
  sdx::host::HttpTestConnection connection(port);
  connection.Send(
      "POST /SdxRemote.dll?AlertweaveMenu HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
      "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\n\r\n" + body);
  sdx::host::HttpResponse menu;
  connection.ReadResponse(&menu);
  if (!std::regex_search(menu.body, match, std::regex(R"(EventFilter&SId=(\d+)')"))) {
    Fail("sign-on failed");
  }
  return match[1].str();
}

std::string ListTarget(const std::string& sid, const Case& c) {
  return "/SdxRemote.dll?EventList&SId=" + sid + "&EventAmount=" + std::to_string(c.event_amount) +
         "&MsgFilter=" + UrlEncoded(c.msg_filter) + "&RefreshTime=60";
}

int Connect(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    Fail("cannot connect to the host");
  }
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

void SendRequest(int fd, const std::string& target) {
  // HTTP/1.0: the page comes unframed and ends with the connection, so rows can be counted in
  // the bytes as they arrive.
  const std::string request = "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
  if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(request.size())) {
    Fail("cannot send the request");
  }
}

struct Timing {
  double first_row = 0;  // seconds from the start to the first row; 0 when there was none
  double total = 0;      // seconds from the start to the end of the page
  long rows = 0;
  long long bytes = 0;
};

// Reads the page as it arrives, never holding more than one buffer of it.
Timing TimeListPage(int port, const std::string& target) {
  Timing timing;
  const double start = WallNow();
  const int fd = Connect(port);
  SendRequest(fd, target);
  std::vector<char> buffer(1 << 20);
  std::string carry;  // the end of the previous read, for a marker cut between two reads
  bool in_head = true;
  while (true) {
    const ssize_t got = recv(fd, buffer.data(), buffer.size(), 0);
    if (got <= 0) break;
    timing.bytes += got;
    std::string_view data(buffer.data(), static_cast<size_t>(got));
    if (in_head) {
      in_head = false;
      if (data.find("200 OK") == std::string_view::npos ||
          data.find("chunked") < data.find("\r\n\r\n")) {
        Fail("unexpected answer: " + std::string(data.substr(0, 200)));
      }
    }
    std::string window = carry;
    window.append(data.substr(0, std::min(data.size(), kRowMarker.size() - 1)));
    for (size_t at = window.find(kRowMarker); at != std::string::npos;
         at = window.find(kRowMarker, at + 1)) {
      ++timing.rows;
    }
    const char* position = data.data();
    const char* end = data.data() + data.size();
    while (true) {
      const void* found = memmem(position, end - position, kRowMarker.data(), kRowMarker.size());
      if (found == nullptr) break;
      ++timing.rows;
      position = static_cast<const char*>(found) + 1;
    }
    if (timing.rows > 0 && timing.first_row == 0) timing.first_row = WallNow() - start;
    carry.assign(data.substr(data.size() - std::min(data.size(), kRowMarker.size() - 1)));
  }
  close(fd);
  timing.total = WallNow() - start;
  return timing;
}

struct Result {
  double first_row_ms = 0;
  double total_ms = 0;
  double cpu_ms = 0;  // per page
  double peak_rss_mb = 0;
  double peak_anon_mb = 0;
  long rows = 0;
};

Result OurCase(int port, pid_t host, const Case& c) {
  const std::string target = ListTarget(SignOn(port), c);
  // The first page saves the filter in the session; many short pages start after one.
  if (c.repeats > 5) TimeListPage(port, target);
  ResetPeak(host);
  AnonPeak anon(host);
  const double cpu_start = ProcessCpu(host);
  std::vector<double> first, total;
  Result result;
  for (int i = 0; i < c.repeats; ++i) {
    const Timing timing = TimeListPage(port, target);
    first.push_back(timing.first_row);
    total.push_back(timing.total);
    result.rows = timing.rows;
  }
  result.cpu_ms = (ProcessCpu(host) - cpu_start) * 1e3 / c.repeats;
  result.first_row_ms = Median(first) * 1e3;
  result.total_ms = Median(total) * 1e3;
  result.peak_rss_mb = StatusKb(host, "VmHWM:") / 1024.0;
  result.peak_anon_mb = anon.Stop();
  return result;
}

// --- The SQLite side ----------------------------------------------------------------------------

void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    Fail("sqlite: " + sql + ": " + (error ? error : ""));
  }
}

sqlite3_stmt* Prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    Fail("sqlite: " + sql + ": " + sqlite3_errmsg(db));
  }
  return statement;
}

// Copies every record of the table at `path` (no extension) into the SQLite table `name`, its
// record number as rowid: numbers as numbers, texts without trailing blanks, memos left out.
void CopyTable(CODE4* code, sqlite3* db, const std::string& path, const std::string& name) {
  DATA4* data = d4open(code, path.c_str());
  if (data == nullptr) Fail("cannot open " + path);
  std::vector<FIELD4*> fields;
  std::string create = "CREATE TABLE " + name + "(REC INTEGER PRIMARY KEY";
  std::string insert = "INSERT INTO " + name + " VALUES(?";
  for (short j = 1; j <= d4numFields(data); ++j) {
    FIELD4* field = d4fieldJ(data, j);
    const int type = f4type(field);
    if (type == 'M' || type == 'G') continue;
    const bool number = type == 'B' || type == 'N' || type == 'F' || type == 'I';
    create += std::string(",") + f4name(field) + (number ? " REAL" : " TEXT");
    insert += ",?";
    fields.push_back(field);
  }
  Exec(db, create + ")");
  sqlite3_stmt* add = Prepare(db, insert + ")");
  for (int rc = d4top(data); rc == r4success && !d4eof(data); rc = d4skip(data, 1)) {
    sqlite3_bind_int64(add, 1, d4recNoLow(data));
    for (size_t i = 0; i < fields.size(); ++i) {
      const int type = f4type(fields[i]);
      if (type == 'B' || type == 'N' || type == 'F' || type == 'I') {
        sqlite3_bind_double(add, static_cast<int>(i) + 2, f4double(fields[i]));
      } else {
        std::string text = f4str(fields[i]);
        text.erase(text.find_last_not_of(' ') + 1);
        sqlite3_bind_text(add, static_cast<int>(i) + 2, text.c_str(), -1, SQLITE_TRANSIENT);
      }
    }
    if (sqlite3_step(add) != SQLITE_DONE) Fail("insert into " + name);
    sqlite3_reset(add);
  }
  sqlite3_finalize(add);
  d4close(data);
}

// Makes the SQLite copy of the data folder once; later runs reuse it.
void MakePeerDatabase(const std::string& data_dir, const std::string& path) {
  if (fs::exists(path)) return;
  const std::string building = path + ".building";
  fs::remove(building);
  sqlite3* db = nullptr;
  if (sqlite3_open(building.c_str(), &db) != SQLITE_OK) Fail("cannot make " + building);
  Exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN");
  CODE4 code;
  if (code4initLow(&code, nullptr, 6502, 1615, 0) != 0) Fail("code4initLow");
  const std::string database = data_dir + "/database/";
  CopyTable(&code, db, database + "LogAlarm", "LogAlarm");
  CopyTable(&code, db, database + "LogMsgs", "LogMsgs");
  CopyTable(&code, db, data_dir + "/LogStatusMsgs", "LogStatusMsgs");
  CopyTable(&code, db, database + "Personnel", "Personnel");
  CopyTable(&code, db, database + "Devices", "Devices");
  code4close(&code);
  for (const char* table : {"LogMsgs", "LogStatusMsgs", "Personnel", "Devices"}) {
    Exec(db, std::string("CREATE UNIQUE INDEX ") + table + "_ID ON " + table + "(ID)");
  }
  Exec(db, "COMMIT; ANALYZE");
  sqlite3_close(db);
  fs::rename(building, path);
}

// The list's records and their texts, newest first: the newest `limit` records with an event
// (all when -1), then the message filter (a lower-case text, or "" for none) on those.
constexpr const char* kLookups =
    " LEFT JOIN LogStatusMsgs s ON s.ID = l.STATUS_ID"
    " LEFT JOIN LogMsgs m ON m.ID = l.MSG_ID"
    " LEFT JOIN Devices d ON d.ID = l.NODE_ID"
    " LEFT JOIN Personnel p ON p.ID = l.TECH_ID";
constexpr const char* kColumns =
    "SELECT l.EVENT_ID, l.TIME, l.ESCL_FLAGS, l.TECH_ID, s.MSG, m.TEXT, d.NAME, p.NAME FROM ";
constexpr const char* kFilter = " WHERE (?2 = '' OR instr(lower(m.TEXT), ?2) > 0)";

std::string ListQuery(int event_amount) {
  if (event_amount > 0) {
    return std::string(kColumns) +
           "(SELECT rowid AS r, * FROM LogAlarm WHERE EVENT_ID <> 0 ORDER BY rowid DESC"
           " LIMIT ?1) l" +
           kLookups + kFilter + " ORDER BY l.r DESC";
  }
  // Without a limit the records are read in place, newest first, rather than gathered first.
  return std::string(kColumns) + "LogAlarm l" + kLookups + kFilter +
         " AND l.EVENT_ID <> 0 AND ?1 < 0 ORDER BY l.rowid DESC";
}

std::string Text(sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  return text == nullptr ? std::string() : reinterpret_cast<const char*>(text);
}

// One page's worth of work on the SQLite side: every row filled as the page fills it.
Timing PeerPage(sqlite3* db, const std::string& row_block, const Case& c) {
  Timing timing;
  const double start = WallNow();
  sqlite3_stmt* query = Prepare(db, ListQuery(c.event_amount));
  sqlite3_bind_int(query, 1, c.event_amount > 0 ? c.event_amount : -1);
  const std::string filter = sdx::LowerCase(c.msg_filter);
  sqlite3_bind_text(query, 2, filter.c_str(), -1, SQLITE_TRANSIENT);
  sdx::EventListRows rows(row_block, "123456789");
  long position = 0;
  while (sqlite3_step(query) == SQLITE_ROW) {
    sdx::EventListCells cells;
    cells.event_id = sqlite3_column_double(query, 0);
    cells.date = sdx::FormatLocalTime(sqlite3_column_int(query, 1), "%a, %b %d, %y (%H:%M)");
    cells.escalation_status =
        sdx::EventLogTable::EscalationStatusText(sqlite3_column_int(query, 2));
    if (cells.escalation_status.empty()) cells.escalation_status = "n/a";
    cells.status = Text(query, 4);
    cells.message = Text(query, 5);
    cells.device = Text(query, 6);
    cells.profile = sqlite3_column_double(query, 3) == 0 ? "n/a" : Text(query, 7);
    timing.bytes += rows.Row(position++, cells).size();
    if (++timing.rows == 1) timing.first_row = WallNow() - start;
  }
  sqlite3_finalize(query);
  timing.total = WallNow() - start;
  return timing;
}

Result PeerCase(sqlite3* db, const std::string& row_block, const Case& c) {
  if (c.repeats > 5) PeerPage(db, row_block, c);  // as on our side
  ResetPeak(getpid());
  AnonPeak anon(getpid());
  const double cpu_start = ThreadCpuNow();
  std::vector<double> first, total;
  Result result;
  for (int i = 0; i < c.repeats; ++i) {
    const Timing timing = PeerPage(db, row_block, c);
    first.push_back(timing.first_row);
    total.push_back(timing.total);
    result.rows = timing.rows;
  }
  result.cpu_ms = (ThreadCpuNow() - cpu_start) * 1e3 / c.repeats;
  result.first_row_ms = Median(first) * 1e3;
  result.total_ms = Median(total) * 1e3;
  result.peak_rss_mb = StatusKb(getpid(), "VmHWM:") / 1024.0;
  result.peak_anon_mb = anon.Stop();
  return result;
}

// --- Memory per session and per request ---------------------------------------------------------

// KB of the host's resident memory per signed-on session that has listed once.
double SessionKb(int port, pid_t host) {
  const Case c = kCases[1];
  TimeListPage(port, ListTarget(SignOn(port), c));
  const long before = StatusKb(host, "VmRSS:");
  for (int i = 0; i < kSessions; ++i) TimeListPage(port, ListTarget(SignOn(port), c));
  return static_cast<double>(StatusKb(host, "VmRSS:") - before) / kSessions;
}

// KB of the host's resident memory per list request of the whole table held open at once: the
// browsers read nothing, so each request stays in the middle of its rows.
double ConcurrentRequestKb(int port, pid_t host) {
  const std::string target = ListTarget(SignOn(port), kCases[2]);
  TimeListPage(port, target);
  const long before = StatusKb(host, "VmRSS:");
  std::vector<int> open;
  for (int i = 0; i < kConcurrentRequests; ++i) {
    const int fd = Connect(port);
    const int small = 4096;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    SendRequest(fd, target);
    open.push_back(fd);
  }
  // Until every request has collected its records and is blocked writing rows.
  long held = before;
  for (int i = 0; i < 40; ++i) {
    usleep(100000);
    held = std::max(held, StatusKb(host, "VmRSS:"));
  }
  for (int fd : open) close(fd);
  return static_cast<double>(held - before) / kConcurrentRequests;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: pages_bench DATA_DIR TEMPLATE_DIR PORT HOST_PID PEER_DATABASE\n");
    return 2;
  }
  const std::string data_dir = argv[1];
  const int port = std::atoi(argv[3]);
  const pid_t host = static_cast<pid_t>(std::atol(argv[4]));
  std::string page;
  sdx::RowBlock block;
  if (!sdx::LoadTemplate(argv[2], "escalationlist.html", &page) ||
      !sdx::SplitRowBlock(page, &block) || block.head.find(kRowMarker) != std::string::npos ||
      block.row.find(kRowMarker) == std::string::npos) {
    Fail(std::string("no list template with a row block in ") + argv[2]);
  }
  signal(SIGPIPE, SIG_IGN);

  // Memory first, while the host's heap has not yet grown for whole-table pages.
  const double session_kb = SessionKb(port, host);
  const double request_kb = ConcurrentRequestKb(port, host);

  std::vector<Result> ours;
  for (const Case& c : kCases) ours.push_back(OurCase(port, host, c));

  MakePeerDatabase(data_dir, argv[5]);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(argv[5], &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    Fail("cannot open the peer database");
  }
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const Case& c = kCases[i];
    const Result peer = PeerCase(db, block.row, c);
    const Result& our = ours[i];
    std::printf("%s: %ld rows shown, peer %ld\n", c.name, our.rows, peer.rows);
    if (our.rows != peer.rows) std::printf("%s: the row counts differ\n", c.name);
    const std::string name = c.name;
    Figure(name + "_first_row", our.first_row_ms, peer.first_row_ms, "ms");
    Figure(name + "_total", our.total_ms, peer.total_ms, "ms");
    Figure(name + "_cpu", our.cpu_ms, peer.cpu_ms, "ms");
    Figure(name + "_peak_rss", our.peak_rss_mb, peer.peak_rss_mb, "MB");
    Figure(name + "_peak_anon_rss", our.peak_anon_mb, peer.peak_anon_mb, "MB");
  }
  sqlite3_close(db);
  // No peer is named for these: peer 0 and ratio 0.
  Figure("pages_memory_per_session", session_kb, 0, "KB");
  Figure("pages_memory_per_concurrent_request", request_kb, 0, "KB");
  return 0;
}
