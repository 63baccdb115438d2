/*
 * Decides when a run's deletions need the user's answer, words its summary lines, and reads the
 * registry switches for the guard and the field merge; a switch is on unless its value holds zero.
 */
#include "device/sync/MassDeleteGuard.h"

#include <exception>
#include <optional>

namespace dvel {

bool MassDeleteNeedsAnswer(int would_delete, int synchronised, bool other_side_has_nothing) {
  if (would_delete <= 0) return false;
  if (other_side_has_nothing) return true;
  // Needs at least kMassDeleteMinimum deletions and more than half the synchronised pages: with 10
  // synchronised, 5 never asks, 6 asks when it reaches the minimum.
  return would_delete >= kMassDeleteMinimum && 2 * would_delete > synchronised;
}

std::string KeptPagesSummaryLine(int pages) {
  return "Kept on Desktop.......: " + std::to_string(pages) + (pages == 1 ? " page" : " pages");
}

std::string KeptRecordsSummaryLine(int pages) {
  return "Kept on Pocket PC.....: " + std::to_string(pages) + (pages == 1 ? " page" : " pages");
}

bool MassDeleteGuardEnabled(RegistryStore& registry) {
  return RegistrySwitchOn(registry, u"MassDeleteGuard");
}

bool RegistrySwitchOn(RegistryStore& registry, std::u16string_view name) {
  try {
    const std::optional<RegistryKey> key =
        registry.OpenKey(RegRoot::kLocalMachine, u"Software\\Quorvane\\VEL");
    if (!key) return true;
    const std::optional<RegValue> value = key->QueryValue(name);
    if (!value) return true;
    if (value->type == kRegDword) {
      // Off only for exactly four zero bytes; any other size or any nonzero byte leaves it on.
      return value->data.size() != 4 || value->data.find_first_not_of('\0') != std::string::npos;
    }
    if (value->type == kRegSz) {
      // UTF-16LE digits up to the terminating zero.
      bool any_digit = false;
      for (std::size_t i = 0; i + 1 < value->data.size(); i += 2) {
        const char16_t unit =
            static_cast<char16_t>(static_cast<unsigned char>(value->data[i]) |
                                  static_cast<unsigned char>(value->data[i + 1]) << 8);
        if (unit == 0) break;
        if (unit != u'0') return true;
        any_digit = true;
      }
      // "0" or "000" turns the switch off; an empty string, or any unit other than "0" before the
      // terminator, leaves it on.
      return !any_digit;
    }
    return true;
  } catch (const std::exception&) {
    return true;
  }
}

}  // namespace dvel
