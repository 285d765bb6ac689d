// Which slides the yearly recap story shows, the listener's relationship status and the mood
// names: pure decisions over the recap document, which may lack any key.
#include <charconv>
#include <cstdio>

#include "base/applog.hpp"
#include "ui/recap.hpp"

namespace ui::recap {
namespace {

// Shared null that at() hands out for a missing key. It is a namespace object rather than a
// temporary because at() returns a reference, which has to stay valid after the call.
const api::Json kNull;

// Lookups chain without checks in between: at(at(recap, "aura"), "moods") is null when either
// level is missing or is not an object. A found value is returned by reference into the document,
// so the document must outlive the result.
const api::Json& at(const api::Json& v, std::string_view key) {
  if (!v.is_object()) return kNull;
  auto it = v.find(key);
  return it == v.end() ? kNull : *it;
}

// The type test comes first because get<double>() throws on a string or null. Zero does not count
// as positive.
bool positive(const api::Json& v) { return v.is_number() && v.get<double>() > 0; }

std::size_t array_size(const api::Json& v) { return v.is_array() ? v.size() : 0; }

// Gives an empty string when the list is absent or too short, so status() can ask for a second
// artist without checking the length.
std::string artist_at(const api::Json& list, std::size_t i) {
  if (!list.is_array() || i >= list.size()) return {};
  return std::string(st(list[i], "artist"));
}

}  // namespace

// Ids match exactly, case included. An unknown id gives nullopt: slides() then does not count that
// mood, and the aura slide drops it.
std::optional<Mood> mood(std::string_view id) {
  static constexpr std::pair<std::string_view, Mood> kMoods[] = {
      {"focus", {"Concentration", 0x3D8BFF, "Posé, régulier, sans à-coups."}},
      {"soiree", {"Soirée", 0xFF2BD6, "Le tempo des pistes de danse."}},
      {"energie", {"Énergie", 0xFF4D2E, "Rapide, fort, sans temps mort."}},
      {"detente", {"Détente", 0x36E0B0, "Lent, doux, pour souffler."}},
      {"melancolie", {"Mélancolie", 0x7B5CFF, "Tonalités mineures, cœur ouvert."}},
  };
  for (const auto& [key, m] : kMoods)
    if (key == id) return m;
  return std::nullopt;
}

// Builds the heading and sentence from the status code, or nullopt when the code is missing, not a
// string or not one of the six below. The own flag changes only the wording, never whether there
// is a result, so slides() may pass true just to test.
std::optional<std::pair<std::string, std::string>> status(const api::Json& recap, bool own) {
  const api::Json& code = at(recap, "status");
  if (!code.is_string()) return std::nullopt;
  const std::string& s = code.get_ref<const std::string&>();
  const api::Json& top = at(recap, "topArtists");
  const std::string first = artist_at(top, 0), second = artist_at(top, 1);
  using applog::fill;
  if (s == "libre")
    return std::pair{std::string("Cœur libre"),
                     fill("{} artistes, et aucun pour retenir vraiment. Liberté totale.",
                          {fmt(at(recap, "uniqueArtists"))})};
  if (s == "couple") {
    const std::string share = decimal(num(recap, "topArtistSharePercent"));
    return std::pair{std::string("En couple"),
                     own ? fill("{} et toi, c'est sérieux : {} % de ton temps d'écoute.", {first, share})
                         : fill("Avec {}, c'est sérieux : {} % du temps d'écoute.", {first, share})};
  }
  if (s == "triangle")
    return std::pair{std::string("Triangle amoureux"),
                     own ? fill("Ton cœur a balancé toute l'année entre {} et {}.", {first, second})
                         : fill("Un cœur qui a balancé toute l'année entre {} et {}.", {first, second})};
  if (s == "complique")
    return std::pair{std::string("C'est compliqué"),
                     fill("On zappe, on revient, on zappe encore : {} % des titres écoutés jusqu'au bout.",
                          {decimal(num(recap, "completionPercent"))})};
  if (s == "artichaut")
    return std::pair{std::string("Cœur d'artichaut"),
                     fill("Un cœur qui s'emballe pour chaque nouveau son : {} artistes découverts.",
                          {fmt(at(at(recap, "discovery"), "newArtists"))})};
  if (s == "inseparables") {
    std::string per = "0";
    const double tracks = num(recap, "uniqueTracks");
    // Without tracks the average stays "0" instead of dividing by zero. With 1000 plays over 400
    // tracks it reads "2,5".
    if (tracks > 0) {
      // With %.1f the largest double needs over 300 characters, so this size holds any value
      // without truncation.
      char buf[400];
      std::snprintf(buf, sizeof buf, "%.1f", num(recap, "totalPlays") / tracks);
      per = buf;
      // French writes the decimal separator as a comma.
      for (char& c : per)
        if (c == '.') c = ',';
    }
    return std::pair{std::string("Inséparables"),
                     fill("Quand un titre plaît, impossible de le lâcher : {} écoutes par titre en moyenne.", {per})};
  }
  return std::nullopt;
}

// The push order is the order of the story. Each condition guards what the matching slide function
// needs in order to draw something meaningful.
std::vector<Kind> slides(const api::Json& recap) {
  // Either total alone is enough for a real story. Only when both are zero is the Empty slide
  // returned, and then by itself.
  if (!recap.is_object() || (num(recap, "totalPlays") == 0 && num(recap, "totalMinutes") == 0))
    return {Kind::Empty};
  std::vector<Kind> out{Kind::Intro};
  if (!at(recap, "firstTrack").is_null()) out.push_back(Kind::FirstTrack);
  out.push_back(Kind::ListeningTime);
  if (positive(at(recap, "activeDays"))) out.push_back(Kind::Calendar);
  // Midnight is hour 0 and must pass, hence >= rather than >.
  if (num(recap, "peakHour") >= 0 && at(recap, "dayparts").is_object()) out.push_back(Kind::Dayparts);
  if (array_size(at(recap, "eras")) >= 2) out.push_back(Kind::Eras);
  const api::Json& discovery = at(recap, "discovery");
  if (discovery.is_object() && positive(at(discovery, "newArtists"))) {
    const api::Json& percent = at(discovery, "percent");
    // At 100 percent every artist was new and the share says nothing, so the slide is skipped. A
    // missing percent does not block it.
    if (!percent.is_number() || percent.get<double>() < 100) out.push_back(Kind::Discovery);
  }
  const api::Json& moods = at(at(recap, "aura"), "moods");
  // One recognised mood is enough. The aura slide returns without drawing when it finds none, so
  // this test keeps a blank slide out of the story.
  if (moods.is_array())
    for (const auto& m : moods)
      if (at(m, "id").is_string() && mood(st(m, "id"))) {
        out.push_back(Kind::Aura);
        break;
      }
  if (status(recap, true)) out.push_back(Kind::Status);
  // The quiz offers four options and must come before TopTrack, which reveals its answer. With
  // three tracks the story has TopTrack and TopTracks but no quiz.
  const std::size_t tracks = array_size(at(recap, "topTracks"));
  if (tracks >= 4) out.push_back(Kind::Quiz);
  if (tracks >= 1) out.push_back(Kind::TopTrack);
  if (tracks >= 3) out.push_back(Kind::TopTracks);
  const api::Json& artists = at(recap, "topArtists");
  if (array_size(artists) >= 1) out.push_back(Kind::TopArtist);
  // One artist with monthly figures is enough, since race_frame() counts the others as zero.
  if (array_size(artists) >= 3)
    for (const auto& a : artists)
      if (at(a, "monthly").is_array()) {
        out.push_back(Kind::Race);
        break;
      }
  out.push_back(Kind::Summary);
  return out;
}

}  // namespace ui::recap
