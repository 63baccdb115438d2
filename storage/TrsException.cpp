/*
 * Builds the record store's error messages and throws them: each error group maps to a fixed
 * prefix, and rsError joins that prefix, one space and the text into a TrsException. The read and
 * write helpers put a type word into the get or set group's message.
 */
#include "storage/TrsException.h"

namespace dvel {

const char* rsErrorPrefix(TrsErrorGroup group) {
  switch (group) {
    case egGetKeyValue:
      return "TrsStorage get key value error:";
    case egXMLParser:
      return "TrsXMLData parser error:";
    case egSetKeyValue:
      return "TrsStorage set key value error:";
    case egSearchPrepare:
      return "TrsSearch prepare search error:";
    case egSearch:
      return "TrsSearch error:";
    case egOther:
      break;
  }
  // egOther and any value outside the enum get the generic prefix.
  return "Storage library error:";
}

void rsError(TrsErrorGroup group, std::string_view text, ErrorKind kind) {
  std::string message = rsErrorPrefix(group);
  message += ' ';
  message += text;
  throw TrsException(message, kind);
}

void rsReadError(std::string_view typeWord) {
  rsError(egGetKeyValue, "Can't read value as " + std::string(typeWord) + " type.");
}

void rsWriteError(std::string_view typeWord) {
  rsError(egSetKeyValue, "Can't write value as " + std::string(typeWord) + " type.");
}

}  // namespace dvel
