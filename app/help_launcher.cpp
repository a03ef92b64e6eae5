#include "app/help_launcher.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <memory>
#include <string>
#include <vector>

#ifdef _WIN32
#include <QWinEventNotifier>
#include <windows.h>
#include <shellapi.h>
#else
#include <QSocketNotifier>
#include <csignal>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace vokra::app {
namespace {

// Runs the wait: returns when `ended` fires, the flag is set or the
// application quits. Processes pending events at least once.
template <typename Notifier>
void WaitFor(Notifier& ended, const TerminatingFlag& terminating) {
  if (terminating.IsSet()) {
    QCoreApplication::processEvents();
    return;
  }
  QEventLoop loop;
  // A process that has ended stays signalled; the notifier is switched off at
  // its first report so that an inner wait does not spin on it.
  QObject::connect(&ended, &Notifier::activated, &loop, [&ended, &loop] {
    ended.setEnabled(false);
    loop.quit();
  });
  QObject::connect(&terminating, &TerminatingFlag::WasSet, &loop, &QEventLoop::quit);
  ended.setEnabled(true);
  loop.exec();
  ended.setEnabled(false);
}

}  // namespace

#ifdef _WIN32

QStringList DefaultUrlLauncher() { return {}; }

void OpenUrlAndWait(std::string_view address, const TerminatingFlag& terminating,
                    const QStringList& launcher) {
  std::string file(address);
  std::string parameters;
  if (!launcher.isEmpty()) {  // a stand-in program instead of the shell's choice
    parameters = QStringList(launcher.mid(1)).join(' ').toLocal8Bit().toStdString();
    if (!parameters.empty()) parameters += ' ';
    parameters += file;
    file = launcher.front().toLocal8Bit().toStdString();
  }
  SHELLEXECUTEINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpFile = file.c_str();
  info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExA(&info)) return;
  if (info.hProcess == nullptr) {  // handed to a running program: nothing to watch
    QCoreApplication::processEvents();
    return;
  }
  {
    QWinEventNotifier ended(info.hProcess);
    WaitFor(ended, terminating);
  }
  CloseHandle(info.hProcess);
}

#else

QStringList DefaultUrlLauncher() { return {QStringLiteral("xdg-open")}; }

namespace {

// Starts the launcher with the address as its last argument. The child gets
// default signal handling and none of our descriptors beyond 0-2, so the
// listener's sockets never outlive the program inside a browser.
pid_t Spawn(const QStringList& launcher, std::string_view address) {
  std::vector<std::string> arguments;
  for (const QString& part : launcher) arguments.push_back(QFile::encodeName(part).toStdString());
  arguments.emplace_back(address);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  int error = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

}  // namespace

void OpenUrlAndWait(std::string_view address, const TerminatingFlag& terminating,
                    const QStringList& launcher) {
  if (launcher.isEmpty()) return;
  pid_t pid = Spawn(launcher, address);
  if (pid < 0) return;

  // A process descriptor becomes readable when the process ends; the event
  // loop sleeps on it like on a socket.
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) {
    // A kernel without process descriptors: nothing to watch, as when the
    // handler hands the address to a program that is already running.
    QCoreApplication::processEvents();
  } else {
    {
      QSocketNotifier ended(pidfd, QSocketNotifier::Read);
      WaitFor(ended, terminating);
    }
    close(pidfd);
  }
  // Reaps the process if it has ended; one still running is left alone.
  waitpid(pid, nullptr, WNOHANG);
}

#endif

}  // namespace vokra::app
