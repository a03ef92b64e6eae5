#include "typing/fake_platform.h"

#include "core/errors.h"

namespace vokra::typing {

void FakePlatform::AddWindow(WindowHandle window, FakeRect rect,
                             std::vector<std::pair<WindowHandle, FakeRect>> children) {
  std::lock_guard<std::mutex> lock(mutex_);
  windows_.push_back(Window{window, rect, std::move(children)});
}

void FakePlatform::SetCursorPath(std::vector<ScreenPoint> path) {
  std::lock_guard<std::mutex> lock(mutex_);
  path_ = std::move(path);
}

void FakePlatform::FailCursorReadAt(std::size_t read_index, int error_code) {
  std::lock_guard<std::mutex> lock(mutex_);
  fail_read_ = read_index;
  fail_code_ = error_code;
}

void FakePlatform::OnCall(std::function<void(const Call&)> hook) { hook_ = std::move(hook); }

std::vector<FakePlatform::Call> FakePlatform::Calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

std::vector<FakePlatform::Op> FakePlatform::Ops() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Op> ops;
  for (const Call& call : calls_) ops.push_back(call.op);
  return ops;
}

std::vector<FakePlatform::Post> FakePlatform::Posts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Post> posts;
  for (const Call& call : calls_) {
    if (call.op == Op::kPostChar) posts.push_back(Post{call.window, call.code});
  }
  return posts;
}

const FakePlatform::Window* FakePlatform::Find(WindowHandle handle) const {
  for (const Window& window : windows_) {
    if (window.handle == handle) return &window;
  }
  return nullptr;
}

void FakePlatform::Record(Call call) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(call);
  }
  if (hook_) hook_(call);
}

ScreenPoint FakePlatform::CursorPos() {
  ScreenPoint point;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::size_t read = reads_++;
    if (fail_read_ && *fail_read_ == read) throw SystemError(fail_code_);
    if (!path_.empty()) point = path_[read < path_.size() ? read : path_.size() - 1];
  }
  Record(Call{.op = Op::kCursorPos, .point = point});
  return point;
}

WindowHandle FakePlatform::WindowFromPoint(ScreenPoint point) {
  WindowHandle found = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Window& window : windows_) {
      if (window.rect.Contains(point)) {
        found = window.handle;
        break;
      }
    }
  }
  Record(Call{.op = Op::kWindowFromPoint, .window = found, .point = point});
  return found;
}

void FakePlatform::SetActiveWindow(WindowHandle window) {
  Record(Call{.op = Op::kSetActiveWindow, .window = window});
}

void FakePlatform::ScreenToClient(WindowHandle window, ScreenPoint& point) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Like the system: the null window converts nothing.
    if (const Window* w = Find(window)) {
      point.x -= w->rect.left;
      point.y -= w->rect.top;
    }
  }
  Record(Call{.op = Op::kScreenToClient, .window = window, .point = point});
}

WindowHandle FakePlatform::ChildWindowFromPoint(WindowHandle window, ScreenPoint client_point) {
  WindowHandle found = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const Window* w = Find(window)) {
      const FakeRect client{0, 0, w->rect.width, w->rect.height};
      if (client.Contains(client_point)) {
        found = w->handle;
        for (const auto& [child, rect] : w->children) {
          if (rect.Contains(client_point)) {
            found = child;
            break;
          }
        }
      }
    }
  }
  Record(Call{.op = Op::kChildWindowFromPoint, .window = found, .point = client_point});
  return found;
}

void FakePlatform::PostChar(WindowHandle target, std::uint32_t code, std::intptr_t param) {
  Record(Call{.op = Op::kPostChar, .window = target, .code = code, .param = param});
}

void FakePlatform::BeginText(std::string_view text) {
  Record(Call{.op = Op::kBeginText, .text = std::string(text)});
}

void FakePlatform::EndText() { Record(Call{.op = Op::kEndText}); }

}  // namespace vokra::typing
