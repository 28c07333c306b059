/*
 * Turns the menu's command line into the folder the module list comes from, and copies "<that
 * folder>/cv_mod.txt" to "Product/cv_mod.txt" under the current folder.
 */
#include "discmenu/module_list.h"

#include "platform/os/regular_file_copy.h"

namespace sdx::discmenu {

std::string JoinCommandLine(int argc, const char* const* argv) {
  std::string line;
  // Arguments are joined with one space from argv[1] on, so "/src/source" and "disc" become the
  // folder "/src/source disc".
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return line;
}

std::string ModuleListSource(std::string_view command_line) {
  std::string path(command_line);
  path += "/cv_mod.txt";
  return path;
}

std::string ModuleListDestination(std::string_view current_folder) {
  std::string path(current_folder);
  path += "/Product/cv_mod.txt";
  return path;
}

bool CopyModuleList(std::string_view command_line, std::string_view current_folder) {
  return os::CopyRegularFile(ModuleListSource(command_line), ModuleListDestination(current_folder));
}

}  // namespace sdx::discmenu
