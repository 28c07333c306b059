/*
 * Starts a program named by a command line without waiting for it. SplitCommandLine breaks the
 * line into words, ResolveProgram finds the first word as an executable file, and StartProgram
 * hands the path and words to os::StartDetached. StartProgram returns false when any step finds
 * nothing.
 */
#include "discmenu/program_launcher.h"

#include <algorithm>
#include <cstdlib>

#include "platform/os/current_folder.h"
#include "platform/os/detached_start.h"
#include "platform/os/executable_file.h"

namespace sdx::discmenu {
namespace {

std::string JoinPath(std::string_view folder, std::string_view name) {
  // An empty folder stands for ".", so the result is then "./name".
  std::string path(folder.empty() ? std::string_view(".") : folder);
  if (path.back() != '/') path += '/';
  path += name;
  return path;
}

}  // namespace

// Words are split at spaces and tabs only; no quoting is read, so a word cannot hold a space.
std::vector<std::string> SplitCommandLine(std::string_view command_line) {
  std::vector<std::string> words;
  size_t pos = 0;
  while (pos < command_line.size()) {
    const size_t start = command_line.find_first_not_of(" \t", pos);
    if (start == std::string_view::npos) break;
    const size_t end = std::min(command_line.find_first_of(" \t", start), command_line.size());
    words.emplace_back(command_line.substr(start, end - start));
    pos = end;
  }
  return words;
}

std::string ResolveProgram(std::string_view name, std::string_view current_folder,
                           std::string_view search_path) {
  if (name.empty()) return std::string();
  // A name with a slash is never searched for on the path: it is taken as absolute or as relative
  // to the current folder.
  if (name.find('/') != std::string_view::npos) {
    std::string path = name.front() == '/' ? std::string(name) : JoinPath(current_folder, name);
    return os::IsExecutableFile(path) ? path : std::string();
  }
  std::string in_current = JoinPath(current_folder, name);
  if (os::IsExecutableFile(in_current)) return in_current;
  size_t pos = 0;
  // The "<=" visits the entry after the last colon. For "/bin:" the entries are "/bin" and an
  // empty one, and pos = end + 1 then passes the end.
  while (pos <= search_path.size()) {
    const size_t end = std::min(search_path.find(':', pos), search_path.size());
    // An empty entry of the search path means the current folder, already tried.
    if (end > pos) {
      std::string candidate = JoinPath(search_path.substr(pos, end - pos), name);
      if (os::IsExecutableFile(candidate)) return candidate;
    }
    pos = end + 1;
  }
  return std::string();
}

bool StartProgram(std::string_view command_line) {
  const std::vector<std::string> words = SplitCommandLine(command_line);
  if (words.empty()) return false;
  const std::string current_folder = os::CurrentFolder();
  if (current_folder.empty()) return false;
  const char* search_path = std::getenv("PATH");
  const std::string program =
      ResolveProgram(words.front(), current_folder, search_path == nullptr ? "" : search_path);
  if (program.empty()) return false;

  return os::StartDetached(program, words) == 0;
}

}  // namespace sdx::discmenu
