// The event log: an append-only, ordered list of single-byte text lines that
// every part of the program reports into and that the window shows.
//
// Appends come from connection threads and from the user-interface thread.
// Each append is one whole line, and lines are delivered in the order in which
// they were made. An append only takes a short internal lock: it never waits on
// the reader, so a listener stop that joins connection threads cannot deadlock
// against it.
//
// The reader (the window, or a test) takes the lines that arrived since its
// last call with Drain(); the optional wake-up callback tells it that lines are
// waiting. The callback runs on the appending thread, only when the log goes
// from nothing waiting to something waiting, so a burst of lines costs the
// reader one wake-up.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vokra {

class EventLog {
 public:
  EventLog() = default;
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;

  // Adds one line; the empty text is a valid line, and a line may hold a
  // line break of its own. Any thread.
  void Append(std::string line);

  // Takes every line appended since the previous Drain or Clear, in order.
  std::vector<std::string> Drain();

  // Drops every line appended before this call that has not been drained yet.
  // Together with the reader clearing what it shows, this removes exactly the
  // lines appended before the clear.
  void Clear();

  // Called (on the appending thread) when a line arrives while none was
  // waiting. Must not block. Set it before the log is shared between threads.
  void SetWakeup(std::function<void()> wakeup);

 private:
  std::mutex mutex_;
  std::vector<std::string> pending_;  // guarded by mutex_
  std::function<void()> wakeup_;
};

}  // namespace vokra
