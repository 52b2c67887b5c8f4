// SpawnExplosion: the node pattern, where the particles start, which of them the wind carries,
// and the order of the random draws.
#include "os/os.h"
#include "particles/particles.h"
#include "random/random.h"
#include "render/render.h"
#include "sprites/sprites.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

namespace {

class EmitterTest : public ::testing::Test {
protected:
  void SetUp() override {
    UseVirtualClock(10'000'000, 0);
    ResetRandomGenerator();
    CreateParticleList();
  }
  void TearDown() override {
    FreeParticleList();
    ResetRandomGenerator();
    UseRealClock();
  }

  static std::vector<const Particle*> Particles() {
    std::vector<const Particle*> out;
    for (const ParticleNode* n = ParticleList.first; n != nullptr; n = n->next)
      out.push_back(&n->particle);
    return out;
  }
};

TEST_F(EmitterTest, ExplosionAfterSeedZeroStartsWithTheSameSevenNodes) {
  SeedRandom(0);
  SpawnExplosion(100, 200);
  struct Row {
    int sprite;
    float x, y, velocityX, velocityY;
    int lifetime;
    int angle;
  };
  const Row rows[] = {
      {SpriteScorch, 100, 200, 0, 0, 0, 196},    {SpriteGlow, 100, 200, 2, 1, 119, 0},
      {SpriteSmoke, 97, 201, 3, -2, 1159, 168},  {SpriteSmoke, 105, 199, 2, 10, 2751, 37},
      {SpriteGlow, 100, 200, 3, 3, 101, 0},      {SpriteSmoke, 95, 198, 5, -2, 1923, 105},
      {SpriteSmoke, 99, 199, -5, -1, 2419, 215},
  };
  const std::vector<const Particle*> ps = Particles();
  ASSERT_EQ(ps.size(), 34u);
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    const Row& r = rows[i];
    EXPECT_EQ(ps[i]->sprite, r.sprite);
    EXPECT_EQ(ps[i]->x, r.x);
    EXPECT_EQ(ps[i]->y, r.y);
    EXPECT_EQ(ps[i]->velocityX, r.velocityX);
    EXPECT_EQ(ps[i]->velocityY, r.velocityY);
    EXPECT_EQ(ps[i]->lifetime, r.lifetime);
    EXPECT_EQ(ps[i]->angle, r.angle);
  }
}

// The wind carries the smoke puffs only: one update with a wind and one without, from the same
// explosion, move each glow and the scorch alike and each puff by its share of the wind.
TEST_F(EmitterTest, OnlyTheSmokeDriftsWithTheWind) {
  const auto positionsAfterOneUpdate = [](WindVector wind) {
    FreeParticleList();
    CreateParticleList();
    SeedRandom(3);
    SpawnExplosion(200, 300);
    Wind = wind;
    RunParticlePass();
    Wind = {0, 0};
    std::vector<std::pair<int, std::pair<float, float>>> out;
    for (const Particle* p : Particles())
      out.push_back({p->sprite, {p->x, p->y}});
    return out;
  };
  const auto still = positionsAfterOneUpdate({0, 0});
  const auto windy = positionsAfterOneUpdate({10, -5});
  ASSERT_EQ(still.size(), 34u);
  ASSERT_EQ(windy.size(), still.size());
  const struct {
    int sprite;
    float driftX, driftY; // pixels the wind adds in one update
  } rows[] = {{SpriteScorch, 0, 0}, {SpriteGlow, 0, 0}, {SpriteSmoke, 2, -1}};
  for (size_t i = 0; i < still.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(windy[i].first, still[i].first);
    const auto row = std::find_if(std::begin(rows), std::end(rows),
                                  [&](const auto& r) { return r.sprite == still[i].first; });
    ASSERT_NE(row, std::end(rows));
    EXPECT_NEAR(windy[i].second.first - still[i].second.first, row->driftX, 1e-3);
    EXPECT_NEAR(windy[i].second.second - still[i].second.second, row->driftY, 1e-3);
  }
}

TEST_F(EmitterTest, ConsumesExactly166Draws) {
  SeedRandom(0);
  SpawnExplosion(0, 0);
  const int32_t afterSpawn = RandomUpTo(1000000);
  SeedRandom(0);
  for (int i = 0; i < 166; ++i)
    RandomUpTo(1);
  EXPECT_EQ(RandomUpTo(1000000), afterSpawn);
}

TEST_F(EmitterTest, SameStateDifferentPlaceGivesTheSameShape) {
  SeedRandom(42);
  SpawnExplosion(10, 20);
  SeedRandom(42);
  SpawnExplosion(310, 420);
  const std::vector<const Particle*> ps = Particles();
  ASSERT_EQ(ps.size(), 68u);
  for (size_t i = 0; i < 34; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ps[i]->velocityX, ps[i + 34]->velocityX);
    EXPECT_EQ(ps[i]->velocityY, ps[i + 34]->velocityY);
    EXPECT_EQ(ps[i]->lifetime, ps[i + 34]->lifetime);
    EXPECT_EQ(ps[i]->angle, ps[i + 34]->angle);
    EXPECT_EQ(ps[i + 34]->x - ps[i]->x, 300.0f);
    EXPECT_EQ(ps[i + 34]->y - ps[i]->y, 400.0f);
  }
}

// Every particle starts where its explosion was asked for, within the smoke's five pixels,
// wherever that is: off the screen, or at the ends of the coordinates' range, where the
// puffs' offsets would overflow if they were added in 32 bits. There a float has no step
// finer than 128 pixels, so every particle lies exactly at the point.
TEST_F(EmitterTest, ParticlesStartAtTheirExplosionWhereverItIs) {
  const struct {
    int32_t x, y;
    float within; // pixels from the point
  } rows[] = {{-40, 700, 5}, {INT32_MAX, INT32_MIN, 0}, {INT32_MIN, INT32_MAX, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.x << ", " << row.y);
    FreeParticleList();
    CreateParticleList();
    SeedRandom(0);
    SpawnExplosion(row.x, row.y);
    ASSERT_EQ(CountParticleNodes(), 34);
    for (const Particle* p : Particles()) {
      EXPECT_LE(std::abs(p->x - static_cast<float>(row.x)), row.within);
      EXPECT_LE(std::abs(p->y - static_cast<float>(row.y)), row.within);
    }
  }
}

// A whole life: after every glow and smoke puff has gone, only the scorches remain.
TEST_F(EmitterTest, OnlyScorchesOutliveTheirExplosions) {
  Wind = {1, -1};
  SeedRandom(0);
  SpawnExplosion(30, 30);
  SpawnExplosion(300, 300);
  for (int frame = 0; frame < 400; ++frame) {
    RunParticlePass();
    AdvanceVirtualClock(16'000);
  }
  const std::vector<const Particle*> ps = Particles();
  ASSERT_EQ(ps.size(), 2u);
  EXPECT_EQ(ps[0]->x, 30.0f);
  EXPECT_EQ(ps[1]->x, 300.0f);
  Wind = {0, 0};
}

} // namespace
