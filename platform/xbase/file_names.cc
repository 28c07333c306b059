/*
 * Finds files by name without regard to letter case and builds file names that share a table's
 * base name. ResolveFileName keeps a path that exists. Otherwise it lists the folder and takes the
 * first entry of equal length whose name matches the last part of the path, ignoring case; with no
 * match it gives back the path unchanged. The other two functions use FileNameStart, so that a dot
 * in a folder name is never taken for an extension.
 */
#include "platform/xbase/file_names.h"

#include <strings.h>

#include <algorithm>
#include <cctype>

#include "platform/xbase/os_env.h"

namespace sdx::xbase {

namespace {

size_t FileNameStart(const std::string& path) {
  size_t slash = path.rfind('/');
  // With no slash the whole path is the name. For "a/b.dbf" the name starts at index 2.
  return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace

std::string ResolveFileName(const std::string& path) {
  OsEnv* env = OsEnv::Current();
  if (env->Exists(path)) return path;
  const size_t name_start = FileNameStart(path);
  const std::string folder = name_start == 0 ? "." : path.substr(0, name_start);
  const std::string name = path.substr(name_start);
  for (const std::string& candidate : env->List(folder)) {
    if (candidate.size() == name.size() && ::strcasecmp(candidate.c_str(), name.c_str()) == 0) {
      return path.substr(0, name_start) + candidate;
    }
  }
  return path;
}

std::string WithDefaultExtension(const std::string& path, const std::string& extension) {
  // A dot anywhere in the name part counts as an extension, so "x.y/t" gets one added and "t."
  // does not.
  if (path.find('.', FileNameStart(path)) != std::string::npos) return path;
  return path + "." + extension;
}

std::string CompanionFileName(const std::string& table_path, const std::string& extension) {
  const size_t dot = table_path.rfind('.');
  const bool has_extension = dot != std::string::npos && dot >= FileNameStart(table_path);
  const std::string base = has_extension ? table_path.substr(0, dot) : table_path;
  std::string ext = extension;
  // The new extension follows the case of the old extension's first letter. For example "T.DBF"
  // with "fpt" gives "T.FPT", which is then resolved against the folder.
  if (has_extension && dot + 1 < table_path.size() &&
      std::isupper(static_cast<unsigned char>(table_path[dot + 1]))) {
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  }
  return ResolveFileName(base + "." + ext);
}

}  // namespace sdx::xbase
