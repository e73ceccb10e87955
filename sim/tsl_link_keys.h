// Link keys in scene files. A link made with a release key (preset B's "tab" welds) keeps its
// key across a save and a restart through a section of its own after [links], which a reader
// that does not know it skips like any unknown section:
//   [link_keys]
//   3,17="tab"
// one line per keyed link: the two element ids of the link as in its [links] line, "=", and
// the key name in double quotes. A scene without keyed links writes no such section.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The section line.
inline constexpr std::string_view link_keys_section = "[link_keys]";

// One parsed line: the two ids as written (not yet shifted) and the key name.
struct link_key_line {
    int32_t id_a{};
    int32_t id_b{};
    std::string key{};
};

// Parses "A,B=\"KEY\"" (blanks around the ids allowed; the value's first and last characters
// are dropped, as for every quoted value). Returns false with why set when the line has no
// "=" or no comma before it.
bool parse_link_key_line(std::string_view line, link_key_line& out, std::string& why);
// The [link_keys] section for every live, keyed link of the scene whose two ends are live, in
// link order; empty when there is none.
std::string link_keys_text();
// True for the key names the program releases links with (what delete_by_key is sent).
bool link_key_is_sent(std::string_view key);
