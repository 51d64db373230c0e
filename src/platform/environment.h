#pragma once
// Environment variables as UTF-8 text. A value that is not valid Unicode is told apart from a
// missing variable, and comes with a printable form for messages.

#include <string>
#include <string_view>

namespace ostrel::platform {

struct EnvironmentValue {
  enum class State { Missing, NotUnicode, Present };
  State state = State::Missing;
  // Present: the value. NotUnicode: the value in double quotes, with what cannot be shown
  // written as escapes.
  std::string text;
};

EnvironmentValue environment_variable(std::string_view name);

}  // namespace ostrel::platform
