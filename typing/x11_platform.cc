#include "typing/x11_platform.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "typing/x11_keys.h"

namespace vokra::typing {

namespace {

using SteadyClock = std::chrono::steady_clock;

// ------------------------------------------------------------ error handlers
//
// Xlib's default handlers print and end the process, on a protocol error (a
// window that vanished between two requests) as on a lost connection. Ours
// swallow both for the displays that this layer opened and pass everything
// else to whatever handler was there before. The handlers are process-wide,
// so the set of our displays is too.

std::mutex g_displays_mutex;
std::vector<Display*> g_displays;  // guarded by g_displays_mutex
XErrorHandler g_previous_error_handler = nullptr;
XIOErrorHandler g_previous_io_handler = nullptr;
thread_local int t_io_errno = 0;

bool IsOurs(Display* display) {
  std::lock_guard<std::mutex> lock(g_displays_mutex);
  return std::find(g_displays.begin(), g_displays.end(), display) != g_displays.end();
}

int OnXError(Display* display, XErrorEvent* event) {
  if (IsOurs(display)) return 0;  // a window gone meanwhile: the byte is lost, no more
  if (g_previous_error_handler) return g_previous_error_handler(display, event);
  return 0;
}

int OnXIOError(Display* display) {
  t_io_errno = errno;
  // Returning lets Xlib call the display's exit handler, which for ours does
  // not exit (see OnDisplayLost).
  if (IsOurs(display)) return 0;
  if (g_previous_io_handler) return g_previous_io_handler(display);
  return 0;
}

// (Re)installs our handlers in front of any that were set since: a toolkit
// that sets its own later would otherwise take our errors and may exit.
void InstallHandlers() {
  std::lock_guard<std::mutex> lock(g_displays_mutex);
  XErrorHandler previous = XSetErrorHandler(OnXError);
  if (previous != OnXError) g_previous_error_handler = previous;
  XIOErrorHandler previous_io = XSetIOErrorHandler(OnXIOError);
  if (previous_io != OnXIOError) g_previous_io_handler = previous_io;
}

void Register(Display* display) {
  std::lock_guard<std::mutex> lock(g_displays_mutex);
  g_displays.push_back(display);
}

void Unregister(Display* display) {
  std::lock_guard<std::mutex> lock(g_displays_mutex);
  g_displays.erase(std::remove(g_displays.begin(), g_displays.end(), display), g_displays.end());
}

// What a byte does when typed, prepared once per text.
struct ByteAction {
  enum Kind : std::uint8_t { kDrop, kType, kUnbound } kind = kDrop;
  x11::KeyStroke stroke;
};

// A spare keycode that holds a character for us.
struct Binding {
  int keycode;
  std::uint32_t keysym;
  SteadyClock::time_point last_used;
};

struct Geometry {
  Window window;
  int width;
  int height;
};

}  // namespace

class X11TypingPlatform::Impl {
 public:
  explicit Impl(X11PlatformOptions options) : options_(std::move(options)) {
    top_level_clients_.reserve(16);
    geometries_.reserve(16);
  }

  ~Impl() {
    std::unique_lock<std::mutex> lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
    if (restorer_.joinable()) {
      lock.unlock();
      restorer_.join();  // it restores a pending map before it ends
      lock.lock();
    }
    RestoreBindings();
    CloseDisplay();
  }

  ScreenPoint CursorPos() {
    std::lock_guard<std::mutex> lock(mutex_);
    // A connection lost during this text fails it; the next text connects
    // again.
    if (lost_) FailLost();
    if (!EnsureOpen()) throw SystemError(open_error_);
    Window root_return = 0;
    Window child = 0;
    int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
    unsigned int mask = 0;
    const Bool same_screen = XQueryPointer(display_, root_, &root_return, &child, &root_x, &root_y,
                                           &win_x, &win_y, &mask);
    if (lost_) FailLost();
    // The pointer on another screen is over none of this screen's windows.
    last_query_ = PointerQuery{ScreenPoint{root_x, root_y}, same_screen ? child : 0};
    return ScreenPoint{root_x, root_y};
  }

  WindowHandle WindowFromPoint(ScreenPoint point) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Usable()) return 0;
    Window top = 0;
    if (last_query_ && last_query_->point.x == point.x && last_query_->point.y == point.y) {
      // The cursor read just made answered this already: the top-level window
      // under the pointer at that moment. Used once, so it never goes stale.
      top = last_query_->top_level;
      last_query_.reset();
    } else {
      int x = 0, y = 0;
      XTranslateCoordinates(display_, root_, root_, point.x, point.y, &x, &y, &top);
    }
    if (top == 0) return 0;
    return ClientOf(top);
  }

  void SetActiveWindow(WindowHandle window) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Usable() || window == 0) return;
    // Asynchronous; a window that cannot take the focus raises an error that
    // our handler swallows.
    XSetInputFocus(display_, static_cast<Window>(window), RevertToParent, CurrentTime);
  }

  void ScreenToClient(WindowHandle window, ScreenPoint& point) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Usable() || window == 0) return;
    int x = 0, y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(display_, root_, static_cast<Window>(window), point.x, point.y, &x,
                               &y, &child)) {
      return;
    }
    point = ScreenPoint{x, y};
    last_conversion_ = Conversion{static_cast<Window>(window), point, child};
  }

  WindowHandle ChildWindowFromPoint(WindowHandle handle, ScreenPoint p) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Usable() || handle == 0) return 0;
    const Window window = static_cast<Window>(handle);
    const Geometry& geometry = GeometryOf(window);
    if (p.x < 0 || p.y < 0 || p.x >= geometry.width || p.y >= geometry.height) return 0;
    Window child = 0;
    if (last_conversion_ && last_conversion_->window == window &&
        last_conversion_->point.x == p.x && last_conversion_->point.y == p.y) {
      child = last_conversion_->child;  // the conversion just made found it
      last_conversion_.reset();
    } else {
      int x = 0, y = 0;
      XTranslateCoordinates(display_, window, window, p.x, p.y, &x, &y, &child);
    }
    return child != 0 ? child : handle;
  }

  void PostChar(WindowHandle target, std::uint32_t code, std::intptr_t /*param*/) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A character for no window reaches none: it is lost, as it would be on
    // any system.
    if (target == 0 || code > 0xFF || !Usable()) return;
    const auto byte = static_cast<unsigned char>(code);
    if (!in_text_) {
      // Typed outside BeginText/EndText: prepare for this one character.
      const char one = static_cast<char>(byte);
      BeginTextLocked(std::string_view(&one, 1));
      TypeByte(byte);
      EndTextLocked();
      return;
    }
    TypeByte(byte);
  }

  void BeginText(std::string_view text) {
    std::lock_guard<std::mutex> lock(mutex_);
    BeginTextLocked(text);
  }

  void EndText() {
    std::lock_guard<std::mutex> lock(mutex_);
    EndTextLocked();
  }

  int BoundKeycodes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(bindings_.size());
  }

  int MapChanges() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return map_changes_;
  }

 private:
  struct PointerQuery {
    ScreenPoint point;
    Window top_level;
  };
  struct Conversion {
    Window window;
    ScreenPoint point;
    Window child;
  };

  // ------------------------------------------------------------ connection

  static void OnDisplayLost(Display* /*display*/, void* user_data) {
    auto* self = static_cast<Impl*>(user_data);
    self->lost_ = true;
    // The connection is gone whatever errno said while it went.
    self->lost_errno_ = t_io_errno != 0 && t_io_errno != EAGAIN ? t_io_errno : ENOTCONN;
  }

  bool Usable() const { return display_ != nullptr && !lost_; }

  [[noreturn]] void FailLost() {
    const int code = lost_errno_;
    CloseDisplay();
    throw SystemError(code);
  }

  // Connects when there is no connection (the first use, or after a lost
  // one). A failure is kept in open_error_ for CursorPos to report.
  bool EnsureOpen() {
    if (display_ != nullptr && lost_) CloseDisplay();
    if (display_ != nullptr) return true;
    InstallHandlers();
    errno = 0;
    Display* display =
        XOpenDisplay(options_.display_name.empty() ? nullptr : options_.display_name.c_str());
    if (display == nullptr) {
      // No display named, or none answering there. errno tells why when a
      // connect failed; otherwise the system's generic failure.
      open_error_ = errno == EAGAIN ? 0 : errno;
      return false;
    }
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
      XCloseDisplay(display);
      open_error_ = ENOTSUP;  // nothing can be typed without it
      return false;
    }
    int opcode = 0;
    major = XkbMajorVersion;
    minor = XkbMinorVersion;
    has_xkb_ = XkbQueryExtension(display, &opcode, &event_base, &error_base, &major, &minor);
    Register(display);
    XSetIOErrorExitHandler(display, &Impl::OnDisplayLost, this);
    display_ = display;
    lost_ = false;
    root_ = DefaultRootWindow(display_);
    wm_state_ = XInternAtom(display_, "WM_STATE", False);
    return !lost_;
  }

  void CloseDisplay() {
    if (display_ == nullptr) return;
    XCloseDisplay(display_);
    Unregister(display_);
    display_ = nullptr;
    lost_ = false;
    keyboard_ready_ = false;
    // Whatever we had bound went with the connection's server state or
    // cannot be reached any more.
    bindings_.clear();
    restore_at_.reset();
  }

  // ------------------------------------------------------------ windows

  // The application's own window for a top-level window: itself when it
  // carries WM_STATE, else the first window below it that does (a window
  // manager's frame holds the client); the top-level window itself when none
  // does, as with no window manager. Remembered for the text.
  Window ClientOf(Window top) {
    for (const auto& [frame, client] : top_level_clients_) {
      if (frame == top) return client;
    }
    Window client = top;
    if (!HasWmState(top)) {
      // Breadth first, as deep as a frame nests its client; bounded so that
      // a window with a large tree costs little.
      std::deque<Window> queue{top};
      int visited = 0;
      while (!queue.empty() && visited < 64) {
        const Window window = queue.front();
        queue.pop_front();
        ++visited;
        if (window != top && HasWmState(window)) {
          client = window;
          break;
        }
        Window root_return = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display_, window, &root_return, &parent, &children, &count) && children) {
          // Top of the stacking order first: the last child is the topmost.
          for (unsigned int i = count; i > 0; --i) queue.push_back(children[i - 1]);
          XFree(children);
        }
      }
    }
    top_level_clients_.emplace_back(top, client);
    return client;
  }

  bool HasWmState(Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display_, window, wm_state_, 0, 0, False, AnyPropertyType,
                                          &type, &format, &items, &after, &data);
    if (data) XFree(data);
    return status == Success && type != 0;
  }

  const Geometry& GeometryOf(Window window) {
    for (const Geometry& g : geometries_) {
      if (g.window == window) return g;
    }
    Window root_return = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(display_, window, &root_return, &x, &y, &width, &height, &border, &depth)) {
      width = height = 0;  // gone: no point lies in it
    }
    geometries_.push_back(Geometry{window, static_cast<int>(width), static_cast<int>(height)});
    return geometries_.back();
  }

  // ------------------------------------------------------------ keyboard

  void BeginTextLocked(std::string_view text) {
    in_text_ = true;
    last_query_.reset();
    last_conversion_.reset();
    top_level_clients_.clear();
    geometries_.clear();
    restore_at_.reset();  // bindings wanted again are kept, not rebound
    text_.assign(text);
    text_position_ = 0;
    keyboard_ready_ = false;
    if (!EnsureOpen()) return;  // the first cursor read reports it
    PrepareKeyboard();
  }

  // Reads the keyboard for the text and binds what it lacks. Done at the
  // start of the text, or at its first key when the display was only
  // reached after the start.
  void PrepareKeyboard() {
    ReadKeyboard();
    UnlockModifiersForText();
    PlanText();
    keyboard_ready_ = true;
  }

  void EndTextLocked() {
    in_text_ = false;
    text_.clear();
    if (!Usable()) return;
    RelockModifiers();
    XFlush(display_);
    if (!bindings_.empty()) {
      restore_at_ = SteadyClock::now() + options_.restore_delay;
      if (!restorer_.joinable()) restorer_ = std::thread([this] { RestorerLoop(); });
      wake_.notify_all();
    }
  }

  void ReadKeyboard() {
    int min_keycode = 0, max_keycode = 0;
    XDisplayKeycodes(display_, &min_keycode, &max_keycode);
    int per_keycode = 0;
    KeySym* keysyms = XGetKeyboardMapping(display_, static_cast<KeyCode>(min_keycode),
                                          max_keycode - min_keycode + 1, &per_keycode);
    map_.min_keycode = min_keycode;
    map_.keysyms_per_keycode = keysyms ? per_keycode : 0;
    map_.keysyms.clear();
    if (keysyms) {
      const std::size_t count =
          static_cast<std::size_t>(max_keycode - min_keycode + 1) * per_keycode;
      map_.keysyms.assign(keysyms, keysyms + count);
      XFree(keysyms);
    }
    shift_keycode_ = 0;
    if (XModifierKeymap* modifiers = XGetModifierMapping(display_)) {
      for (int i = 0; i < modifiers->max_keypermod; ++i) {
        const KeyCode keycode =
            modifiers->modifiermap[ShiftMapIndex * modifiers->max_keypermod + i];
        if (keycode != 0) {
          shift_keycode_ = keycode;
          break;
        }
      }
      XFreeModifiermap(modifiers);
    }
    // Bindings that someone else has overwritten since are no longer ours.
    std::erase_if(bindings_,
                  [this](const Binding& b) { return map_.At(b.keycode, 0) != b.keysym; });
  }

  // Caps Lock would turn "aB" into "Ab", and a locked second group (another
  // layout) would give other characters for the same keycodes: both are
  // unlocked for the text and locked again after it. Key events carry the
  // state they were made with, so locking again right after the last key
  // changes none of them.
  void UnlockModifiersForText() {
    relock_caps_ = false;
    relock_group_.reset();
    if (!has_xkb_) return;
    XkbStateRec state{};
    if (XkbGetState(display_, XkbUseCoreKbd, &state) != Success) return;
    if (state.locked_mods & LockMask) {
      XkbLockModifiers(display_, XkbUseCoreKbd, LockMask, 0);
      relock_caps_ = true;
    }
    if (state.locked_group != 0) {
      XkbLockGroup(display_, XkbUseCoreKbd, 0);
      relock_group_ = state.locked_group;
    }
  }

  void RelockModifiers() {
    if (relock_caps_) XkbLockModifiers(display_, XkbUseCoreKbd, LockMask, LockMask);
    if (relock_group_) XkbLockGroup(display_, XkbUseCoreKbd, *relock_group_);
    relock_caps_ = false;
    relock_group_.reset();
  }

  // Decides for every byte of the text (and the final Enter) how it is typed,
  // and binds the characters that the map lacks, as many as there are spare
  // keycodes, in one change.
  void PlanText() {
    planned_.reset();
    for (const char c : text_) planned_.set(static_cast<unsigned char>(c));
    planned_.set(13);
    for (int byte = 0; byte < 256; ++byte) {
      actions_[byte] = ByteAction{};
      if (planned_.test(byte)) actions_[byte] = ActionFor(static_cast<unsigned char>(byte));
    }
    std::vector<unsigned char> missing;
    for (const char c : text_) {
      const auto byte = static_cast<unsigned char>(c);
      if (actions_[byte].kind == ByteAction::kUnbound &&
          std::find(missing.begin(), missing.end(), byte) == missing.end()) {
        missing.push_back(byte);
      }
    }
    if (!missing.empty()) Bind(missing);
  }

  ByteAction ActionFor(unsigned char byte) const {
    const std::uint32_t keysym = x11::KeysymForByte(byte);
    if (keysym == 0) return ByteAction{};  // a control byte: dropped
    for (const Binding& binding : bindings_) {
      if (binding.keysym == keysym) return ByteAction{ByteAction::kType, {binding.keycode, false}};
    }
    for (const std::uint32_t candidate : {keysym, x11::AlternateKeysymForByte(byte)}) {
      const std::optional<x11::KeyStroke> stroke = x11::FindKeysym(map_, candidate);
      if (stroke && (!stroke->shift || shift_keycode_ != 0)) {
        return ByteAction{ByteAction::kType, *stroke};
      }
    }
    return ByteAction{ByteAction::kUnbound, {}};
  }

  // Binds `bytes` (in that order of need) to keycodes in one map change:
  // empty keycodes first, then our own bindings, those that the rest of the
  // text does not need first (least recently used first), then those needed
  // furthest ahead. Bytes beyond the keycodes available stay unbound until
  // they come.
  void Bind(const std::vector<unsigned char>& bytes) {
    std::vector<int> free_keycodes;
    for (int keycode = map_.min_keycode; keycode <= map_.MaxKeycode(); ++keycode) {
      if (map_.IsEmpty(keycode)) free_keycodes.push_back(keycode);
    }
    struct Candidate {
      std::size_t index;     // into bindings_
      std::size_t next_use;  // position in the text, npos when never
    };
    std::vector<Candidate> reusable;
    for (std::size_t i = 0; i < bindings_.size(); ++i) {
      reusable.push_back({i, NextUse(bindings_[i].keysym)});
    }
    std::sort(reusable.begin(), reusable.end(), [this](const Candidate& a, const Candidate& b) {
      if (a.next_use != b.next_use) return a.next_use > b.next_use;
      return bindings_[a.index].last_used < bindings_[b.index].last_used;
    });

    std::vector<int> changed;
    std::size_t next_free = 0, next_reuse = 0;
    SteadyClock::time_point newest_reused{};
    for (const unsigned char byte : bytes) {
      const std::uint32_t keysym = x11::KeysymForByte(byte);
      if (next_free < free_keycodes.size()) {
        const int keycode = free_keycodes[next_free++];
        bindings_.push_back(Binding{keycode, keysym, SteadyClock::time_point{}});
        changed.push_back(keycode);
      } else if (next_reuse < reusable.size()) {
        Binding& binding = bindings_[reusable[next_reuse++].index];
        newest_reused = std::max(newest_reused, binding.last_used);
        ForgetKeycode(binding.keycode);
        binding.keysym = keysym;
        changed.push_back(binding.keycode);
      } else {
        break;
      }
      SetRow(changed.back(), keysym);
      actions_[byte] = ByteAction{ByteAction::kType, {changed.back(), false}};
    }
    if (changed.empty()) return;
    if (newest_reused != SteadyClock::time_point{}) {
      // Let the target take in the keys typed with the old meaning before
      // the keycode gets a new one.
      const auto ready = newest_reused + options_.rebind_guard;
      XSync(display_, False);
      if (ready > SteadyClock::now()) std::this_thread::sleep_until(ready);
    }
    WriteRows(changed);
  }

  // Writes the rows of `keycodes` from map_ to the server. With XKB it is one
  // request for all of them, so every client sees one map change; the keys
  // between them are written back as XKB describes them, which loses nothing.
  // The core request would have to rewrite those keys in the core form, which
  // the server reads back with other groups, so without XKB each run of
  // adjacent keycodes of ours is a request of its own.
  void WriteRows(std::vector<int> keycodes) {
    std::sort(keycodes.begin(), keycodes.end());
    if (has_xkb_ && WriteRowsXkb(keycodes)) {
      ++map_changes_;
      return;
    }
    const int per = map_.keysyms_per_keycode;
    std::vector<KeySym> rows;
    for (std::size_t i = 0; i < keycodes.size();) {
      std::size_t j = i + 1;
      while (j < keycodes.size() && keycodes[j] == keycodes[j - 1] + 1) ++j;
      rows.clear();
      for (std::size_t k = i; k < j; ++k) {
        for (int column = 0; column < per; ++column) rows.push_back(map_.At(keycodes[k], column));
      }
      XChangeKeyboardMapping(display_, keycodes[i], per, rows.data(), static_cast<int>(j - i));
      ++map_changes_;
      i = j;
    }
  }

  bool WriteRowsXkb(const std::vector<int>& keycodes) {
    XkbDescPtr xkb = XkbGetMap(display_, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
    if (xkb == nullptr) return false;
    XkbMapChangesRec changes{};
    bool ok = true;
    for (const int keycode : keycodes) {
      const std::uint32_t keysym = map_.At(keycode, 0);
      // Two levels with the same keysym: Shift changes nothing, for XKB
      // clients and for those that read the core map.
      int types[XkbNumKbdGroups] = {XkbTwoLevelIndex};
      if (keysym != 0) {
        if (XkbChangeTypesOfKey(xkb, keycode, 1, XkbGroup1Mask, types, &changes) != Success) {
          ok = false;
          break;
        }
        KeySym* syms = XkbResizeKeySyms(xkb, keycode, 2);
        if (syms == nullptr) {
          ok = false;
          break;
        }
        syms[0] = syms[1] = keysym;
      } else {
        XkbChangeTypesOfKey(xkb, keycode, 0, XkbGroup1Mask, types, &changes);  // empties it
      }
    }
    if (ok) {
      changes.changed |= XkbKeySymsMask;
      changes.first_key_sym = static_cast<KeyCode>(keycodes.front());
      changes.num_key_syms = static_cast<unsigned char>(keycodes.back() - keycodes.front() + 1);
      ok = XkbChangeMap(display_, xkb, &changes);
    }
    XkbFreeKeyboard(xkb, 0, True);
    return ok;
  }

  // The row of a bound keycode: the keysym on both levels, since a lone
  // keysym would be read as a (lower, upper) pair: a capital E acute alone
  // would type the small one.
  void SetRow(int keycode, std::uint32_t keysym) {
    const int per = map_.keysyms_per_keycode;
    if (per <= 0) return;
    const std::size_t row = static_cast<std::size_t>(keycode - map_.min_keycode) * per;
    for (int column = 0; column < per; ++column) {
      map_.keysyms[row + column] = column < 2 ? keysym : 0;
    }
  }

  // The bytes typed with a keycode that is taken over are bound again when
  // they come.
  void ForgetKeycode(int keycode) {
    for (ByteAction& action : actions_) {
      if (action.kind == ByteAction::kType && action.stroke.keycode == keycode) {
        action = ByteAction{ByteAction::kUnbound, {}};
      }
    }
  }

  // Where the rest of the text next needs the character; npos when never.
  std::size_t NextUse(std::uint32_t keysym) const {
    for (std::size_t i = text_position_; i < text_.size(); ++i) {
      if (x11::KeysymForByte(static_cast<unsigned char>(text_[i])) == keysym) return i;
    }
    return std::string::npos;
  }

  void TypeByte(unsigned char byte) {
    // Follow the text, so that rebinding knows what comes next. Bytes that
    // were lost (no window) are passed over.
    const std::size_t found = text_.find(static_cast<char>(byte), text_position_);
    if (found != std::string::npos) text_position_ = found + 1;

    if (!keyboard_ready_) PrepareKeyboard();
    if (!planned_.test(byte)) {  // a byte that is not in the text (the final Enter is)
      actions_[byte] = ActionFor(byte);
      planned_.set(byte);
    }
    ByteAction action = actions_[byte];
    if (action.kind == ByteAction::kUnbound) {
      BindComing(byte);
      action = actions_[byte];
    }
    if (action.kind != ByteAction::kType) return;
    const auto keycode = static_cast<unsigned int>(action.stroke.keycode);
    if (action.stroke.shift) XTestFakeKeyEvent(display_, shift_keycode_, True, CurrentTime);
    XTestFakeKeyEvent(display_, keycode, True, CurrentTime);
    XTestFakeKeyEvent(display_, keycode, False, CurrentTime);
    if (action.stroke.shift) XTestFakeKeyEvent(display_, shift_keycode_, False, CurrentTime);
    for (Binding& binding : bindings_) {
      if (binding.keycode == action.stroke.keycode) binding.last_used = SteadyClock::now();
    }
  }

  // A text with more missing characters than spare keycodes: binds this one
  // and the next unbound ones of the text, half as many as there are keycodes
  // of ours, so that the other half keeps its recent meaning a while longer.
  void BindComing(unsigned char byte) {
    std::vector<unsigned char> coming{byte};
    const std::size_t batch = std::max<std::size_t>(1, bindings_.size() / 2);
    for (std::size_t i = text_position_; i < text_.size() && coming.size() < batch; ++i) {
      const auto next = static_cast<unsigned char>(text_[i]);
      if (actions_[next].kind == ByteAction::kUnbound &&
          std::find(coming.begin(), coming.end(), next) == coming.end()) {
        coming.push_back(next);
      }
    }
    Bind(coming);
  }

  // Empties the keycodes that still hold our bindings, in one map change.
  void RestoreBindings() {
    restore_at_.reset();
    if (bindings_.empty() || !Usable()) {
      bindings_.clear();
      return;
    }
    ReadKeyboard();  // drops the bindings someone else has overwritten
    std::vector<int> keycodes;
    for (const Binding& binding : bindings_) {
      keycodes.push_back(binding.keycode);
      SetRow(binding.keycode, 0);
    }
    bindings_.clear();
    if (keycodes.empty()) return;
    WriteRows(keycodes);
    XSync(display_, False);
  }

  void RestorerLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
      if (restore_at_) {
        // A stop waits out the delay too: the last text's keys may not have
        // been read yet.
        wake_.wait_until(lock, *restore_at_);
        if (restore_at_ && SteadyClock::now() >= *restore_at_) RestoreBindings();
      } else if (stopping_) {
        return;
      } else {
        wake_.wait(lock);
      }
    }
  }

  const X11PlatformOptions options_;
  mutable std::mutex mutex_;  // guards everything below

  Display* display_ = nullptr;
  bool lost_ = false;  // set by OnDisplayLost, on the thread that hit the loss
  int lost_errno_ = 0;
  int open_error_ = 0;
  bool has_xkb_ = false;
  Window root_ = 0;
  Atom wm_state_ = 0;

  // What the current byte's calls found, so the next call of the same byte
  // need not ask the server again.
  std::optional<PointerQuery> last_query_;
  std::optional<Conversion> last_conversion_;
  // Per text: which client window a top-level window holds, window sizes.
  std::vector<std::pair<Window, Window>> top_level_clients_;
  std::vector<Geometry> geometries_;

  bool in_text_ = false;
  std::string text_;
  std::size_t text_position_ = 0;
  x11::KeyboardMap map_;
  int shift_keycode_ = 0;
  std::array<ByteAction, 256> actions_{};
  std::bitset<256> planned_;     // the bytes whose action is decided for the text
  bool keyboard_ready_ = false;  // map read and text planned on this connection
  std::vector<Binding> bindings_;
  bool relock_caps_ = false;
  std::optional<int> relock_group_;
  int map_changes_ = 0;

  std::optional<SteadyClock::time_point> restore_at_;
  bool stopping_ = false;
  std::condition_variable wake_;
  std::thread restorer_;
};

X11TypingPlatform::X11TypingPlatform(X11PlatformOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}
X11TypingPlatform::~X11TypingPlatform() = default;

ScreenPoint X11TypingPlatform::CursorPos() { return impl_->CursorPos(); }
WindowHandle X11TypingPlatform::WindowFromPoint(ScreenPoint point) {
  return impl_->WindowFromPoint(point);
}
void X11TypingPlatform::SetActiveWindow(WindowHandle window) { impl_->SetActiveWindow(window); }
void X11TypingPlatform::ScreenToClient(WindowHandle window, ScreenPoint& point) {
  impl_->ScreenToClient(window, point);
}
WindowHandle X11TypingPlatform::ChildWindowFromPoint(WindowHandle window, ScreenPoint point) {
  return impl_->ChildWindowFromPoint(window, point);
}
void X11TypingPlatform::PostChar(WindowHandle target, std::uint32_t code, std::intptr_t param) {
  impl_->PostChar(target, code, param);
}
void X11TypingPlatform::BeginText(std::string_view text) { impl_->BeginText(text); }
void X11TypingPlatform::EndText() { impl_->EndText(); }
int X11TypingPlatform::BoundKeycodes() const { return impl_->BoundKeycodes(); }
int X11TypingPlatform::MapChanges() const { return impl_->MapChanges(); }

std::unique_ptr<TypingPlatform> CreateSystemTypingPlatform() {
  return std::make_unique<X11TypingPlatform>();
}

}  // namespace vokra::typing
