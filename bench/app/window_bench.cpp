// The window under load, on a real window system (run it under Xvfb):
//  - a burst of log lines appended by a "connection" thread as fast as it can:
//    how long until the log view shows them all, how long the appends took,
//    and the event-loop latency meanwhile (a probe thread posts an event every
//    2 ms; the latency is the time the event waits for the window's thread),
//    with the number of repaints of the log during the burst;
//  - the processor time that a help-video wait costs while the handler stays
//    open, next to the old way of waiting (passes one after the other).
//
//   vokra_window_bench [lines]     (default 100000)
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QEventLoop>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "app/help_launcher.h"
#include "app/tform1.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Posts an event to the window's thread every 2 ms and records how long each
// one waited.
class LatencyProbe {
 public:
  explicit LatencyProbe(QObject* context) : context_(context) {}
  void Start() {
    running_ = true;
    thread_ = std::thread([this] {
      while (running_) {
        Clock::time_point sent = Clock::now();
        QMetaObject::invokeMethod(
            context_, [this, sent] { waits_.push_back(Ms(Clock::now() - sent)); },
            Qt::QueuedConnection);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  // Stops posting and returns the waits recorded (UI thread).
  std::vector<double> Stop() {
    running_ = false;
    thread_.join();
    QCoreApplication::processEvents();
    std::vector<double> waits;
    waits.swap(waits_);
    return waits;
  }

 private:
  QObject* context_;
  std::atomic<bool> running_{false};
  std::thread thread_;
  std::vector<double> waits_;  // window thread only
};

void PrintLatency(const char* what, std::vector<double> waits) {
  if (waits.empty()) return;
  std::sort(waits.begin(), waits.end());
  auto at = [&](double q) { return waits[static_cast<std::size_t>(q * (waits.size() - 1))]; };
  std::printf("%-34s  p50 %6.2f ms  p99 %6.2f ms  max %6.2f ms  (%zu probes)\n", what, at(0.5),
              at(0.99), waits.back(), waits.size());
}

class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

double CpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const int lines = argc > 1 ? std::atoi(argv[1]) : 100000;

  vokra::app::TForm1Setup setup;
  setup.system_typing = false;
  vokra::app::TForm1 form(setup);
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return 1;
  PaintCounter paints;
  form.Memo1->viewport()->installEventFilter(&paints);

  LatencyProbe probe(&form);
  probe.Start();
  {
    // A plain event loop: QTest::qWait sleeps between its passes.
    QEventLoop idle;
    QTimer::singleShot(1000, &idle, &QEventLoop::quit);
    idle.exec();
  }
  PrintLatency("event-loop latency, idle", probe.Stop());

  // The burst: lines of the kinds a phone's visits produce.
  probe.Start();
  paints.paints = 0;
  Clock::time_point start = Clock::now();
  std::atomic<double> append_ms{0};
  std::thread connection([&] {
    for (int i = 0; i < lines; ++i) {
      switch (i % 4) {
        case 0:
          form.Log().Append("- UA:Mozilla/5.0 (Linux; Android 4.1.2; GT-I9300) AppleWebKit/535.19 #" +
                            std::to_string(i));
          break;
        case 1:
          form.Log().Append(">>> Range : bytes=" + std::to_string(i * 4096) + "-");
          break;
        case 2:
          form.Log().Append("START:<" + std::to_string(i * 4096) + "> END:<" +
                            std::to_string(i * 4096 + 4095) + ">");
          break;
        default:
          form.Log().Append("- Typed text: **Bonjour, ceci est un essai de dict\xE9" "e num\xE9ro " +
                            std::to_string(i) + "**");
      }
    }
    append_ms = Ms(Clock::now() - start);
  });
  QTextDocument* document = form.Memo1->document();
  while (document->blockCount() < lines) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  double shown_ms = Ms(Clock::now() - start);
  connection.join();
  std::vector<double> burst_waits = probe.Stop();
  std::printf("burst of %d lines: appended in %.0f ms, all shown after %.0f ms, %d repaints of the log\n",
              lines, append_ms.load(), shown_ms, paints.paints);
  PrintLatency("event-loop latency during the burst", burst_waits);

  // The help wait: a handler that stays open for two seconds.
  vokra::app::TerminatingFlag terminating;
  double cpu = CpuMs();
  QElapsedTimer wall;
  wall.start();
  vokra::app::OpenUrlAndWait("2", terminating, {QStringLiteral("sleep")});
  double sleeping_cpu = CpuMs() - cpu;
  double sleeping_wall = wall.elapsed();

  // The old way: process pending events, look at the process, again at once.
  char sleep_name[] = "sleep";
  char two[] = "2";
  char* sleep_argv[] = {sleep_name, two, nullptr};
  pid_t pid = -1;
  cpu = CpuMs();
  wall.restart();
  if (posix_spawnp(&pid, "sleep", nullptr, nullptr, sleep_argv, environ) == 0) {
    while (waitpid(pid, nullptr, WNOHANG) == 0) QCoreApplication::processEvents();
  }
  double passes_cpu = CpuMs() - cpu;
  double passes_wall = wall.elapsed();
  std::printf("help wait, handler open %.1f s:  processor %7.1f ms (event-driven wait)  vs  %7.1f ms "
              "(passes without pause, %.1f s)\n",
              sleeping_wall / 1000, sleeping_cpu, passes_cpu, passes_wall / 1000);
  return 0;
}
