/*
 * Runs a private Xvfb for the menu's end-to-end test and reads its state through one Xlib
 * connection. The constructor starts the server, learns its display number through a pipe and
 * opens the connection. Every query method uses that connection, so each needs connected() to be
 * true first. The destructor closes the connection before it stops and reaps the server.
 */
#include "discmenu/test_x_server.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "discmenu/test_process.h"

namespace sdx::discmenu {

TestXServer::TestXServer(const std::string& log_file) {
  int fds[2];
  // Close-on-exec keeps the pipe out of the child except for the write end handed on by keep_fd.
  // When pipe2 fails, server_ stays -1 and name_ stays empty.
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  // Xvfb writes the display number it chose to the descriptor once it accepts clients.
  SpawnOptions options;
  options.error_file = log_file;
  options.keep_fd = fds[1];
  server_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24",
                   "-nolisten", "tcp"},
                  options);
  // The parent drops its copy of the write end. A server that exits without writing then makes
  // read return 0, which ends the loop at once rather than at the deadline.
  close(fds[1]);
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  pollfd ready{fds[0], POLLIN, 0};
  // Digits arrive one byte at a time until the newline: "7\n" gives "7" and the name ":7". Each
  // poll waits at most 100 ms, so the deadline is checked often.
  while (std::chrono::steady_clock::now() < deadline) {
    if (poll(&ready, 1, 100) <= 0) continue;
    char c = 0;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) return;
  name_ = ":" + number;
  display_ = XOpenDisplay(name_.c_str());
}

TestXServer::~TestXServer() {
  if (display_ != nullptr) XCloseDisplay(display_);
  if (server_ > 0) {
    kill(server_, SIGTERM);
    waitpid(server_, nullptr, 0);
  }
}

unsigned long TestXServer::FindShownWindow(std::string_view window_class) {
  Window root_return = None;
  Window parent_return = None;
  Window* children = nullptr;
  unsigned int count = 0;
  Window found = None;
  XQueryTree(display_, DefaultRootWindow(display_), &root_return, &parent_return, &children,
             &count);
  // XQueryTree lists children bottom to top, and a later match overwrites found, so the topmost
  // shown window of the class wins.
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display_, children[i], &attributes) == 0 ||
        attributes.map_state != IsViewable) {
      continue;
    }
    XClassHint hint{};
    if (XGetClassHint(display_, children[i], &hint) == 0) continue;
    if (hint.res_class != nullptr && window_class == hint.res_class) found = children[i];
    if (hint.res_name != nullptr) XFree(hint.res_name);
    if (hint.res_class != nullptr) XFree(hint.res_class);
  }
  if (children != nullptr) XFree(children);
  return found;
}

PixelRect TestXServer::WindowOnScreen(unsigned long window) {
  Window child = None;
  int x = 0;
  int y = 0;
  XWindowAttributes attributes{};
  // Translating the window's own origin to the root gives its place on screen; the size comes from
  // its attributes.
  XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
  XGetWindowAttributes(display_, window, &attributes);
  return PixelRect{x, y, attributes.width, attributes.height};
}

PixelRect TestXServer::Screen() {
  return PixelRect{0, 0, DisplayWidth(display_, 0), DisplayHeight(display_, 0)};
}

std::vector<Rgb> TestXServer::Capture(PixelRect area) {
  std::vector<Rgb> colours;
  Visual* visual = DefaultVisual(display_, 0);
  // Only a visual with red, green and blue in one byte each, red highest, is decoded; any other
  // visual gives an empty result.
  if (visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF) {
    return colours;
  }
  XImage* image = XGetImage(display_, DefaultRootWindow(display_), area.x, area.y, area.width,
                            area.height, AllPlanes, ZPixmap);
  if (image == nullptr) return colours;
  colours.reserve(static_cast<size_t>(area.width) * area.height);
  for (int y = 0; y < area.height; ++y) {
    for (int x = 0; x < area.width; ++x) {
      // A pixel 0x12AB34 splits into red 0x12, green 0xAB and blue 0x34 by shifting and keeping
      // the low byte.
      const unsigned long pixel = XGetPixel(image, x, y);
      colours.push_back(Rgb{static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8),
                            static_cast<uint8_t>(pixel)});
    }
  }
  XDestroyImage(image);
  return colours;
}

unsigned long TestXServer::FocusWindow() {
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display_, &focus, &revert);
  return focus;
}

std::string TestXServer::ClientMachine(unsigned long window) {
  XTextProperty property{};
  if (XGetWMClientMachine(display_, window, &property) == 0) return "";
  std::string machine(reinterpret_cast<const char*>(property.value), property.nitems);
  XFree(property.value);
  return machine;
}

void TestXServer::SendCloseRequest(unsigned long window) {
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = window;
  close.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  // With no event mask, the event goes to the client that created the window; XSync makes it reach
  // the server before the test looks for its effect.
  XSendEvent(display_, window, False, NoEventMask, &close);
  XSync(display_, False);
}

}  // namespace sdx::discmenu
