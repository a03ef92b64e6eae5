// The error box for a failure that leaves a window handler: titled with the
// application title, the error icon, one OK button, and the failure's message
// with a full stop added when its last character sorts after the full stop
// (letters and digits do; ".", " ", ",", "-", ")" and the like do not).
//
// User-interface thread only.
#pragma once

#include <QString>
#include <string>
#include <string_view>

class QWidget;

namespace vokra::app {

inline constexpr char kApplicationTitle[] = "VOKRA 2012";

// The message as the box shows it, still single-byte.
std::string ErrorBoxText(std::string_view message);

// Shows the modal box over `parent` and returns when OK has been pressed.
void ShowErrorBox(QWidget* parent, const QString& text);

}  // namespace vokra::app
