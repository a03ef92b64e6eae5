// Saves pictures of the window for the documentation: <folder>/window-idle.png
// and <folder>/window-listening.png, the second after Start on the port field's
// 7777 (or a free port when 7777 is taken) and one request from a phone.
//
//   vokra_screenshot docs [ppi]   (under an X server, e.g. Xvfb)
//
// The layout is drawn at `ppi` pixels per inch, 120 (the design size) unless
// given; 0 takes the screen's.
#include <QApplication>
#include <QDir>
#include <QTest>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/cp1252.h"
#include "app/error_box.h"
#include "app/tform1.h"

namespace {

// One request as a phone's browser sends it; the answer is read and dropped.
void PhoneVisit(std::uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const std::string request =
        "GET / HTTP/1.1\r\nHost: pc\r\nUser-Agent: Mozilla/5.0 (Linux; Android 4.1.2; GT-I9300) "
        "AppleWebKit/535.19 (KHTML, like Gecko) Chrome/18.0.1025.166 Mobile Safari/535.19\r\n"
        "Connection: close\r\n\r\n";
    (void)!write(fd, request.data(), request.size());
    char buffer[4096];
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
  }
  close(fd);
}

bool Save(vokra::app::TForm1& form, const QString& path) {
  form.ShowAllPendingLines();
  QTest::qWait(200);  // let the window system and the view settle
  if (!form.grab().save(path)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(vokra::app::kApplicationTitle));
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
  QDir().mkpath(folder);

  vokra::app::TForm1Setup setup;
  setup.system_typing = false;
  setup.ppi = argc > 2 ? std::atoi(argv[2]) : vokra::app::kDesignPixelsPerInch;
  vokra::app::TForm1 form(setup);
  bool failed = false;
  form.show_error = [&](const QString& text) {
    std::fprintf(stderr, "%s\n", qPrintable(text));
    failed = true;
  };
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return 1;
  if (!Save(form, folder + QStringLiteral("/window-idle.png"))) return 1;

  form.Button1->click();
  if (failed) {  // 7777 is taken here: any free port shows the same window
    failed = false;
    form.Button3->click();
    form.Edit1->setText(QStringLiteral("7778"));
    form.Button1->click();
  }
  if (failed || !form.IdHTTPServer1.Active()) return 1;
  PhoneVisit(form.IdHTTPServer1.BoundPort());
  QTest::qWait(100);
  bool ok = Save(form, folder + QStringLiteral("/window-listening.png"));
  form.close();
  return ok ? 0 : 1;
}
