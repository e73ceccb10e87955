// Number and text conversions and character searches, including their independence of the
// process locale.
#include "base/strtool.h"
#include "base/strval.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <string>

namespace {

constexpr double inf_d = std::numeric_limits<double>::infinity();

// Positions are one-based and 0 means no match: the second comma of "a,b,c" has index 3 and is
// reported as 4. Asking for match 0, match -1 or more matches than the text holds also gives 0.
TEST(strtool, searches) {
    struct find_case {
        const char* text;
        char c;
        int32_t n;
        int32_t pos;
    };
    const find_case cases[] = {
        {"a\tb", ' ', 1, 2}, // a tab matches a blank
        {"a b", '\t', 1, 0}, // but not the other way round
        {"a,b,c", ',', 2, 4}, {"a,b", ',', 3, 0}, {"a,b", ',', 0, 0}, {"a,b", ',', -1, 0},
        {"", ',', 1, 0},      {",", ',', 1, 1},   {"xyz", 'z', 1, 3}, {"x y\tz", ' ', 2, 4},
    };
    for (const find_case& c : cases) {
        EXPECT_EQ(getnsymp(c.text, c.c, c.n), c.pos) << c.text << " " << c.n;
        if (c.n == 1) { EXPECT_EQ(getfsymp(c.text, c.c), c.pos) << c.text; }
    }
}

// Blanks and control characters (codes 0 to 32) go from both ends, nothing else does.
TEST(strtool, trimming) {
    struct trim_case {
        // A std::string, because one row starts with a NUL; read as a C string, that text would
        // end at once.
        std::string text;
        std::string trimmed;
    };
    const trim_case cases[] = {
        {"", ""},
        {"   ", ""},
        {"a", "a"},
        {" \t\r\na b\r\n", "a b"},
        {std::string("\0x\x01", 3), "x"},
        {"\x7f x \x7f", "\x7f x \x7f"}, // 127 is not trimmed
        {"\xa0x\xa0", "\xa0x\xa0"},     // nor is an 8-bit no-break space
        {"[body]\r", "[body]"},
    };
    for (const trim_case& c : cases) EXPECT_EQ(std::string(strtrim(c.text)), c.trimmed) << c.text;
}

// A run of the given character shrinks to one at the ends too, where it is not trimmed away. The
// match is exact: tabs stay when a blank is asked for, unlike in the searches above.
TEST(strval, strsinsym_collapses_runs) {
    EXPECT_EQ(strsinsym("a   b  c", ' '), "a b c");
    EXPECT_EQ(strsinsym("a--b", '-'), "a-b");
    EXPECT_EQ(strsinsym("  a\t\tb ", ' '), " a\t\tb ");
    EXPECT_EQ(strsinsym("", ' '), "");
}

// Whitespace around the number is skipped, but the rest must be one whole decimal integer with at
// most one sign. Other text gives 0, and so does 2147483648, which does not wrap; a caller cannot
// tell these from a real 0.
TEST(strval, integers) {
    EXPECT_EQ(stri(-12), "-12");
    EXPECT_EQ(stri(345), "345");
    EXPECT_EQ(stri(0), "0");
    EXPECT_EQ(stri(std::numeric_limits<int32_t>::min()), "-2147483648");
    struct int_case {
        const char* text;
        int32_t v;
    };
    const int_case cases[] = {
        {" 42 ", 42},      {"4 2", 0},
        {"42x", 0},        {"", 0},
        {"-7", -7},        {"+7", 7},
        {"+-7", 0},        {"-", 0},
        {"\t\r\n9\n", 9},  {"2147483647", 2147483647},
        {"2147483648", 0}, {"-2147483648", INT32_MIN},
        {"1.0", 0},        {"0x10", 0},
    };
    for (const int_case& c : cases) EXPECT_EQ(vali(c.text), c.v) << c.text;
}

// With n at 0 or above, finite values get exactly n decimals. In these rows -99 gives up to three
// and drops trailing zeros, so 3 has no point. 0.125 is exact in binary, hence a true tie at two
// decimals, and goes to the even digit: "0.12".
TEST(strval, fixed_point_writing) {
    struct stre_case {
        double x;
        int32_t n;
        const char* text;
    };
    const stre_case cases[] = {
        {1.5, 6, "1.500000"},
        {-0.25, 3, "-0.250"},
        {2, 6, "2.000000"},
        {0.1234565, -99, "0.123"},
        {2.5, -99, "2.5"},
        {3, -99, "3"},
        {0.125, 2, "0.12"},
        {1234.5678, 0, "1235"},
        {5, -3, "5"},
        {1e20, 2, "100000000000000000000.00"},
        {inf_d, 6, "inf"},
        {-inf_d, 6, "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), 6, "nan"},
    };
    for (const stre_case& c : cases) EXPECT_EQ(stre(c.x, c.n), c.text) << c.x << " " << c.n;
    // 1e308 has 309 digits before the point; the point and six decimals add the other 7.
    EXPECT_EQ(stre(1e308, 6).size(), 309u + 7u); // widest finite value fits
}

// Malformed text reads as 0, including a lone exponent, a comma, and the words and hexadecimal
// forms strtod would accept. Well-formed text that is too large gives an infinity with its own
// sign instead.
TEST(strval, real_reading) {
    struct vale_case {
        const char* text;
        double v;
    };
    const vale_case cases[] = {
        {"1e3", 1000},
        {"1,5", 0},
        {" -2.5 ", -2.5},
        {"+4", 4},
        {".5", 0.5},
        {"5.", 5},
        {"1.5E-2", 0.015},
        {"0.1", 0.1},
        {"", 0},
        {".", 0},
        {"e5", 0},
        {"1e", 0},
        {"1e+", 0},
        {"1.5.2", 0},
        {"--1", 0},
        {"inf", 0},
        {"nan", 0},
        {"0x1p3", 0},
        {"1 2", 0},
        {"1e308", 1e308},
        {"1e999", inf_d},
        {"-1e999", -inf_d},
        {"1e-999", 0},
        {"0e99999999999", 0},
        {"0.000000000000000000001e330", inf_d}, // magnitude counted from the digits
    };
    for (const vale_case& c : cases) EXPECT_EQ(vale(c.text), c.v) << c.text;
    // -0.0 == 0.0 holds, so the sign of an underflowed negative needs its own check.
    EXPECT_TRUE(std::signbit(vale("-1e-999")));
    EXPECT_EQ(valf("0.1"), 0.1f);
    EXPECT_EQ(valf("1e3"), 1000.0f);
    EXPECT_EQ(valf("x"), 0.0f);
}

TEST(strval, six_decimal_text_survives_a_round_trip) {
    // The scene writer prints reals with 6 decimals; reading that back and writing it again
    // must give the same text, and reading gives the nearest double to the text.
    const double values[] = {
        0.0,        -0.0,          1.0 / 3.0,           -2.0 / 3.0, 987.3477,
        1e-7,       -9968759.1476, 123456789.123456789, 0.0000005,  4503599627370497.0,
        1e15 + 0.3, -1e-300};
    // The text must repeat, not the number: 1e-7 prints as 0.000000 and its value is lost, yet the
    // second writing equals the first.
    for (double x : values) {
        const std::string once = stre(x, 6);
        EXPECT_EQ(stre(vale(once), 6), once) << once;
    }
    for (double x : values) {
        const std::string exact = stre(x, 17);
        EXPECT_EQ(stre(vale(exact), 17), exact);
    }
    EXPECT_EQ(vale("987.347700"), 987.3477);
}

// A character that is no hex digit counts as digit 0, so "1x" gives 1 * 16 + 0 = 16 and "0x10"
// also gives 16. Beyond eight characters the earliest ones fall off the top: "123456789" reads as
// 23456789.
TEST(strval, hexadecimal) {
    struct hex_case {
        const char* text;
        uint32_t v;
    };
    const hex_case cases[] = {
        {"1f", 31}, {"0000001F", 31}, {"xyz", 0},       {"", 0}, {"FFFFFFFF", 0xFFFFFFFFu},
        {"1x", 16}, {"0x10", 16},     {"aBcD", 0xABCD},
    };
    for (const hex_case& c : cases) EXPECT_EQ(valhex(c.text), c.v) << c.text;
    EXPECT_EQ(valhex("123456789"), valhex("23456789"));
    EXPECT_EQ(valhex("FFFFFFFFFFFFFFFF12"), 0xFFFFFF12u);
    EXPECT_EQ(strhex(0), "00000000");
    EXPECT_EQ(strhex(8), "00000008");
    EXPECT_EQ(strhex(4294967295u), "FFFFFFFF");
    EXPECT_EQ(strhex(0xDEADBEEFu), "DEADBEEF");
    for (uint32_t v : {0u, 1u, 0x80000000u, 0x1234ABCDu}) EXPECT_EQ(valhex(strhex(v)), v);
}

// The text splits at the first comma or run of blanks. Without a separator the whole text is the
// second part, so "7" lands in y. In "1 2 3" the remainder "2 3" is not one number and reads as 0.
TEST(strval, pairs) {
    struct pair_case {
        const char* text;
        double x, y;
    };
    const pair_case cases[] = {
        {"1.5, -2", 1.5, -2}, {"1.5   -2", 1.5, -2}, {"7", 0, 7},
        {"1.5\t-2", 1.5, -2}, {"3,4", 3, 4},         {"", 0, 0},
        {"a,b", 0, 0},        {"1 2 3", 1, 0},       {",5", 0, 5},
        {"5,", 5, 0},
    };
    for (const pair_case& c : cases) {
        const vec2 v = valvec2(c.text);
        EXPECT_EQ(v.x, c.x) << c.text;
        EXPECT_EQ(v.y, c.y) << c.text;
    }
}

// With no separator the value goes to z. With one, x is filled and the rest is dropped: the 2 of
// "1,2" reaches no field.
TEST(strval, triples) {
    struct triple_case {
        const char* text;
        double x, y, z;
    };
    const triple_case cases[] = {
        {"255,128,0", 255, 128, 0},
        {"255 128 0", 255, 128, 0},
        {"255,  128,  0", 255, 128, 0},
        {"1\t2\t3", 1, 2, 3},
        {"1,2", 1, 0, 0},
        {"9", 0, 0, 9},
        {"", 0, 0, 0},
    };
    for (const triple_case& c : cases) {
        const vec v = valvec(c.text);
        EXPECT_EQ(v.x, c.x) << c.text;
        EXPECT_EQ(v.y, c.y) << c.text;
        EXPECT_EQ(v.z, c.z) << c.text;
    }
}

// The kind picks the ladder of units and n the decimals after scaling. Kind 3 steps by 1024, so
// 1536 becomes 1536 / 1024 = 1.5 and "1.5Kb"; kind 4 also has prefixes below 1. The sign does not
// affect the band, as -2500 shows.
TEST(strval, readable_magnitudes) {
    struct cv_case {
        double x;
        int32_t kind;
        int32_t n;
        const char* text;
    };
    const cv_case cases[] = {
        {999.9996, 1, 3, "1000.000"}, // band chosen before rounding
        {1000, 1, 3, "1.000k"},
        {-2500, 1, 3, "-2.500k"},
        {1234.5678, 1, 3, "1.235k"},
        {2.5e6, 1, 1, "2.5M"},
        {2 * au, 1, 2, "2.00AU"},
        {9.4608e15 * 3, 1, 1, "3.0le"},
        {9.4608e27, 1, 0, "1000Gle"},
        {3 * parsec, 2, 1, "3.0pc"},
        {2e6 * parsec, 2, 0, "2Mpc"},
        {5e9 * parsec, 2, 0, "5Gpc"},
        {512, 3, 0, "512b"},
        {1536, 3, 1, "1.5Kb"},
        {3.0 * 1099511627776.0, 3, 0, "3Tb"},
        {2.5e-10, 4, 0, "250p"},
        {0.0025, 4, 1, "2.5m"},
        {5e-5, 4, 0, "50u"},
        {42, 4, 0, "42"},
        {4.2e16, 4, 0, "42P"},
        {-3e9, 4, 0, "-3G"},
        {7, 9, 2, "7.00"}, // unknown kind: no scaling, no suffix
    };
    for (const cv_case& c : cases) EXPECT_EQ(strcv(c.x, c.kind, c.n), c.text) << c.x;
}

// Makes the process use a locale whose decimal separator is a comma. Tries installed locales
// first, then compiles de_DE.UTF-8 with localedef into the build tree. Returns "" on success,
// otherwise the reason it could not.
std::string use_comma_locale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE", "fr_FR"}) {
        if (std::setlocale(LC_ALL, name) && std::localeconv()->decimal_point[0] == ',') return "";
    }
    const std::filesystem::path dir = std::filesystem::path(TESSALY_BINARY_DIR) / "test_locales";
    const std::filesystem::path target = dir / "de_DE.UTF-8";
    std::error_code ec;
    if (!std::filesystem::exists(target / "LC_NUMERIC", ec)) {
        std::filesystem::create_directories(dir, ec);
        const std::string cmd =
            "localedef -i de_DE -f UTF-8 '" + target.string() + "' >/dev/null 2>&1";
        // -1 means no child process could be started. A localedef that is absent or fails gives
        // another status and shows up in the setlocale check below.
        if (std::system(cmd.c_str()) == -1) return "cannot run localedef";
    }
    // glibc looks for locales in LOCPATH, so it must be set before the next setlocale call.
    setenv("LOCPATH", dir.c_str(), 1);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") && std::localeconv()->decimal_point[0] == ',') {
        return "";
    }
    std::setlocale(LC_ALL, "C");
    return "no comma-separator locale is installed and localedef could not make one";
}

// The checks are EXPECT and not ASSERT so that a failure still reaches the reset at the end; the
// locale belongs to the whole process and would carry over into later tests.
TEST(strval, point_is_the_separator_under_a_comma_locale) {
    const std::string reason = use_comma_locale();
    if (!reason.empty()) GTEST_SKIP() << reason;
    EXPECT_EQ(stre(1.5, 6), "1.500000");
    EXPECT_EQ(stre(-1234.25, -99), "-1234.25");
    EXPECT_EQ(strcv(1234.5678, 1, 3), "1.235k");
    EXPECT_EQ(vale("1.5"), 1.5);
    EXPECT_EQ(vale("1,5"), 0.0);
    EXPECT_EQ(valf("2.25"), 2.25f);
    const vec2 p = valvec2("1.5,2.5");
    EXPECT_EQ(p.x, 1.5);
    EXPECT_EQ(p.y, 2.5);
    EXPECT_EQ(vali("12"), 12);
    std::setlocale(LC_ALL, "C");
}

} // namespace
