// OpenUrlAndWait: hands an address to the desktop's default handler
// (xdg-open on Linux, the shell on Windows) and waits, inside the calling
// window handler, for the process that was started, while the window keeps
// working.
//
// The wait sleeps in a nested event loop until the process ends, the window
// closes or the application quits; it costs no processor time while nothing
// happens. Waits nest: a handler run from within a wait may start another
// wait, and the outer one goes on only after the inner one has returned, even
// when its own process ended first. Every handle is released before the
// routine returns; a process still running then is left running.
//
// User-interface thread only.
#pragma once

#include <QObject>
#include <QStringList>
#include <string_view>

namespace vokra::app {

// The address of the help video.
inline constexpr char kHelpVideoUrl[] = "https://www.youtube.com/results?search_query=VOKRA+2012";

// The application's shutting-down flag: set once, when the main window closes.
// Waits end when it is set.
class TerminatingFlag : public QObject {
  Q_OBJECT
 public:
  bool IsSet() const { return set_; }
  void Set() {
    if (set_) return;
    set_ = true;
    emit WasSet();
  }

 signals:
  void WasSet();

 private:
  bool set_ = false;
};

// The program and leading arguments that open an address; the address is
// passed last. {"xdg-open"} on Linux; empty on Windows, meaning the shell.
QStringList DefaultUrlLauncher();

// Opens `address` (single-byte text) with `launcher` and waits as described
// above. Returns at once when nothing could be started. Raises nothing.
void OpenUrlAndWait(std::string_view address, const TerminatingFlag& terminating,
                    const QStringList& launcher = DefaultUrlLauncher());

}  // namespace vokra::app
