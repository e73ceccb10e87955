// Numbers of scene files: reading gives the nearest double to the text exactly as
// std::from_chars does, and writing gives exactly std::to_chars' fixed-point text, for the
// shapes of text the writer produces and for hand-picked edges (digit counts around 2^53,
// decimal exponents around 22, leading and trailing zeros, signs).
#include "base/strval.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Nearest double by from_chars (the text has already a valid real syntax; a leading '+' is
// skipped, as from_chars does not take it).
double reference_read(std::string text) {
    if (!text.empty() && text[0] == '+') text.erase(0, 1);
    double v = 0.0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    EXPECT_EQ(res.ec, std::errc{}) << text;
    // The whole text must be consumed; otherwise a valid prefix such as the 1 of "1x" would pass
    // as the reference value.
    EXPECT_EQ(res.ptr, text.data() + text.size()) << text;
    return v;
}

std::string reference_write(double x, int n) {
    // The largest double has 309 digits before the point, so with a sign and the point 311
    // characters plus n decimals are enough. The 400 spare ones keep to_chars from running out of
    // room, which is why its error code is not looked at.
    std::vector<char> buf(static_cast<std::size_t>(n) + 400);
    const auto res =
        std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::fixed, n);
    return std::string(buf.data(), res.ptr);
}

void expect_read_like_from_chars(const std::string& text) {
    // Comparing bit patterns also tells -0 from 0, which == would treat as equal, and leaves no
    // tolerance for a result one unit off.
    EXPECT_EQ(std::bit_cast<uint64_t>(vale(text)), std::bit_cast<uint64_t>(reference_read(text)))
        << text;
}

TEST(numbers, ReadingHandPickedTextGivesTheNearestDouble) {
    // 9007199254740993 is 2^53 + 1, halfway between two doubles, and goes to the even one,
    // 9007199254740992. Likewise 4503599627370497.5 goes to 4503599627370498. 1e22 is the largest
    // power of ten a double holds exactly, so 1e23 and 3e-23 lie just past the point where a
    // single multiplication or division by an exact power is enough.
    const char* const texts[] = {
        "0",
        "-0",
        "+0",
        "-0.000000",
        "0.1",
        "0.3",
        "-2.5",
        "+4",
        "5.",
        ".5",
        "987.347700",
        "1100.000000",
        "-1234.567891",
        "0.000001",
        "123456789012345",
        "9007199254740992",
        "9007199254740993",
        "9007199254740991.5",
        "90071992547409.93",
        "900719925474099.3",
        "4503599627370497.5",
        "1e22",
        "1e23",
        "3e-22",
        "3e-23",
        "1.5E-2",
        "7e+5",
        "0.0000000000000000000001",
        "0.00000000000000000000001",
        "1234567890123456789",
        "0.12345678901234567890",
        "1.0000000000000000000000000",
        "00000000000000000000000012.5",
        "8.98846567431158e307",
        "2.2250738585072014e-308",
        "4.9e-324",
        "1e308",
        "123.456e-3",
        "1e-5",
        "-99999999999999.99",
        "0.30000000000000004",
    };
    for (const char* t : texts) expect_read_like_from_chars(t);
}

TEST(numbers, ReadingWrittenValuesGivesTheNearestDouble) {
    // The fixed seed repeats the same sequence on each run, so a failure can be reproduced.
    std::mt19937_64 gen(20261222);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> scale(-12, 17);
    for (int i = 0; i < 20000; ++i) {
        const double x = unit(gen) * std::pow(10.0, scale(gen));
        // With few decimals the text no longer stands for x: 0.26 written with one decimal is
        // "0.3". The value read is therefore compared with the reference reading of that text, not
        // with x.
        for (int n : {0, 1, 6, 9, 17}) expect_read_like_from_chars(stre(x, n));
        char buf[64];
        const auto res = std::to_chars(buf, buf + sizeof buf, x); // shortest, may use e
        expect_read_like_from_chars(std::string(buf, res.ptr));
        // Nine significant digits and an exponent that always carries a sign, as in
        // 1.23456789e-05, cover the exponent syntax even for values whose shortest form is plain.
        const auto sci = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 8);
        expect_read_like_from_chars(std::string(buf, sci.ptr));
    }
    // Integers around the largest exact one, written plainly.
    for (uint64_t w = (uint64_t{1} << 53) - 40; w < (uint64_t{1} << 53) + 40; ++w)
        expect_read_like_from_chars(std::to_string(w) + ".5");
}

TEST(numbers, WritingGivesFixedPointText) {
    const double values[] = {0.0,
                             -0.0,
                             1.5,
                             -0.25,
                             0.1,
                             1.0 / 3.0,
                             -2.0 / 3.0,
                             987.3477,
                             -9968759.1476,
                             1e-7,
                             5e-7,
                             4.9e-324,
                             1e15 + 0.3,
                             4503599627370497.0,
                             1e22,
                             1e300,
                             std::numeric_limits<double>::max(),
                             -std::numeric_limits<double>::max()};
    // 330 decimals reach past the first non-zero digit of 4.9e-324, which sits at place 324; the
    // smaller counts must write that value as zero. At the other end, the largest double needs all
    // of its 309 integer digits.
    for (double x : values)
        for (int n : {0, 1, 2, 6, 17, 40, 330})
            EXPECT_EQ(stre(x, n), reference_write(x, n)) << x << " " << n;
    std::mt19937_64 gen(7);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> scale(-8, 12);
    for (int i = 0; i < 5000; ++i) {
        const double x = unit(gen) * std::pow(10.0, scale(gen));
        EXPECT_EQ(stre(x, 6), reference_write(x, 6)) << x;
        EXPECT_EQ(stre(x, 3), reference_write(x, 3)) << x;
    }
    // "1." followed by 1000 zeros makes 1002 characters.
    EXPECT_EQ(stre(1.0, 1000).size(), 1002u);
    EXPECT_EQ(stre(1.0, 2000), stre(1.0, 1000)); // decimals stop at 1000
}

// Exact halves (ties go to the even neighbour), subnormals, values near 2^63 (the largest
// magnitude the integer path takes) and every decimal count from 0 to 20.
TEST(numbers, WritingRoundsExactHalvesAndExtremesLikeToChars) {
    // 0.0078125 is 2^-7 exactly, so six decimals are a true tie and give 0.007812, while 0.0234375
    // gives 0.023438. Values such as 0.9999995 have no exact double, so whether they carry to
    // 1.000000 depends on the side of the half on which the stored value lies. 9223372036854774784
    // is the largest double below 2^63, and the literal ending in 807 rounds up to 2^63 itself.
    std::vector<double> values = {0.0078125,
                                  0.0234375,
                                  -0.0078125,
                                  2.5,
                                  3.5,
                                  0.5,
                                  -0.5,
                                  1e-7,
                                  -1e-7,
                                  5e-7,
                                  -4.9e-324,
                                  2.2250738585072014e-308,
                                  9223372036854775807.0,
                                  9223372036854774784.0,
                                  -9223372036854774784.0,
                                  9223372036854775808.0,
                                  4503599627370495.5,
                                  1.0 / 1024.0,
                                  3.0 / 1048576.0,
                                  123456.0000005,
                                  0.9999995,
                                  -0.9999995,
                                  999999.9999995};
    // An odd k over 2^j has exactly j decimals, the last one a 5, so writing it with j - 1
    // decimals is a tie: 3/8 = 0.375 becomes 0.38 with two. Even k would only repeat fractions
    // with a smaller j.
    for (int j = 1; j < 70; ++j)
        for (int k = 1; k < 40; k += 2) values.push_back(std::ldexp(static_cast<double>(k), -j));
    std::mt19937_64 gen(99);
    for (int i = 0; i < 3000; ++i) {
        uint64_t bits = gen();
        // Random bit patterns spread over the whole exponent range, unlike a uniform distribution
        // of values; the few that are infinite or NaN are dropped.
        const double x = std::bit_cast<double>(bits);
        if (std::isfinite(x)) values.push_back(x);
    }
    // ASSERT stops at the first mismatch, as a single fault could otherwise report many of the
    // roughly 92,000 comparisons.
    for (double x : values)
        for (int n = 0; n <= 20; ++n) ASSERT_EQ(stre(x, n), reference_write(x, n)) << x << " " << n;
}

// The form predicates agree with what the conversions read: every text of real form with a
// non-zero value reads as non-zero, every other text reads as 0.
TEST(numbers, FormPredicatesMatchTheConversions) {
    struct form_case {
        const char* text;
        bool real;
        bool integer;
    };
    // The predicates judge form, not range: 2147483648 is of integer form although it is one past
    // the largest 32-bit signed value. Blanks, tabs and newlines around a number are accepted, but
    // not between digits, and an exponent needs both digits before it and digits after it.
    const form_case cases[] = {
        {"0", true, true},       {" -0 ", true, true},    {"+7", true, true},
        {"+-7", false, false},   {"1.5", true, false},    {".5", true, false},
        {"5.", true, false},     {"1e3", true, false},    {"1e", false, false},
        {"e3", false, false},    {"", false, false},      {"-", false, false},
        {"0x10", false, false},  {"1,5", false, false},   {"\t12\n", true, true},
        {"1 2", false, false},   {"nan", false, false},   {"2147483648", true, true},
        {"1.5.2", false, false}, {"0.0e-5", true, false}, {"--1", false, false},
    };
    for (const form_case& c : cases) {
        EXPECT_EQ(is_real_text(c.text), c.real) << c.text;
        EXPECT_EQ(is_int_text(c.text), c.integer) << c.text;
        if (!c.real) { EXPECT_EQ(vale(c.text), 0.0) << c.text; }
        // Text of real form that is not an integer must give 0 here, not its whole part:
        // vali("1.5") is 0, not 1.
        if (!c.integer) { EXPECT_EQ(vali(c.text), 0) << c.text; }
    }
    // The loop checks conversions only where they must give 0, so these two lines make sure that
    // valid text is really converted.
    EXPECT_NE(vale("1e3"), 0.0);
    EXPECT_EQ(vali("+7"), 7);
}

} // namespace
