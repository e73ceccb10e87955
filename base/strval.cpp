// Number <-> text conversions. Built on std::to_chars / std::from_chars and hand-written
// scanning, none of which consults the process locale.
#include "base/strval.h"

#include "base/strtool.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <system_error>

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Scan state of a real number already checked to match
// [sign] digits [. digits] [(e|E) [sign] digits], with at least one mantissa digit.
struct real_syntax {
    bool ok{};
    bool negative{};
    int64_t magnitude{}; // decimal exponent of the leading non-zero digit, roughly
    bool all_zero{true}; // mantissa has no non-zero digit
    // The value is digits * 10^scale, digits being all mantissa digits as one integer, when
    // digits_exact (that integer is at most 2^53).
    uint64_t digits{};
    bool digits_exact{true};
    int64_t scale{};
};

constexpr uint64_t max_exact_integer = uint64_t{1} << 53;

int64_t scan_exponent(std::string_view s, std::size_t& i, bool& ok) {
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    const std::size_t start = i;
    int64_t e = 0;
    for (; i < s.size() && is_digit(s[i]); ++i) {
        if (e < 1000000) e = e * 10 + (s[i] - '0'); // saturates far beyond the double range
    }
    ok = i > start;
    return neg ? -e : e;
}

void add_digit(real_syntax& r, char c) {
    if (!r.digits_exact) return;
    r.digits = r.digits * 10 + static_cast<uint64_t>(c - '0');
    if (r.digits > max_exact_integer) r.digits_exact = false;
}

real_syntax scan_real(std::string_view s) {
    real_syntax r{};
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) r.negative = s[i++] == '-';
    std::size_t digits = 0;
    int64_t int_digits_after_lead = 0; // integer digits from the first non-zero one on
    for (; i < s.size() && is_digit(s[i]); ++i, ++digits) {
        if (s[i] != '0') r.all_zero = false;
        if (!r.all_zero) ++int_digits_after_lead;
        add_digit(r, s[i]);
    }
    int64_t lead_zeros = 0; // fraction zeros before the first non-zero digit
    int64_t fraction_digits = 0;
    if (i < s.size() && s[i] == '.') {
        for (++i; i < s.size() && is_digit(s[i]); ++i, ++digits) {
            if (r.all_zero && s[i] == '0')
                ++lead_zeros;
            else
                r.all_zero = false;
            add_digit(r, s[i]);
            ++fraction_digits;
        }
    }
    if (digits == 0) return r;
    int64_t exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool ok = false;
        exponent = scan_exponent(s, i, ok);
        if (!ok) return r;
    }
    if (i != s.size()) return r;
    r.ok = true;
    r.magnitude = exponent + (int_digits_after_lead > 0 ? int_digits_after_lead : -lead_zeros);
    r.scale = exponent - fraction_digits;
    return r;
}

// Exact short cut for the common case: when the mantissa digits form an integer w of at most
// 2^53 and the decimal scale k lies within +-22, w and 10^|k| are both exact doubles, so one
// correctly rounded multiplication or division gives the nearest double to the text, the
// value from_chars gives. Returns false when the short cut does not apply.
bool exact_short_real(const real_syntax& r, double& out) {
    static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (!r.digits_exact || r.scale < -22 || r.scale > 22) return false;
    const double m = static_cast<double>(r.digits);
    const double v = r.scale < 0 ? m / powers[-r.scale] : m * powers[r.scale];
    out = r.negative ? -v : v;
    return true;
}

// Fixed-point digits of a finite x with n <= 18 decimals and |x| < 2^63 in exact integer
// arithmetic: x = m * 2^e, so x * 10^n = m * 10^n * 2^e, rounded to the nearest integer with
// ties to even, exactly as std::to_chars rounds. Writes the text at out and returns its end.
char* short_fixed(double x, int32_t n, char* out) {
    static constexpr uint64_t powers[] = {1ull,
                                          10ull,
                                          100ull,
                                          1000ull,
                                          10000ull,
                                          100000ull,
                                          1000000ull,
                                          10000000ull,
                                          100000000ull,
                                          1000000000ull,
                                          10000000000ull,
                                          100000000000ull,
                                          1000000000000ull,
                                          10000000000000ull,
                                          100000000000000ull,
                                          1000000000000000ull,
                                          10000000000000000ull,
                                          100000000000000000ull,
                                          1000000000000000000ull};
    using u128 = unsigned __int128;
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    const auto biased = static_cast<int32_t>((bits >> 52) & 0x7FF);
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    const uint64_t m = biased == 0 ? fraction : fraction | (uint64_t{1} << 52);
    const int32_t e = (biased == 0 ? 1 : biased) - 1075;
    const uint64_t scale = powers[n];
    const u128 p = static_cast<u128>(m) * scale;
    u128 q = 0;
    if (e >= 0) {
        q = p << e;
    } else if (-e < 128) {
        const int32_t s = -e;
        q = p >> s;
        const u128 rest = p - (q << s);
        const u128 half = static_cast<u128>(1) << (s - 1);
        if (rest > half || (rest == half && (q & 1) != 0)) ++q;
    }
    if (std::signbit(x)) *out++ = '-';
    uint64_t whole = 0;
    uint64_t part = 0;
    if ((q >> 64) == 0) { // the usual case, in plain 64-bit division
        whole = static_cast<uint64_t>(q) / scale;
        part = static_cast<uint64_t>(q) % scale;
    } else {
        whole = static_cast<uint64_t>(q / scale);
        part = static_cast<uint64_t>(q % scale);
    }
    out = std::to_chars(out, out + 20, whole).ptr;
    if (n > 0) {
        *out++ = '.';
        for (int32_t i = n - 1; i >= 0; --i, part /= 10)
            out[i] = static_cast<char>('0' + part % 10);
        out += n;
    }
    return out;
}

// Fixed-point text of a finite x with n decimals (n at most 1000), formatted on the stack so
// that short results need no heap block.
std::string fixed_text(double x, int32_t n) {
    char buf[1400]; // sign, 309 integer digits, point, 1000 decimals
    if (n <= 18 && std::fabs(x) < 9223372036854775808.0) // 2^63
        return std::string(buf, short_fixed(x, n, buf));
    const auto res =
        std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, static_cast<int>(n));
    if (res.ec != std::errc{}) return "0";
    return std::string(buf, res.ptr);
}

int32_t hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

// Text before 1-based position p (empty when p is 0).
std::string_view before(std::string_view s, int32_t p) {
    return p > 0 ? s.substr(0, static_cast<std::size_t>(p) - 1) : std::string_view{};
}

// Text after 1-based position p (the whole text when p is 0).
std::string_view after(std::string_view s, int32_t p) {
    return s.substr(static_cast<std::size_t>(p));
}

// Text strictly between 1-based positions p1 and p2 (empty when p2 <= p1 + 1).
std::string_view between(std::string_view s, int32_t p1, int32_t p2) {
    if (p2 <= p1 + 1) return {};
    return s.substr(static_cast<std::size_t>(p1), static_cast<std::size_t>(p2 - p1 - 1));
}

// One magnitude band of strcv: values with |x| below bound are multiplied or divided by
// factor and get suffix.
struct unit_band {
    double bound{};
    double factor{};
    bool multiply{};
    const char* suffix{};
};

constexpr double inf = std::numeric_limits<double>::infinity();

constexpr unit_band bands_light_years[] = {
    {1000.0, 1.0, false, ""},
    {1000000.0, 1000.0, false, "k"},
    {1e9, 1000000.0, false, "M"},
    {10000.0 * au, au, false, "AU"},
    {9.4608e18, 9.4608e15, false, "le"},
    {9.4608e21, 9.4608e18, false, "kle"},
    {9.4608e24, 9.4608e21, false, "Mle"},
    {inf, 9.4608e24, false, "Gle"},
};

constexpr unit_band bands_parsecs[] = {
    {1000.0, 1.0, false, ""},
    {1000000.0, 1000.0, false, "k"},
    {1e9, 1000000.0, false, "M"},
    {10000.0 * au, au, false, "AU"},
    {1000.0 * parsec, parsec, false, "pc"},
    {1000000.0 * parsec, 1000.0 * parsec, false, "kpc"},
    {1e9 * parsec, 1000000.0 * parsec, false, "Mpc"},
    {inf, 1e9 * parsec, false, "Gpc"},
};

constexpr unit_band bands_bytes[] = {
    {1024.0, 1.0, true, "b"},
    {1048576.0, 1.0 / 1024.0, true, "Kb"},
    {1073741824.0, 1.0 / 1048576.0, true, "Mb"},
    {1099511627776.0, 1.0 / 1073741824.0, true, "Gb"},
    {inf, 1.0 / 1099511627776.0, true, "Tb"},
};

constexpr unit_band bands_si[] = {
    {1e-9, 1e12, true, "p"},      {1e-6, 1e9, true, "n"},  {0.001, 1000000.0, true, "u"},
    {1.0, 1000.0, true, "m"},     {1000.0, 1.0, true, ""}, {1000000.0, 1000.0, false, "k"},
    {1e9, 1000000.0, false, "M"}, {1e12, 1e9, false, "G"}, {1e15, 1e12, false, "T"},
    {inf, 1e15, false, "P"},
};

template <std::size_t N> std::string write_in_band(double x, int32_t n, const unit_band (&t)[N]) {
    const double m = std::fabs(x);
    const unit_band* band = &t[N - 1]; // at or above every bound, or NaN
    for (const unit_band& b : t) {
        if (m < b.bound) {
            band = &b;
            break;
        }
    }
    const double scaled = band->multiply ? x * band->factor : x / band->factor;
    return stre(scaled, n) + band->suffix;
}

} // namespace

std::string strsinsym(std::string_view text, char c) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == c && i > 0 && text[i - 1] == c) continue;
        out.push_back(text[i]);
    }
    return out;
}

std::string stri(int32_t v) {
    char buf[16]{};
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

int32_t vali(std::string_view text) {
    std::string_view s = strtrim(text);
    if (!s.empty() && s[0] == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s[0] == '-') return 0; // "+-5" is not an integer
    }
    if (s.empty()) return 0;
    int32_t v = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v, 10);
    if (res.ec != std::errc{} || res.ptr != s.data() + s.size()) return 0;
    return v;
}

std::string stre(double x, int32_t n) {
    if (std::isnan(x)) return "nan";
    if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
    if (n == -99) n = static_cast<int32_t>(cntfrac(x));
    if (n < 0) n = 0;
    if (n > 1000) n = 1000; // more decimals than any double carries; keeps the buffer bounded
    return fixed_text(x, n);
}

double vale(std::string_view text) {
    std::string_view s = strtrim(text);
    const real_syntax syn = scan_real(s);
    if (!syn.ok) return 0.0;
    double v = 0.0;
    if (exact_short_real(syn, v)) return v;
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        const double mag = (syn.all_zero || syn.magnitude <= 0) ? 0.0 : inf;
        return syn.negative ? -mag : mag;
    }
    if (res.ec != std::errc{} || res.ptr != s.data() + s.size()) return 0.0;
    return v;
}

bool is_real_text(std::string_view text) { return scan_real(strtrim(text)).ok; }

bool is_int_text(std::string_view text) {
    const std::string_view s = strtrim(text);
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t start = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    return i > start && i == s.size();
}

float valf(std::string_view text) { return static_cast<float>(vale(text)); }

uint32_t valhex(std::string_view text) {
    uint32_t v = 0;
    for (char c : text) v = (v << 4) + static_cast<uint32_t>(hex_digit(c));
    return v;
}

std::string strhex(uint32_t v) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out(8, '0');
    for (int i = 7; i >= 0; --i, v >>= 4) out[static_cast<std::size_t>(i)] = digits[v & 15u];
    return out;
}

vec2 valvec2(std::string_view text) {
    const std::string s = strsinsym(text, ' ');
    int32_t p = getfsymp(s, ',');
    if (p == 0) p = getfsymp(s, ' ');
    return vec2{vale(before(s, p)), vale(after(s, p))};
}

vec valvec(std::string_view text) {
    const std::string s = strsinsym(text, ' ');
    int32_t p1 = getnsymp(s, ',', 1);
    int32_t p2 = getnsymp(s, ',', 2);
    if (p1 == 0) p1 = getnsymp(s, ' ', 1);
    if (p2 == 0) p2 = getnsymp(s, ' ', 2);
    return vec{vale(before(s, p1)), vale(between(s, p1, p2)), vale(after(s, p2))};
}

std::string strcv(double x, int32_t kind, int32_t n) {
    switch (kind) {
    case 1:
        return write_in_band(x, n, bands_light_years);
    case 2:
        return write_in_band(x, n, bands_parsecs);
    case 3:
        return write_in_band(x, n, bands_bytes);
    case 4:
        return write_in_band(x, n, bands_si);
    default:
        return stre(x, n);
    }
}
