// sources: src/dj/engine/files.cpp src/dj/engine/analysis.cpp src/dj/engine/midi/mappings.cpp src/base/siphash.cpp src/base/strictjson.cpp src/base/applog.cpp src/base/platform.cpp src/base/stored.cpp src/base/files.cpp src/base/textutil.cpp
// The DJ mode's files (preferences, track metadata, waveforms, MIDI mappings) are read at every
// DJ open: any bytes give an answer, never a crash, and what the reader accepts is written in a
// form it reads back the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dj/engine/files.hpp"
#include "dj/engine/midi.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view s(reinterpret_cast<const char*>(data), size);
  // Whatever was kept of the preferences, written back, reads whole and the same.
  const dj::PrefsRead p = dj::read_prefs(s);
  const dj::PrefsRead back = dj::read_prefs(dj::prefs_json(p.prefs));
  if (!back.whole || !back.flaws.empty() || !(back.prefs == p.prefs)) __builtin_trap();
  const dj::MetaRead m = dj::parse_meta(s);
  const dj::MetaRead again = dj::parse_meta(dj::meta_json(m.map));
  if (!again.whole || again.dropped != 0 || !(again.map == m.map)) __builtin_trap();
  (void)dj::parse_waveform(s);
  // And of the MIDI mappings.
  const dj::midi::SavedRead saved = dj::midi::read_saved(s);
  const dj::midi::SavedRead kept = dj::midi::read_saved(dj::midi::saved_json(saved.saved));
  if (!kept.whole || !kept.flaws.empty() || !(kept.saved == saved.saved)) __builtin_trap();
  return 0;
}
