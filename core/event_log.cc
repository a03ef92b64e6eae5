#include "core/event_log.h"

#include <utility>

namespace vokra {

void EventLog::Append(std::string line) {
  bool was_empty;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    was_empty = pending_.empty();
    pending_.push_back(std::move(line));
  }
  if (was_empty && wakeup_) wakeup_();
}

std::vector<std::string> EventLog::Drain() {
  std::vector<std::string> lines;
  std::lock_guard<std::mutex> lock(mutex_);
  lines.swap(pending_);
  return lines;
}

void EventLog::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  pending_.clear();
}

void EventLog::SetWakeup(std::function<void()> wakeup) { wakeup_ = std::move(wakeup); }

}  // namespace vokra
