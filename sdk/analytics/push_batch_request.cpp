/*
 * Turns a batch of events into one JSON text and back, leaving the form of each event to the event
 * codec. Reading takes two parses: a bounded one that only accepts or rejects the text, then one
 * that keeps member order for decoding.
 */
#include "sdk/analytics/push_batch_request.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/core/bounded_json.h"
#include "sdk/analytics/event_codec.h"

namespace Orv::Data::Requests::Analytics {

using Json = nlohmann::ordered_json;

std::string PushBatchRequest::ToJson() const {
  std::string text = "{\"data\":[";
  bool first = true;
  for (const auto& ev : Data) {
    // Skipped before `first` changes, so a leading null leaves no stray comma.
    if (!ev) continue;
    if (!first) text += ',';
    first = false;
    text += Orv::Analytics::ToStoredJson(*ev);
  }
  return text + "]}";
}

PushBatchRequest PushBatchRequest::FromJson(const std::string& text, size_t* skipped) {
  // Bounded first: the text comes from outside the program.
  try {
    Engine::Json::Parse(text);
  } catch (const Engine::JsonError& e) {
    throw std::invalid_argument(std::string("The batch is not readable: ") + e.what());
  }
  // Read again keeping member order, which the events' parameters carry.
  Json object = Json::parse(text, nullptr, false);
  // The parse above returns a discarded value instead of throwing, and that is no object either.
  if (!object.is_object() || !object.contains("data") || !object["data"].is_array())
    throw std::invalid_argument("The batch has no \"data\" array");
  PushBatchRequest request;
  size_t bad = 0;
  for (const auto& element : object["data"]) {
    try {
      request.Data.push_back(Orv::Analytics::FromStoredJson(element.dump()));
    } catch (const std::exception&) {
      ++bad;
    }
  }
  if (skipped) *skipped = bad;
  return request;
}

}  // namespace Orv::Data::Requests::Analytics
