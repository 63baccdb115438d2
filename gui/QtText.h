#pragma once

#include <QColor>
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

namespace dvel {

// The core's narrow text (Windows-1252) as a QString, for a widget.
QString FromCore(std::string_view cp1252);

// A widget's text as the core's narrow text. The editors hold only characters Windows-1252 has;
// anything else that reaches here becomes "?".
std::string ToCore(const QString& text);

// A colour of the settings record (0x00BBGGRR) and back.
QColor ColorFromRef(std::uint32_t colorref);
std::uint32_t RefFromColor(const QColor& color);

}  // namespace dvel
