#pragma once
// The colour scenes behind transparent mode: a cover blurred into a small opaque picture, or a
// gradient built from one colour, both finished with the glass grade. Pure functions, any thread.
#include <array>
#include <functional>
#include <optional>
#include <string>

#include <memory>

#include "base/imaging.hpp"
#include "base/color.hpp"

// Toolkit types, declared only: the toolkit sits above the engines.
namespace ui {
struct Texture;
}  // namespace ui

namespace glass {

// The scene texture (whole window) and its vivid copy (inside the panels), as the backdrop
// uploaded or took them from the image cache.
struct Scene {
  std::shared_ptr<const ui::Texture> scene, vivid;
};

inline constexpr int kSceneSize = 96;
// The dark end of every gradient scene and the fill under the backdrop.
inline constexpr om::Color kBase = om::Color::rgb(8, 8, 12);
// Used when a cover has no colour worth taking.
inline constexpr om::Color kDefaultColour = om::Color::rgb(29, 185, 84);

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// Saturation up 35 % around the luma, brightness down 10 %; truncated to bytes.
Rgb glass_grade(double r, double g, double b);
// Saturation up 30 % around the luma; rounded to bytes. In place on an opaque RGBA picture.
void vivid_grade(imaging::Image& img);

// Shrunk to 12 × 12 and enlarged again: the shrink is the blur.
imaging::Image scene_from_cover(const imaging::Image& cover);
// The weighted mean of the most voted colour bucket among the cover's coloured pixels.
std::optional<Rgb> dominant(const imaging::Image& cover);
// Fills the scene from a function of each pixel's centre in unit coordinates (u, v), returning
// real channels, then applies the glass grade.
imaging::Image paint(const std::function<std::array<double, 3>(double u, double v)>& colour);
imaging::Image scene_of(om::Color c);      // alpha ignored
imaging::Image scene_empty(om::Color c);   // alpha ignored

// "#RR_GG_BB_AA", the colour's text form inside scene keys.
std::string colour_key(om::Color c);

}  // namespace glass
