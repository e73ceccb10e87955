// Character searches with the blank-or-tab rule, and trimming.
#include "base/strtool.h"

#include <cstddef>
#include <limits>

namespace {

bool symbol_matches(char have, char want) { return have == want || (want == ' ' && have == '\t'); }

bool is_trimmed(char c) { return static_cast<unsigned char>(c) <= 32; }

} // namespace

int32_t getfsymp(std::string_view text, char c) { return getnsymp(text, c, 1); }

int32_t getnsymp(std::string_view text, char c, int32_t n) {
    if (n < 1) return 0;
    // Positions are 32-bit; a longer text is searched only as far as a position can name.
    const std::size_t limit = static_cast<std::size_t>(std::numeric_limits<int32_t>::max());
    const std::size_t len = text.size() < limit ? text.size() : limit;
    int32_t seen = 0;
    for (std::size_t i = 0; i < len; ++i) {
        if (!symbol_matches(text[i], c)) continue;
        if (++seen == n) return static_cast<int32_t>(i + 1);
    }
    return 0;
}

std::string_view strtrim(std::string_view text) {
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && is_trimmed(text[b])) ++b;
    while (e > b && is_trimmed(text[e - 1])) --e;
    return text.substr(b, e - b);
}
