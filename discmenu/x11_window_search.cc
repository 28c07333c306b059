/*
 * Tells whether a top-level window with a given class and title exists, and stamps a window with
 * the properties that search reads. Candidates are the root window's children, mapped or not, plus
 * the window manager's _NET_CLIENT_LIST, since a managed window sits inside a frame rather than
 * under the root. Each candidate is matched by class first and then by title.
 */
#include "discmenu/x11_window_search.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <string>
#include <vector>

#include "platform/os/host_name.h"
#include "platform/os/process_id.h"

namespace sdx::discmenu {
namespace {

std::vector<Window> RootChildren(Display* display) {
  Window root_return = None;
  Window parent_return = None;
  Window* children = nullptr;
  unsigned int count = 0;
  std::vector<Window> windows;
  if (XQueryTree(display, DefaultRootWindow(display), &root_return, &parent_return, &children,
                 &count) != 0 &&
      children != nullptr) {
    // The Xlib array is copied into a vector, so it can be freed here on every path and the caller
    // holds plain values.
    windows.assign(children, children + count);
  }
  if (children != nullptr) XFree(children);
  return windows;
}

// A window manager reparents the windows it shows into frames; its client list names them.
std::vector<Window> ClientList(Display* display) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  std::vector<Window> windows;
  // With only_if_exists set, a missing atom means no client has ever named the list, so no window
  // manager publishes one and the query is skipped.
  const Atom client_list = XInternAtom(display, "_NET_CLIENT_LIST", True);
  if (client_list != None &&
      XGetWindowProperty(display, DefaultRootWindow(display), client_list, 0, 1 << 16, False,
                         XA_WINDOW, &type, &format, &count, &remaining, &data) == Success &&
      data != nullptr && type == XA_WINDOW && format == 32) {
    // Xlib hands format-32 data back as an array of long, hence the unsigned long cast. The length
    // 1 << 16 counts 32-bit units, so at most 65536 windows are read.
    const auto* ids = reinterpret_cast<const unsigned long*>(data);
    windows.assign(ids, ids + count);
  }
  if (data != nullptr) XFree(data);
  return windows;
}

bool HasClass(Display* display, Window window, std::string_view window_class) {
  XClassHint hint{};
  if (XGetClassHint(display, window, &hint) == 0) return false;
  const bool same = hint.res_class != nullptr && window_class == hint.res_class;
  if (hint.res_name != nullptr) XFree(hint.res_name);
  if (hint.res_class != nullptr) XFree(hint.res_class);
  return same;
}

bool HasTitle(Display* display, Window window, std::string_view title) {
  // Neither atom is created here; if either is unknown, no window can carry a UTF-8 _NET_WM_NAME,
  // and only the legacy WM_NAME is compared.
  const Atom net_name = XInternAtom(display, "_NET_WM_NAME", True);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", True);
  if (net_name != None && utf8 != None) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    bool same = false;
    if (XGetWindowProperty(display, window, net_name, 0, 4096, False, utf8, &type, &format, &count,
                           &remaining, &data) == Success &&
        data != nullptr && type == utf8 && format == 8) {
      same = title == std::string_view(reinterpret_cast<const char*>(data), count);
    }
    if (data != nullptr) XFree(data);
    // A differing _NET_WM_NAME does not decide the result; WM_NAME is still compared, so a match
    // in either counts.
    if (same) return true;
  }
  char* name = nullptr;
  if (XFetchName(display, window, &name) == 0 || name == nullptr) return false;
  const bool same = title == name;
  XFree(name);
  return same;
}

}  // namespace

bool TopLevelWindowExists(Display* display, std::string_view window_class, std::string_view title) {
  std::vector<Window> candidates = RootChildren(display);
  const std::vector<Window> clients = ClientList(display);
  candidates.insert(candidates.end(), clients.begin(), clients.end());
  for (Window window : candidates) {
    // Class is tested first, so title properties are fetched only for class matches. A window
    // listed both under the root and in the client list is simply checked twice.
    if (HasClass(display, window, window_class) && HasTitle(display, window, title)) return true;
  }
  return false;
}

void SetWindowIdentity(Display* display, Window window, std::string_view window_class,
                       std::string_view title) {
  std::string res_name = "discmenu";
  std::string res_class(window_class);
  // XClassHint holds non-const char pointers, so both names live in local strings whose buffers
  // outlast the call.
  XClassHint hint{res_name.data(), res_class.data()};
  XSetClassHint(display, window, &hint);
  const std::string name(title);
  XStoreName(display, window, name.c_str());
  // The legacy name and the UTF-8 name carry the same bytes, so HasTitle can match through either.
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                  XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(name.data()),
                  static_cast<int>(name.size()));
  // The process behind the window, for window managers and tools that look it up by pid; the
  // pid means something only on the machine named beside it.
  const long pid = os::CurrentProcessId();
  // Xlib takes format-32 items as long, which is why pid is a long.
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
  const std::string host = os::HostName();
  // The byte count leaves out the terminator. With no host name the property is not written, and
  // ClientMachine then reads an empty string.
  if (!host.empty()) {
    XChangeProperty(display, window, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(host.data()),
                    static_cast<int>(host.size()));
  }
}

}  // namespace sdx::discmenu
