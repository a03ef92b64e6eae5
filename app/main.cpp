// The program: one window, no arguments of its own, nothing stored.
#include <QApplication>
#include <QIcon>

#include "app/error_box.h"
#include "app/tform1.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(vokra::app::kApplicationTitle));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/vokra/icon.png")));

  vokra::app::TForm1 Form1;
  Form1.show();
  return application.exec();
}
