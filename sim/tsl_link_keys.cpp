// Link keys in scene files: parsing one [link_keys] line and writing the section.
#include "sim/tsl_link_keys.h"

#include "base/strval.h"
#include "sim/tsl_rec.h"

namespace {

// Id of element (obi, eli); only called for live elements.
int32_t live_id(int32_t obi, int32_t eli) {
    return ob[static_cast<std::size_t>(obi)].elems[static_cast<std::size_t>(eli)].id;
}

std::string unquote(std::string_view v) {
    // Without this test an empty value would make substr(1) throw std::out_of_range.
    if (v.size() < 2) return std::string{};
    return std::string{v.substr(1, v.size() - 2)};
}

} // namespace

bool parse_link_key_line(std::string_view line, link_key_line& out, std::string& why) {
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
        why = "link key line without \"=\": ignored";
        return false;
    }
    // The comma is looked for only before the first "=", so the key itself may hold commas and
    // equals signs: 3,17="a,b=c" gives ids 3 and 17 and the key a,b=c.
    const std::string_view ids = line.substr(0, eq);
    const std::size_t comma = ids.find(',');
    if (comma == std::string_view::npos) {
        why = "link key line without a comma between the two ids: ignored";
        return false;
    }
    out.id_a = vali(ids.substr(0, comma));
    out.id_b = vali(ids.substr(comma + 1));
    out.key = unquote(line.substr(eq + 1));
    return true;
}

std::string link_keys_text() {
    std::string out{};
    for (const link_rec& l : links) {
        if (!l.used || l.key.empty()) continue;
        // This must come before live_id, which indexes ob and elems without any range check.
        if (!test_elem(l.ob_a, l.el_a) || !test_elem(l.ob_b, l.el_b)) continue;
        // The section line is written along with the first link that passes both tests, so a scene
        // whose keyed links all have dead ends still yields an empty string.
        if (out.empty()) out.append(link_keys_section).append("\n");
        out += stri(live_id(l.ob_a, l.el_a)) + "," + stri(live_id(l.ob_b, l.el_b)) + "=\"" + l.key +
               "\"\n";
    }
    return out;
}

bool link_key_is_sent(std::string_view key) {
    static constexpr std::string_view sent[] = {"tab", "1", "2", "q", "x"};
    // The match is exact and case-sensitive.
    for (std::string_view k : sent)
        if (k == key) return true;
    return false;
}
