#pragma once

#include <nlohmann/json.hpp>

#include <ostream>

namespace dvel::velctl {

// velctl's JSON: members in the order they were added, written compact (no spaces), one line.
using Json = nlohmann::ordered_json;

// Writes `value` and a line break. Text that is not UTF-8 is refused (nlohmann::json's
// type_error), never passed into the output.
inline void PrintJson(std::ostream& out, const Json& value) {
  out << value.dump(-1, ' ', false, Json::error_handler_t::strict) << "\n";
}

}  // namespace dvel::velctl
