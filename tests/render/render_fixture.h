// Shared fixture of the rasteriser, span and scan converter tests: a frame
// with a guard band around the view, a view set up on it, and materials.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "render/modelbin.h"
#include "render/rast.h"
#include "render/view.h"

namespace rtest {

constexpr uint32_t kGuardColour = 0xA5A5A5A5u;
constexpr int32_t kGuardDepth = 0x5A5A5A5A;
constexpr int32_t kFar = -1;  // 0xFFFFFFFF as unsigned: behind everything

struct Frame {
  int width, rows, pitchPixels;
  int x0, y0, x1, y1;  // the view rectangle
  std::vector<uint32_t> colour;
  std::vector<int32_t> depth;
  ViewRecord view;

  // A buffer of w x h with the view inside it at (x0, y0)-(x1, y1); cells
  // outside the view hold the guard values.
  Frame(int w, int h, int vx0, int vy0, int vx1, int vy1, int extraPitch = 3)
      : width(w), rows(h), pitchPixels(w + extraPitch), x0(vx0), y0(vy0), x1(vx1), y1(vy1),
        colour(size_t(pitchPixels) * h), depth(size_t(pitchPixels) * h) {
    std::memset(&view, 0, sizeof view);
    Clear(0, kFar);
    ViewParams p{};
    p.pixels = colour.data();
    p.depth = depth.data();
    p.width = w;
    p.rows = h;
    p.rowPitch = pitchPixels * 4;
    p.clipX0 = x0, p.clipY0 = y0, p.clipX1 = x1, p.clipY1 = y1;
    p.fov = 90;
    view_Setup(&view, &p);
  }
  bool Inside(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
  void Clear(uint32_t c, int32_t d) {
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < pitchPixels; ++x) {
        bool in = Inside(x, y);
        colour[size_t(y) * pitchPixels + x] = in ? c : kGuardColour;
        depth[size_t(y) * pitchPixels + x] = in ? d : kGuardDepth;
      }
  }
  uint32_t& At(int x, int y) { return colour[size_t(y) * pitchPixels + x]; }
  int32_t& DepthAt(int x, int y) { return depth[size_t(y) * pitchPixels + x]; }
  // Guard cells all untouched.
  bool GuardIntact() const {
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < pitchPixels; ++x)
        if (!Inside(x, y) && (colour[size_t(y) * pitchPixels + x] != kGuardColour ||
                              depth[size_t(y) * pitchPixels + x] != kGuardDepth))
          return false;
    return true;
  }
  void Target() { rast_SetTarget(&view, 0x10000, 0, 0, 0); }
};

// A texture of 2^us x 2^vs texels (two bytes each when withAlpha) and its
// palette, owned by the material holder.
struct Mat {
  ModelMaterial m{};
  std::vector<uint8_t> texels, alphaMap;
  std::vector<uint32_t> palette;
  Mat(uint32_t colour, uint8_t alpha, int us = 0, int vs = 0, bool withAlpha = false) {
    m.colour = colour;
    m.alpha = alpha;
    m.uShift = static_cast<uint16_t>(us);
    m.vShift = static_cast<uint16_t>(vs);
    m.uMask = static_cast<uint16_t>((1 << us) - 1);
    m.vMask = static_cast<uint16_t>((1 << vs) - 1);
    size_t n = size_t(1) << (us + vs);
    texels.resize(withAlpha ? 2 * n : n);
    alphaMap.resize(n);
    palette.resize(256);
    for (int i = 0; i < 256; ++i)
      palette[i] = (uint32_t(i) << 16) | (uint32_t(255 - i) << 8) | uint32_t((i * 7) & 255);
    for (size_t i = 0; i < n; ++i) {
      uint8_t t = static_cast<uint8_t>((i * 37 + (i >> us) * 11) & 255);
      if (withAlpha) {
        texels[2 * i] = t;
        texels[2 * i + 1] = static_cast<uint8_t>((i * 53) & 255);
      } else {
        texels[i] = t;
      }
      alphaMap[i] = static_cast<uint8_t>((i * 29 + 5) & 255);
    }
    m.texels = texels.data();
    m.alphaMap = alphaMap.data();
    m.palette = palette.data();
  }
};

inline PolyVertex Vtx(double x, double y, int32_t depth = 0x10000, int32_t u = 0, int32_t v = 0,
                      uint32_t light = 0xFF00) {
  PolyVertex p{};
  p.sx = static_cast<int32_t>(x * 65536.0);
  p.sy = static_cast<int32_t>(y * 65536.0);
  p.depth = depth;
  p.u = u;
  p.v = v;
  p.light = light;
  return p;
}

// A small deterministic generator for the tests (never the game's).
struct Rng {
  uint64_t s;
  explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<uint32_t>(s >> 11);
  }
  int32_t Range(int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(Next() % uint32_t(hi - lo + 1)); }
};

}  // namespace rtest
