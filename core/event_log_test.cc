/*
 * Tests EventLog under load and in its batch rules. Two writer threads append numbered, tagged
 * lines while a reader thread drains, and afterwards each writer's numbers must be complete and in
 * sequence. A wakeup callback must fire once per batch, and Clear must drop only the lines
 * appended before it.
 */
#include "core/event_log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace vokra {
namespace {

TEST(EventLogTest, KeepsEachThreadsLinesWholeAndInOrder) {
  EventLog log;
  constexpr int kLines = 20000;
  auto writer = [&log](char tag) {
    for (int i = 0; i < kLines; ++i) log.Append(std::string(1, tag) + std::to_string(i));
  };
  std::vector<std::string> seen;
  std::atomic<bool> writing{true};
  std::thread reader([&] {
    // Drains as often as it can while the writers run, so batches of all sizes are taken during
    // concurrent appends.
    while (writing) {
      for (auto& line : log.Drain()) seen.push_back(std::move(line));
    }
  });
  std::thread a(writer, 'a'), b(writer, 'b');
  a.join();
  b.join();
  writing = false;
  reader.join();
  // A last Drain after the reader stops collects lines appended between the reader's final drain
  // and the flag turning false.
  for (auto& line : log.Drain()) seen.push_back(std::move(line));

  ASSERT_EQ(seen.size(), 2u * kLines);
  int next_a = 0, next_b = 0;
  for (const std::string& line : seen) {
    // Lines from the two writers may interleave freely; only each writer's own sequence, tracked
    // by its own counter, must be unbroken.
    int& next = line[0] == 'a' ? next_a : next_b;
    ASSERT_EQ(line.substr(1), std::to_string(next)) << line;
    ++next;
  }
}

TEST(EventLogTest, WakesTheReaderOncePerBatch) {
  EventLog log;
  int wakeups = 0;
  log.SetWakeup([&] { ++wakeups; });
  log.Append("one");
  log.Append("");
  log.Append("three\r\nwith a break");
  EXPECT_EQ(wakeups, 1);
  EXPECT_EQ(log.Drain(), (std::vector<std::string>{"one", "", "three\r\nwith a break"}));
  // The Drain ended the batch, so this Append starts a new one and calls the wakeup again.
  log.Append("four");
  EXPECT_EQ(wakeups, 2);
}

TEST(EventLogTest, ClearDropsOnlyTheLinesAppendedBeforeIt) {
  EventLog log;
  log.Append("before");
  log.Clear();
  log.Append("after");
  EXPECT_EQ(log.Drain(), std::vector<std::string>{"after"});
  log.Clear();
  EXPECT_TRUE(log.Drain().empty());
}

}  // namespace
}  // namespace vokra
