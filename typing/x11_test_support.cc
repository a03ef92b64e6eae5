#include "typing/x11_test_support.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace vokra::typing::testing {

bool XRequired() {
  const char* value = std::getenv("VOKRA_REQUIRE_X");
  return value != nullptr && std::string(value) == "1";
}

namespace {

// An X server started without -noreset starts over whenever its last client
// has gone, as between two tests, and refuses connections for a moment then:
// try again for a while.
Display* OpenDisplay(const std::string& name) {
  Display* display = nullptr;
  WaitUntil([&] { return (display = XOpenDisplay(name.c_str())) != nullptr; },
            std::chrono::seconds(5));
  return display;
}

}  // namespace

std::optional<std::string> TestDisplay(std::string* why_not) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    *why_not = "DISPLAY is not set";
    return std::nullopt;
  }
  Display* probe = OpenDisplay(display);
  if (probe == nullptr) {
    *why_not = std::string("cannot open display ") + display;
    return std::nullopt;
  }
  XCloseDisplay(probe);
  return std::string(display);
}

std::string Windows1252ToUtf8(const std::string& bytes) {
  iconv_t cd = iconv_open("UTF-8", "WINDOWS-1252");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no WINDOWS-1252 converter");
  std::string out(bytes.size() * 4 + 4, '\0');
  char* in_ptr = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  char* out_ptr = out.data();
  std::size_t out_left = out.size();
  const std::size_t done = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
  iconv_close(cd);
  if (done == static_cast<std::size_t>(-1)) throw std::runtime_error("not Windows-1252 text");
  out.resize(out.size() - out_left);
  return out;
}

// ------------------------------------------------------------ PrivateXServer

PrivateXServer::PrivateXServer() {
  int fds[2];
  if (pipe(fds) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 1);
    dup2(devnull, 2);
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", "-screen", "0",
           "640x480x24", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  // Xvfb writes its display number when it is ready to accept clients.
  std::string number;
  pollfd pfd{fds[0], POLLIN, 0};
  while (poll(&pfd, 1, 10'000) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (!number.empty()) display_ = ":" + number;
}

PrivateXServer::~PrivateXServer() { Kill(); }

void PrivateXServer::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

// ------------------------------------------------------------ XControl

XControl::XControl(const std::string& display) : display_(OpenDisplay(display)) {
  if (display_ == nullptr) throw std::runtime_error("cannot open " + display);
}

XControl::~XControl() { XCloseDisplay(display_); }

void XControl::MovePointer(int x, int y) {
  XWarpPointer(display_, 0, DefaultRootWindow(display_), 0, 0, 0, 0, x, y);
  XSync(display_, False);
}

void XControl::SetCapsLock(bool locked) {
  XkbLockModifiers(display_, XkbUseCoreKbd, LockMask, locked ? LockMask : 0);
  XSync(display_, False);
}

bool XControl::CapsLockOn() {
  XkbStateRec state{};
  XkbGetState(display_, XkbUseCoreKbd, &state);
  return (state.locked_mods & LockMask) != 0;
}

std::vector<std::vector<unsigned long>> XControl::KeyboardMap() {
  int min_keycode = 0, max_keycode = 0, per = 0;
  XDisplayKeycodes(display_, &min_keycode, &max_keycode);
  KeySym* syms = XGetKeyboardMapping(display_, static_cast<KeyCode>(min_keycode),
                                     max_keycode - min_keycode + 1, &per);
  std::vector<std::vector<unsigned long>> map;
  for (int keycode = min_keycode; keycode <= max_keycode; ++keycode) {
    const KeySym* row = syms + (keycode - min_keycode) * per;
    int length = per;
    while (length > 0 && row[length - 1] == 0) --length;
    map.emplace_back(row, row + length);
  }
  XFree(syms);
  return map;
}

unsigned long XControl::TopLevelAt(int x, int y) {
  Window child = 0;
  int dx = 0, dy = 0;
  const Window root = DefaultRootWindow(display_);
  XTranslateCoordinates(display_, root, root, x, y, &dx, &dy, &child);
  return child;
}

unsigned long XControl::CreateFrame(int x, int y, int width, int height) {
  const int screen = DefaultScreen(display_);
  const Window frame =
      XCreateSimpleWindow(display_, RootWindow(display_, screen), x, y, width, height, 0,
                          BlackPixel(display_, screen), BlackPixel(display_, screen));
  XMapWindow(display_, frame);
  XSync(display_, False);
  return frame;
}

void XControl::SetWmState(unsigned long window) {
  const Atom wm_state = XInternAtom(display_, "WM_STATE", False);
  const long state[2] = {NormalState, 0};
  XChangeProperty(display_, window, wm_state, wm_state, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(state), 2);
  XSync(display_, False);
}

unsigned long XControl::FocusWindow() {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display_, &focus, &revert);
  return focus;
}

// ------------------------------------------------------------ RecordingWindow

RecordingWindow::RecordingWindow(const std::string& display, int x, int y, int width, int height,
                                 unsigned long parent)
    : x_(x), y_(y), width_(width), height_(height) {
  // The input context turns key presses into text by the locale, as an
  // application does; UTF-8 keeps every character.
  std::setlocale(LC_CTYPE, "C.UTF-8");
  XSetLocaleModifiers("@im=none");
  display_ = OpenDisplay(display);
  if (display_ == nullptr) throw std::runtime_error("cannot open " + display);
  const int screen = DefaultScreen(display_);
  window_ = XCreateSimpleWindow(display_, parent != 0 ? parent : RootWindow(display_, screen), x, y,
                                width, height, 0, BlackPixel(display_, screen),
                                WhitePixel(display_, screen));
  XStoreName(display_, window_, "vokra test recorder");
  XSelectInput(display_, window_, KeyPressMask | StructureNotifyMask | FocusChangeMask);
  XIM im = XOpenIM(display_, nullptr, nullptr, nullptr);
  if (im == nullptr) throw std::runtime_error("no input method");
  XIC ic = XCreateIC(im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow,
                     window_, XNFocusWindow, window_, nullptr);
  if (ic == nullptr) throw std::runtime_error("no input context");
  im_ = im;
  ic_ = ic;
  XMapWindow(display_, window_);
  XEvent event;
  do {
    XNextEvent(display_, &event);
  } while (event.type != MapNotify);
  XSync(display_, False);
  thread_ = std::thread([this] { Loop(); });
}

RecordingWindow::~RecordingWindow() {
  stop_ = true;
  thread_.join();
  XDestroyIC(static_cast<XIC>(ic_));
  XCloseIM(static_cast<XIM>(im_));
  XDestroyWindow(display_, window_);
  XCloseDisplay(display_);
}

void RecordingWindow::Loop() {
  const int fd = ConnectionNumber(display_);
  while (!stop_) {
    if (XPending(display_) == 0) {
      pollfd pfd{fd, POLLIN, 0};
      poll(&pfd, 1, 20);
      continue;
    }
    XEvent event;
    XNextEvent(display_, &event);
    if (XFilterEvent(&event, 0)) continue;
    if (event.type == MappingNotify) {
      XRefreshKeyboardMapping(&event.xmapping);
    } else if (event.type == FocusIn) {
      XSetICFocus(static_cast<XIC>(ic_));
    } else if (event.type == KeyPress) {
      char buffer[64];
      KeySym keysym = 0;
      Status status = 0;
      const int n = Xutf8LookupString(static_cast<XIC>(ic_), &event.xkey, buffer, sizeof buffer,
                                      &keysym, &status);
      if (n > 0 && (status == XLookupChars || status == XLookupBoth)) {
        std::lock_guard<std::mutex> lock(mutex_);
        received_.append(buffer, static_cast<std::size_t>(n));
      }
    }
  }
}

std::string RecordingWindow::Received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

std::string RecordingWindow::WaitFor(const std::string& utf8) const {
  WaitUntil([&] { return Received().size() >= utf8.size(); });
  // A little longer, so that a character too many shows too.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return Received();
}

// ------------------------------------------------------------ RecordingXterm

RecordingXterm::RecordingXterm(const std::string& display, int x, int y) : x_(x), y_(y) {
  char pattern[] = "/tmp/vokra-xterm-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return;
  dir_ = pattern;
  out_ = dir_ / "out";
  const std::string geometry = "80x12+" + std::to_string(x) + "+" + std::to_string(y);
  const std::string script = "stty raw -echo; exec cat > '" + out_.string() + "'";
  pid_ = fork();
  if (pid_ == 0) {
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 1);
    dup2(devnull, 2);
    setenv("DISPLAY", display.c_str(), 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    execlp("xterm", "xterm", "-u8", "-geometry", geometry.c_str(), "-e", "sh", "-c", script.c_str(),
           static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid_ < 0) return;
  // Ready once its shell has set the terminal raw (the file exists) and its
  // window is on the screen.
  XControl control(display);
  ready_ = WaitUntil([&] {
    return std::filesystem::exists(out_) && control.TopLevelAt(CenterX(), CenterY()) != 0;
  });
}

RecordingXterm::~RecordingXterm() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  std::error_code ignored;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

std::string RecordingXterm::Received() const {
  std::ifstream in(out_, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string RecordingXterm::WaitFor(const std::string& utf8) const {
  WaitUntil([&] { return Received().size() >= utf8.size(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return Received();
}

}  // namespace vokra::typing::testing
