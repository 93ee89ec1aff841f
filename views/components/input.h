#pragma once

#include <string>

#include "views/render.h"

namespace views {

// The arguments of one form field.
struct InputProps {
  std::string Name;         // the field's name, under which the form submits it
  std::string Value;        // the current value
  std::string Error;        // the message to show; empty for none
  std::string Placeholder;  // the hint shown while the field is empty
};

// One form field (literals from views/components/input): slot 1, Name,
// slot 2, Name, slot 3, Value, slot 4, Placeholder, slot 5, and only when
// Error is not empty: slot 6, Error, slot 7. Every value is escaped.
Component Input(InputProps props);

}  // namespace views
