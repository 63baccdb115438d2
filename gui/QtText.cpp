/*
 * Converts text between the core's Windows-1252 strings and QString, and colours between the
 * settings' 0x00BBGGRR numbers and QColor.
 */
#include "gui/QtText.h"

#include "storage/rsUtils.h"

namespace dvel {

QString FromCore(std::string_view cp1252) {
  return QString::fromStdU16String(NarrowToWide(cp1252));
}

std::string ToCore(const QString& text) {
  std::u16string wide = text.toStdU16String();
  for (char16_t& c : wide)
    if (!IsNarrowable(std::u16string_view(&c, 1))) c = u'?';
  return WideToNarrow(wide);
}

QColor ColorFromRef(std::uint32_t colorref) {
  // Example: 0x00336699 gives red 0x99, green 0x66 and blue 0x33; RefFromColor packs them back the
  // same way.
  return QColor(int(colorref & 0xFF), int(colorref >> 8 & 0xFF), int(colorref >> 16 & 0xFF));
}

std::uint32_t RefFromColor(const QColor& color) {
  return std::uint32_t(color.red()) | std::uint32_t(color.green()) << 8 |
         std::uint32_t(color.blue()) << 16;
}

}  // namespace dvel
