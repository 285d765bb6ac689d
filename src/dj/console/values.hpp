#pragma once
// Continuous DJ controls (knobs, faders, the crossfader) read and written by name, for the
// console's widgets and for MIDI controllers; the engine side of the console's vocabulary.
#include <string_view>

#include "dj/console/mod.hpp"

namespace dj::view {

struct CtlValue {
  float value = 0;
  float min = 0;
  float max = 1;
  float default_value = 0;
  bool centred = false;
  bool pitch = false;
};

CtlValue val_get(const Dj& dj, std::string_view name);
// Clamps the value into the control's range, stores it and pushes it to the engine.
void val_set(Dj& dj, std::string_view name, float value);

}  // namespace dj::view
