#include "app/error_box.h"

#include <QMessageBox>

namespace vokra::app {

std::string ErrorBoxText(std::string_view message) {
  std::string text(message);
  // Compared as bytes of the single-byte character set, so accented letters
  // (0xC0 and up) count as letters.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

void ShowErrorBox(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Critical, QString::fromLatin1(kApplicationTitle), text,
                  QMessageBox::Ok, parent);
  box.exec();
}

}  // namespace vokra::app
