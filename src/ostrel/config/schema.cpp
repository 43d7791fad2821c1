#include "ostrel/config/schema.h"

#include "platform/text/duration.h"

namespace ostrel::config {
namespace {

using platform::hcl::Presence;
using platform::hcl::RecordSchema;

RecordSchema<DisplayConfig> displayConfigSchema() {
  // Name and Mirror have no key: they keep their empty values.
  RecordSchema<DisplayConfig> s;
  s.attribute("type", &DisplayConfig::Type, Presence::required)
      .attribute("mode", &DisplayConfig::Mode)
      .attribute("size", &DisplayConfig::Size, Presence::required)
      .attribute("bus", &DisplayConfig::Bus)
      .attribute("addr", &DisplayConfig::Address)
      .attribute("frequency", &DisplayConfig::Freq)
      .attribute("reset", &DisplayConfig::Reset)
      .attribute("dc", &DisplayConfig::DC)
      .attribute("cs", &DisplayConfig::CS)
      .attribute("bl", &DisplayConfig::BL)
      .attribute("host", &DisplayConfig::Host)
      .attribute("port", &DisplayConfig::Port)
      .attribute("rotate", &DisplayConfig::Rotate)
      .attribute("flip", &DisplayConfig::Flip)
      .attribute("offset", &DisplayConfig::Offset)
      .attribute("contrast", &DisplayConfig::Contrast);
  return s;
}

RecordSchema<Display> displaySchema() {
  const RecordSchema<DisplayConfig> panel = displayConfigSchema();
  RecordSchema<Display> s;
  s.attribute("fps", &Display::FPS)
      .block("left", &Display::Left, panel)
      .block("right", &Display::Right, panel)
      .block("color", &Display::Color, panel);
  return s;
}

RecordSchema<Input> inputSchema() {
  RecordSchema<Encoder> encoder;
  encoder.attribute("type", &Encoder::Type, Presence::required)
      .attribute("cw", &Encoder::CW)
      .attribute("ccw", &Encoder::CCW)
      .attribute("sw", &Encoder::Switch);
  RecordSchema<Input> s;
  s.block("encoder", &Input::Encoder, encoder);
  return s;
}

RecordSchema<Audio> audioSchema() {
  RecordSchema<Audio> s;
  s.attribute("type", &Audio::Type, Presence::required)
      .attribute("path", &Audio::Path)
      .attribute("host", &Audio::Host)
      .attribute("rate", &Audio::Rate)
      .attribute("channels", &Audio::Channels)
      .attribute("bits", &Audio::Bits);
  return s;
}

RecordSchema<Player> playerSchema() {
  // A required type may still be the empty text, which asks for detection.
  RecordSchema<Player> s;
  s.attribute("type", &Player::Type, Presence::required)
      .attribute("host", &Player::Host)
      .attribute("password", &Player::Password);
  return s;
}

RecordSchema<Screens> screensSchema() {
  RecordSchema<Screens> s;
  s.choice("left", &Screens::Left, screenNames()).choice("right", &Screens::Right, screenNames());
  return s;
}

RecordSchema<Rest> restSchema() {
  RecordSchema<Rest> s;
  s.duration("dim", &Rest::Dim)
      .duration("off", &Rest::Off)
      .attribute("shift", &Rest::Shift)
      .check(
          [](const platform::hcl::Body& body, const Rest& rest, platform::hcl::Diagnostics& diags) {
            // The panels dim on the way to going off, never after it.
            if (rest.Dim.count() == 0 || rest.Off.count() == 0 || rest.Off > rest.Dim) return;
            platform::hcl::addError(diags, "Invalid rest steps",
                                    "The panels switch off after they dim: \"off\" (" +
                                        platform::text::durationText(rest.Off) +
                                        ") must be longer than \"dim\" (" +
                                        platform::text::durationText(rest.Dim) + ").",
                                    platform::hcl::findAttribute(body, "off")->expr->range());
          });
  return s;
}

RecordSchema<Controls> controlsSchema() {
  RecordSchema<Controls> s;
  s.choice("turn", &Controls::Turn, turnActions())
      .choice("press", &Controls::Press, pressActions())
      .bounded("step", &Controls::Step, kMinStep, kMaxStep);
  return s;
}

}  // namespace

const RecordSchema<Config>& fileSchema() {
  static const RecordSchema<Config> schema = [] {
    RecordSchema<Config> s;
    s.block("display", &Config::Display, displaySchema())
        .block("input", &Config::Input, inputSchema())
        .block("audio", &Config::Audio, audioSchema())
        .block("player", &Config::Player, playerSchema())
        .optionalBlock("screens", &Config::Screens, screensSchema())
        .optionalBlock("rest", &Config::Rest, restSchema())
        .optionalBlock("controls", &Config::Controls, controlsSchema());
    return s;
  }();
  return schema;
}

}  // namespace ostrel::config
