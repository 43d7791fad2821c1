// A declarative description of how a configuration body fills a fixed record: which attribute
// keys go to which fields (text, 32-bit whole number, double or bool; required or optional)
// which block types, each present exactly once (or at most once, when optional) and without
// labels, fill nested records, which text attributes take only one of a list of values or a
// span of time, and which rules hold between the fields.
//
//   RecordSchema<Audio> audio;
//   audio.attribute("type", &Audio::Type, Presence::required)
//        .attribute("rate", &Audio::Rate);
//   RecordSchema<Config> config;
//   config.block("audio", &Config::Audio, audio);
//   Diagnostics diags;
//   config.decode(parsed.body, record, diags);
//
// Build a schema once and share it: decoding only reads it and is thread-safe.
#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/hcl/decode.h"

namespace platform::hcl {

// The field types an attribute can fill.
template <typename T>
concept FieldType = std::same_as<T, std::string> || std::same_as<T, std::int32_t> ||
    std::same_as<T, double> || std::same_as<T, bool>;

template <typename R>
class RecordSchema {
 public:
  // `key` fills `field`; a field whose key is absent keeps its value.
  template <FieldType T>
  RecordSchema& attribute(std::string key, T R::*field, Presence presence = Presence::optional) {
    names_.addAttribute(key, presence);
    attributes_.push_back(
        Attribute{std::move(key), [field](const Expression& expr, R& record, Diagnostics& diags) {
                    decodeField(expr, record.*field, diags);
                  }});
    return *this;
  }

  // `key` fills `field`, which stays empty while the key is absent: for settings whose absence
  // means something other than any value they can take.
  template <FieldType T>
  RecordSchema& attribute(std::string key, std::optional<T> R::*field) {
    names_.addAttribute(key, Presence::optional);
    attributes_.push_back(
        Attribute{std::move(key), [field](const Expression& expr, R& record, Diagnostics& diags) {
                    T value{};
                    if (decodeField(expr, value, diags)) record.*field = value;
                  }});
    return *this;
  }

  // `key` fills the text `field` with one of the `accepted` values; any other value is reported
  // with the accepted ones named.
  RecordSchema& choice(std::string key, std::string R::*field, std::vector<std::string> accepted,
                       Presence presence = Presence::optional) {
    names_.addAttribute(key, presence);
    attributes_.push_back(
        Attribute{std::move(key), [field, accepted = std::move(accepted)](
                                      const Expression& expr, R& record, Diagnostics& diags) {
                    decodeChoice(expr, record.*field, accepted, diags);
                  }});
    return *this;
  }

  // `key` fills `field` with a span of time longer than zero, written in the duration form
  // ("2m", "90s"); anything else is reported with the form shown.
  RecordSchema& duration(std::string key, std::chrono::nanoseconds R::*field,
                         Presence presence = Presence::optional) {
    names_.addAttribute(key, presence);
    attributes_.push_back(
        Attribute{std::move(key), [field](const Expression& expr, R& record, Diagnostics& diags) {
                    decodeDuration(expr, record.*field, diags);
                  }});
    return *this;
  }

  // A rule between the record's fields, run once the body's attributes are decoded, with the
  // body so that its diagnostics can point at the attribute at fault. Rules run in the order
  // they were declared, before the blocks are decoded.
  RecordSchema& check(std::function<void(const Body&, const R&, Diagnostics&)> rule) {
    checks_.push_back(std::move(rule));
    return *this;
  }

  // `key` fills the whole-number `field` with a value from `min` to `max`; any other value is
  // reported with the bounds named.
  RecordSchema& bounded(std::string key, std::int32_t R::*field, std::int32_t min, std::int32_t max,
                        Presence presence = Presence::optional) {
    names_.addAttribute(key, presence);
    attributes_.push_back(Attribute{
        std::move(key), [field, min, max](const Expression& expr, R& record, Diagnostics& diags) {
          decodeBounded(expr, record.*field, min, max, diags);
        }});
    return *this;
  }

  // One block of `type`, required exactly once, fills `field` as `nested` describes.
  template <typename N>
  RecordSchema& block(std::string type, N R::*field, RecordSchema<N> nested) {
    names_.addBlockType(type);
    blocks_.push_back(
        Block{std::move(type), Presence::required,
              [field, nested = std::move(nested)](const Body& body, R& record, Diagnostics& diags) {
                nested.decode(body, record.*field, diags);
              }});
    return *this;
  }

  // At most one block of `type` fills `field` as `nested` describes; without one, `field`
  // stays empty.
  template <typename N>
  RecordSchema& optionalBlock(std::string type, std::optional<N> R::*field,
                              RecordSchema<N> nested) {
    names_.addBlockType(type);
    blocks_.push_back(
        Block{std::move(type), Presence::optional,
              [field, nested = std::move(nested)](const Body& body, R& record, Diagnostics& diags) {
                nested.decode(body, (record.*field).emplace(), diags);
              }});
    return *this;
  }

  // Fills `record` from `body`, appending every problem to `diags`: first the checks of the
  // body's items, then each attribute's value in the order the attributes were declared, then
  // each block in the order the blocks were declared, its own problems appended where it is
  // decoded. Decoding goes on after a problem, so `record` may be partly filled.
  void decode(const Body& body, R& record, Diagnostics& diags) const {
    checkBody(body, names_, diags);
    for (const Attribute& a : attributes_) {
      const hcl::Attribute* found = findAttribute(body, a.key);
      if (found != nullptr) a.decode(*found->expr, record, diags);
    }
    for (const auto& rule : checks_) rule(body, record, diags);
    for (const Block& b : blocks_) {
      const hcl::Block* found = singleBlock(body, b.type, diags, b.presence);
      if (found != nullptr) b.decode(*found->body, record, diags);
    }
  }

 private:
  struct Attribute {
    std::string key;
    std::function<void(const Expression&, R&, Diagnostics&)> decode;
  };
  struct Block {
    std::string type;
    Presence presence;
    std::function<void(const Body&, R&, Diagnostics&)> decode;
  };

  BodySchema names_;
  std::vector<Attribute> attributes_;
  std::vector<Block> blocks_;
  std::vector<std::function<void(const Body&, const R&, Diagnostics&)>> checks_;
};

}  // namespace platform::hcl
