/*
 * Parses a text and insists on an array at the top level, and words the error for an element of
 * the wrong type. Both raise JsonArrayError, so the reader's callers have one type to catch.
 */
#include "framework/json/json_helper.h"

#include "engine/core/bounded_json.h"

namespace Vennik::Utilities {

namespace {
// A short sample of a value for error messages.
std::string Sample(const nlohmann::json& value) {
  std::string text = value.dump();
  // A dump of 41 bytes is cut to its first 37 plus three dots, 40 in total; one of exactly 40
  // stays whole.
  if (text.size() > 40) text = text.substr(0, 37) + "...";
  return text;
}
}  // namespace

nlohmann::json JsonHelper::ParseArray(std::string_view json) {
  nlohmann::json parsed;
  try {
    parsed = Engine::Json::Parse(json);
  } catch (const Engine::JsonError& e) {
    throw JsonArrayError(std::string("Malformed JSON: ") + e.what());
  }
  if (!parsed.is_array()) {
    throw JsonArrayError(std::string("Expected a JSON array, found ") + parsed.type_name() + ".");
  }
  return parsed;
}

void JsonHelper::WrongElement(const nlohmann::json& element, size_t index, const char* expected) {
  throw JsonArrayError("Element " + std::to_string(index) + " of the JSON array is not " + expected + ": " +
                       Sample(element));
}

}  // namespace Vennik::Utilities
