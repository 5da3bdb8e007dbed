/*
 * Parses outside JSON text with jsoncpp, comments dropped, nesting capped and trailing commas
 * switchable, answering both failed parses and thrown errors with nullopt.
 */
#include "core/json_text.h"

#include <json/reader.h>

#include <memory>

std::optional<Json::Value> ParseJsonText(std::string_view text, TrailingCommas commas) {
  try {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    builder["stackLimit"] = kJsonDepthLimit;
    builder["allowTrailingCommas"] = commas == TrailingCommas::kAllowed;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    // Parsed by pointer range, so the view need not be null-terminated; no error text is
    // collected.
    if (!reader->parse(text.data(), text.data() + text.size(), &value, nullptr)) return std::nullopt;
    return value;
  } catch (...) {
    // The depth limit (Json::RuntimeError) and memory alike: not JSON.
    return std::nullopt;
  }
}
