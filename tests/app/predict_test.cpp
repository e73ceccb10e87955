// The trajectory inset: marker positions, planet radii at 100 units per pixel, planets whose
// centre maps outside, and the predicted path's length and end inside a planet.
#include "app/predict.h"

#include "sim/tsl.h"
#include "sim/tsl_rec.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

planet_rec planet(vec2 pos, double radius, double mu, crgba colour) {
    planet_rec p{};
    p.pos = pos;
    p.radius = radius;
    p.mu = mu;
    p.color = colour;
    return p;
}

uint32_t overlay_at(int32_t x, int32_t y) {
    return crgba_value(pixels32(overlay_buffer)[y * overlay_buffer.width + x]);
}
uint32_t path_at(int32_t x, int32_t y) {
    return crgba_value(pixels32(predict_buffer)[y * predict_buffer.width + x]);
}

const crgba blue = tcrgba(0, 0, 255, 255);

// Sizes the inset as the program does and gives the planets back afterwards.
class Predict : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = planets;
        init_predict(768, 128);
    }
    void TearDown() override { planets = saved_; }

private:
    std::vector<planet_rec> saved_;
};

} // namespace

TEST_F(Predict, BuffersAreSizedAndScaleIsHundred) {
    EXPECT_EQ(predict_buffer.width, 768);
    EXPECT_EQ(overlay_buffer.height, 128);
    EXPECT_TRUE(predict_buffer.loaded);
    EXPECT_TRUE(overlay_buffer.loaded);
    EXPECT_EQ(predict_scale, 100.0);
}

TEST_F(Predict, CraftMarkerPositions) {
    planets.clear();
    int32_t x = 0, y = 0;
    predict_map({0, 0}, {0, 0}, x, y);
    EXPECT_EQ(x, 384);
    EXPECT_EQ(y, 64);
    predict_map({0, 0}, {1000, 500}, x, y);
    EXPECT_EQ(x, 394);
    EXPECT_EQ(y, 59);
    predict_map({100, 100}, {150, 250}, x, y); // 0.5 and 1.5 pixels: halves to even
    EXPECT_EQ(x, 384);
    EXPECT_EQ(y, 62);

    gravdrw({0, 0}, {1000, 500});
    const uint32_t red = crgba_value(gclred);
    for (int32_t d = -2; d <= 2; ++d) {
        EXPECT_EQ(overlay_at(394 + d, 59 + d), red) << d;
        EXPECT_EQ(overlay_at(394 + d, 59 - d), red) << d;
    }
    EXPECT_EQ(overlay_at(395, 59), 0u);
    EXPECT_EQ(overlay_at(0, 0), crgba_value(gclwhite));
    EXPECT_EQ(overlay_at(767, 127), crgba_value(gclwhite));
    EXPECT_EQ(overlay_at(100, 100), 0u);
}

TEST_F(Predict, PlanetRadiiAtHundredUnitsPerPixel) {
    planets = {planet({0, 0}, 987.0, -1.0, gclwhite), planet({-20000, 0}, 40.0, -1.0, blue),
               planet({50000, 0}, 20000.0, -1.0, gclgreen)};
    gravdrw({0, 0}, {0, 3000});
    EXPECT_EQ(overlay_at(394, 64), crgba_value(gclwhite)); // radius 10
    EXPECT_EQ(overlay_at(384, 54), crgba_value(gclwhite));
    EXPECT_EQ(overlay_at(395, 64), 0u);
    EXPECT_EQ(overlay_at(184, 64), crgba_value(blue)); // radius 0: one pixel
    EXPECT_EQ(overlay_at(183, 64), 0u);
    EXPECT_EQ(overlay_at(185, 64), 0u);
    // Centre maps to column 884, outside: not drawn though its circle would cross the inset.
    for (int32_t x = 600; x < 767; ++x) EXPECT_EQ(overlay_at(x, 64), 0u) << x;
}

TEST_F(Predict, PathThatEntersAPlanetAfterTwentyStepsDrawsTwentySegments) {
    // No gravity (mu 0): a straight line at 10 units/s, 50 units per 5 s step, from 1050 units
    // left of a planet of radius 100. After 19 steps it is on the surface (not strictly
    // inside), after 20 it is 50 units inside.
    planets = {planet({0, 0}, 100.0, 0.0, gclwhite)};
    EXPECT_EQ(gravpred(5.0, {0, 0}, {-1050, 0}, {10, 0}), 20);
    const uint32_t green = crgba_value(gclgreen);
    for (int32_t x = 374; x <= 384; ++x) EXPECT_EQ(path_at(x, 64), green) << x;
    EXPECT_EQ(path_at(385, 64), crgba_value(gclblack));
    EXPECT_EQ(path_at(373, 64), crgba_value(gclblack));
    EXPECT_EQ(path_at(384, 63), crgba_value(gclblack));
}

TEST_F(Predict, PathThatNeverMeetsAPlanetDraws301Segments) {
    planets = {planet({0, 0}, 100.0, 0.0, gclwhite)};
    // 301 steps of 1000 units (10 pixels) from column 394: off the right edge after 38.
    EXPECT_EQ(gravpred(5.0, {0, 0}, {1000, 0}, {200, 0}), 301);
    for (int32_t x = 394; x < 768; ++x) EXPECT_EQ(path_at(x, 64), crgba_value(gclgreen)) << x;
    EXPECT_EQ(path_at(393, 64), crgba_value(gclblack));
}

TEST_F(Predict, PathFallingFromRestEntersAfterOneStep) {
    planets = {planet({0, 0}, 987.3477, -9968759.1476, gclwhite)};
    vec2 p{0, 1000};
    vec2 v{0, 0};
    // Falling from rest 13 units above the surface: inside after one 5 s step.
    EXPECT_EQ(gravpred(5.0, {0, 0}, p, v), 1);
    // The same step by hand matches the integrator.
    calcdynrk(5.0, p, v);
    EXPECT_LT(p.y, 987.3477);
}
