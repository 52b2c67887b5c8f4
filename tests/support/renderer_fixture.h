// A headless window with an open 600 x 580 screen and an empty quad table, on virtual time.
#pragma once

#include "os/os.h"
#include "render/quads.h"
#include "render/render.h"
#include "support.h"
#include "window/core.h"
#include "window/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

class RendererTest : public ::testing::Test {
public:
  static constexpr int W = 600;
  static constexpr int H = 580;

protected:
  void SetUp() override {
    UseVirtualClock(1000, 0);
    window_ = OpenHeadlessScreen();
    ASSERT_NE(window_, 0);
  }
  void TearDown() override {
    CloseHeadlessScreen();
    UseRealClock();
  }

  static uint32_t* Px() { return ScreenPixels(); }
  static uint32_t& At(int x, int y) { return ScreenPixels()[y * W + x]; }
  static void Fill(Colour c) { std::fill(Px(), Px() + W * H, c); }
  static std::vector<uint32_t> Snapshot() { return {Px(), Px() + W * H}; }
  // The quad's corner offsets, x and y of corners 0 to 3, are exactly `xy`.
  static void ExpectCorners(int quad, const int (&xy)[8]) {
    const Quad* q = FindQuad(quad);
    ASSERT_NE(q, nullptr);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(q->vertices[i].x, static_cast<float>(xy[2 * i])) << "corner " << i;
      EXPECT_EQ(q->vertices[i].y, static_cast<float>(xy[2 * i + 1])) << "corner " << i;
    }
  }

  intptr_t window_ = 0;
};
