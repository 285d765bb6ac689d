#pragma once
// Global switches of the current style that the drawing code reads.
namespace theme::spec {

// On while a terminal-look theme is applied: square corners, outlines, upper-case labels and
// the monospace metrics of the text kit.
inline bool SQUARE = false;

}  // namespace theme::spec
