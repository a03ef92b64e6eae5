// The help-video wait, with stand-in handlers instead of the desktop's: a
// shell that writes its process id to the file named by the address and then
// sleeps, so the test decides when the "browser" ends.
#include <QDir>
#include <QGuiApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "app/help_launcher.h"
#include "app/tform1.h"

namespace vokra::app {
namespace {

// Writes its own process id to $1, then sleeps until killed.
const QStringList kSleepingHandler = {QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                      QStringLiteral("echo $$ > \"$1.tmp\" && mv \"$1.tmp\" \"$1\"; "
                                                     "exec sleep 1000"),
                                      QStringLiteral("handler")};

// Process descriptors held open by this process (the wait watches the
// handler through one). Other descriptors come and go with fonts and the like.
int OpenProcessDescriptors() {
  int count = 0;
  QDir fds(QStringLiteral("/proc/self/fd"));
  for (const QFileInfo& fd : fds.entryInfoList(QDir::Files | QDir::System)) {
    if (fd.symLinkTarget().contains(QLatin1String("pidfd")) ||
        QFile::symLinkTarget(fd.filePath()).contains(QLatin1String("pidfd"))) {
      ++count;
    }
  }
  return count;
}

// The process id that the handler wrote to `file`, waiting for it while
// events are processed.
pid_t HandlerPid(const QString& file) {
  for (int i = 0; i < 1000 && !QFile::exists(file); ++i) QTest::qWait(10);
  QFile pid_file(file);
  if (!pid_file.open(QIODevice::ReadOnly)) return -1;
  return static_cast<pid_t>(pid_file.readAll().trimmed().toInt());
}

// True when `pid` is a child of ours that has not been reaped.
bool IsOurUnreapedChild(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

std::unique_ptr<TForm1> MakeForm() {
  TForm1Setup setup;
  setup.ppi = 120;
  setup.system_typing = false;
  return std::make_unique<TForm1>(setup);
}

// Runs `step` from within the wait that is about to start.
void DuringTheWait(std::function<void()> step) { QTimer::singleShot(0, std::move(step)); }

}  // namespace

class HelpLauncherTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // Closing a test's window must not quit the application under the tests.
    QGuiApplication::setQuitOnLastWindowClosed(false);
  }
  void init() { QVERIFY(dir_.isValid()); }

  void ReturnsAtOnceWhenNothingCanBeStarted() {
    TerminatingFlag terminating;
    QCOMPARE(OpenProcessDescriptors(), 0);
    OpenUrlAndWait("https://example.invalid/", terminating,
                   {QStringLiteral("/nonexistent/handler")});
    QCOMPARE(OpenProcessDescriptors(), 0);
    OpenUrlAndWait("https://example.invalid/", terminating, {});
    QCOMPARE(OpenProcessDescriptors(), 0);
  }

  void HandlerThatEndsAtOnceIsReapedAndReleased() {
    TerminatingFlag terminating;
    QCOMPARE(OpenProcessDescriptors(), 0);
    OpenUrlAndWait("https://example.invalid/", terminating, {QStringLiteral("true")});
    QCOMPARE(OpenProcessDescriptors(), 0);
    errno = 0;
    QCOMPARE(waitpid(-1, nullptr, WNOHANG), -1);  // no child left behind, not even a zombie
    QCOMPARE(errno, ECHILD);
  }

  void WaitsForTheHandlerWhileTheWindowWorks() {
    auto form = MakeForm();
    form->show();
    const QString file = dir_.filePath(QStringLiteral("one"));
    QCOMPARE(OpenProcessDescriptors(), 0);
    bool window_worked = false;
    pid_t pid = -1;
    DuringTheWait([&] {
      pid = HandlerPid(file);
      // Handlers run from within the wait.
      form->Log().Append("during the wait");
      form->Button3->click();
      form->Log().Append("after clear");
      QTRY_COMPARE(form->Memo1->toPlainText(), QStringLiteral("after clear"));
      window_worked = true;
      kill(pid, SIGTERM);
    });
    OpenUrlAndWait(file.toStdString(), form->Terminating(), kSleepingHandler);
    QVERIFY(window_worked);
    QVERIFY(pid > 0);
    QVERIFY(!IsOurUnreapedChild(pid));  // reaped
    QCOMPARE(OpenProcessDescriptors(), 0);
  }

  void NestedWaitsReturnInnerFirst() {
    auto form = MakeForm();
    const QString outer_file = dir_.filePath(QStringLiteral("outer"));
    const QString inner_file = dir_.filePath(QStringLiteral("inner"));
    std::vector<std::string> order;
    DuringTheWait([&] {
      pid_t outer = HandlerPid(outer_file);
      DuringTheWait([&, outer] {
        pid_t inner = HandlerPid(inner_file);
        // The outer handler ends first; its wait still goes on until the inner one returns.
        kill(outer, SIGTERM);
        QTest::qWait(100);
        order.push_back("handlers killed");
        kill(inner, SIGTERM);
      });
      OpenUrlAndWait(inner_file.toStdString(), form->Terminating(), kSleepingHandler);
      order.push_back("inner returned");
    });
    OpenUrlAndWait(outer_file.toStdString(), form->Terminating(), kSleepingHandler);
    order.push_back("outer returned");
    QCOMPARE(order, (std::vector<std::string>{"handlers killed", "inner returned",
                                              "outer returned"}));
    errno = 0;
    QCOMPARE(waitpid(-1, nullptr, WNOHANG), -1);  // both reaped
  }

  void ClosingTheWindowEndsTheWaitAndLeavesTheHandlerRunning() {
    auto form = MakeForm();
    form->show();
    const QString file = dir_.filePath(QStringLiteral("closing"));
    QCOMPARE(OpenProcessDescriptors(), 0);
    pid_t pid = -1;
    DuringTheWait([&] {
      pid = HandlerPid(file);
      form->close();
    });
    OpenUrlAndWait(file.toStdString(), form->Terminating(), kSleepingHandler);
    QVERIFY(pid > 0);
    QCOMPARE(OpenProcessDescriptors(), 0);
    QCOMPARE(kill(pid, 0), 0);  // the browser is not ours to end
    kill(pid, SIGTERM);
    QCOMPARE(waitpid(pid, nullptr, 0), pid);

    // Once closing, a further wait processes events once and returns.
    OpenUrlAndWait(file.toStdString(), form->Terminating(), {QStringLiteral("true")});
  }

  void HelpButtonOpensTheHelpVideoAddress() {
    auto form = MakeForm();
    const QString file = dir_.filePath(QStringLiteral("address"));
    form->url_launcher = {QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                          QStringLiteral("printf %s \"$1\" > ") + file, QStringLiteral("handler")};
    form->Button4->click();
    QFile opened(file);
    QVERIFY(opened.open(QIODevice::ReadOnly));
    QCOMPARE(opened.readAll(), QByteArray(kHelpVideoUrl));
    QVERIFY(QByteArray(kHelpVideoUrl).startsWith("https://"));
  }

 private:
  QTemporaryDir dir_;
};

}  // namespace vokra::app

QTEST_MAIN(vokra::app::HelpLauncherTest)
#include "help_launcher_test.moc"
