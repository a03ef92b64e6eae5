// Conversion between the program's single-byte text (Windows-1252) and Qt's
// text, made only where text meets the window: event-log lines, error
// messages, the port field.
//
// Bytes 0x80-0x9F are the Windows-1252 characters (the euro sign, typographic
// quotes, ...); the five bytes that code page leaves undefined map to the C1
// control characters of the same value, so every byte survives a round trip.
// Characters outside the code page become "?".
//
// Pure functions; any thread.
#pragma once

#include <QString>
#include <QStringView>
#include <string>
#include <string_view>

namespace vokra::app {

QString FromCp1252(std::string_view bytes);
std::string ToCp1252(QStringView text);

}  // namespace vokra::app
