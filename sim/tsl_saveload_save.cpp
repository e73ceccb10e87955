// Scene file writer. The text is built in memory in a fixed line order (view block, bodies,
// hinges, springs, links), then written atomically: into a temporary file in the target's
// folder, flushed to disk and renamed over the target, so a failure at any point leaves the
// previous file as it was; temporary files that killed saves left behind are removed once a
// save succeeds.
#include "sim/tsl_saveload.h"

#include "base/strval.h"
#include "sim/engine_items.h"
#include "sim/tsl_link_keys.h"
#include "sim/tsl_scene_keys.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Appends the pieces in order (fewer temporaries than chains of +).
void put(std::string&) {}
template <class... T> void put(std::string& out, std::string_view first, const T&... rest) {
    out.append(first);
    put(out, rest...);
}

std::string real(double x) { return stre(x, 6); }

void put_pair(std::string& out, vec2 v) { put(out, real(v.x), ",", real(v.y)); }

// Id of element (obi, eli), or -1 when it is not live.
int32_t elem_id(int32_t obi, int32_t eli) {
    if (!test_elem(obi, eli)) return -1;
    return ob[static_cast<std::size_t>(obi)].elems[static_cast<std::size_t>(eli)].id;
}

// A record whose ends are not both live would read back as nothing or as the wrong
// elements, so it is not written.
template <class R> bool writable(const R& r) {
    return r.used && test_elem(r.ob_a, r.el_a) && test_elem(r.ob_b, r.el_b);
}

// Appends "NAME" and the separator of the key's part.
void put_name(std::string& out, const scene_key_rec& r) {
    out.append(r.name);
    out += r.part == scene_part::element ? ':' : '=';
}

// Each part's keys are written in the table's order; a key whose value is its absent state
// (an empty name, no damping, an element kind without an outline or a radius) is skipped.
void put_element(std::string& out, const ob_elem_rec& e) {
    out += "element=";
    for (const scene_key_rec& r : scene_keys_of(scene_part::element)) {
        switch (r.key) {
        case scene_key::elem_id:
            put_name(out, r), out += stri(e.id);
            break;
        case scene_key::elem_type:
            put_name(out, r), out += stri(e.type);
            break;
        case scene_key::elem_col_mask:
            put_name(out, r), out += strhex(e.col_mask);
            break;
        case scene_key::elem_col_grp:
            put_name(out, r), out += stri(e.col_grp);
            break;
        case scene_key::elem_rest:
            put_name(out, r), out += real(e.rest);
            break;
        case scene_key::elem_fric:
            put_name(out, r), out += real(e.fric);
            break;
        case scene_key::elem_dens:
            put_name(out, r), out += real(e.dens);
            break;
        case scene_key::elem_off:
            put_name(out, r), put_pair(out, e.off);
            break;
        case scene_key::elem_ang:
            put_name(out, r), out += real(e.ang);
            break;
        case scene_key::elem_color:
            put_name(out, r);
            put(out, stri(e.color[2]), ",", stri(e.color[1]), ",", stri(e.color[0]));
            break;
        case scene_key::elem_del_key:
            if (e.del_key.empty()) continue;
            put_name(out, r), put(out, "\"", e.del_key, "\"");
            break;
        case scene_key::elem_surf:
            if (e.type != elem_quad && e.type != elem_outline) continue;
            put_name(out, r);
            for (std::size_t i = 0; i < e.surf.size(); ++i) {
                if (i > 0) out += '|';
                put(out, real(double(e.surf[i].x)), ",", real(double(e.surf[i].y)));
            }
            break;
        case scene_key::elem_rad:
            if (e.type != elem_circle) continue;
            put_name(out, r), out += real(e.rad);
            break;
        default: // engine items, only for engines
            put_engine_item(out, r, e);
            continue;
        }
        out += ';';
    }
    out += '\n';
}

void put_body(std::string& out, const ob_rec& o) {
    put(out, scene_section(scene_part::body), "\n");
    for (const scene_key_rec& r : scene_keys_of(scene_part::body)) {
        switch (r.key) {
        case scene_key::body_angle:
            put_name(out, r), out += real(o.angle);
            break;
        case scene_key::body_angvel:
            put_name(out, r), out += real(o.angvel);
            break;
        case scene_key::body_pos:
            put_name(out, r), put_pair(out, o.pos);
            break;
        case scene_key::body_vel:
            put_name(out, r), put_pair(out, o.vel);
            break;
        case scene_key::body_flags:
            put_name(out, r), out += strhex(o.flags);
            break;
        case scene_key::body_timer:
            put_name(out, r), out += real(o.timer);
            break;
        default: // one line per element in use
            for (const ob_elem_rec& e : o.elems)
                if (e.used) put_element(out, e);
            continue;
        }
        out += '\n';
    }
    out += '\n';
}

void put_hinge(std::string& out, const hinge_rec& h) {
    put(out, scene_section(scene_part::hinge), "\n");
    for (const scene_key_rec& r : scene_keys_of(scene_part::hinge)) {
        switch (r.key) {
        case scene_key::hinge_id_a:
            put_name(out, r), out += stri(elem_id(h.ob_a, h.el_a));
            break;
        case scene_key::hinge_id_b:
            put_name(out, r), out += stri(elem_id(h.ob_b, h.el_b));
            break;
        case scene_key::hinge_pos:
            put_name(out, r), put_pair(out, h.pos);
            break;
        case scene_key::hinge_motor:
            put_name(out, r), out += h.motor ? '1' : '0';
            break;
        case scene_key::hinge_auto_brake:
            put_name(out, r), out += h.auto_brake ? '1' : '0';
            break;
        case scene_key::hinge_motor_speed:
            put_name(out, r), out += real(h.motor_speed);
            break;
        case scene_key::hinge_motor_torque:
            put_name(out, r), out += real(h.motor_torque);
            break;
        case scene_key::hinge_fwd_key:
            if (h.fwd_key.empty()) continue;
            put_name(out, r), put(out, "\"", h.fwd_key, "\"");
            break;
        case scene_key::hinge_bck_key:
            if (h.bck_key.empty()) continue;
            put_name(out, r), put(out, "\"", h.bck_key, "\"");
            break;
        default:
            continue;
        }
        out += '\n';
    }
    out += '\n';
}

void put_spring(std::string& out, const spring_rec& s) {
    put(out, scene_section(scene_part::spring), "\n");
    for (const scene_key_rec& r : scene_keys_of(scene_part::spring)) {
        switch (r.key) {
        case scene_key::spring_id_a:
            put_name(out, r), out += stri(elem_id(s.ob_a, s.el_a));
            break;
        case scene_key::spring_id_b:
            put_name(out, r), out += stri(elem_id(s.ob_b, s.el_b));
            break;
        case scene_key::spring_pos_a:
            put_name(out, r), put_pair(out, s.pos_a);
            break;
        case scene_key::spring_pos_b:
            put_name(out, r), put_pair(out, s.pos_b);
            break;
        case scene_key::spring_len:
            put_name(out, r), out += real(s.len);
            break;
        case scene_key::spring_k:
            put_name(out, r), out += real(s.k);
            break;
        case scene_key::spring_damp: // only when damped: an undamped spring saves as before
            if (s.damp == 0.0) continue;
            put_name(out, r), out += real(s.damp);
            break;
        default:
            continue;
        }
        out += '\n';
    }
    out += '\n';
}

[[noreturn]] void fail(const std::string& path, int err) {
    throw scene_io_error(path + ": " + std::strerror(err));
}

bool write_all(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Permissions of the file that a save replaces, or the usual ones for a new file.
mode_t target_mode(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return st.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Flushes the folder entry of a rename; failures here cannot undo the save and are ignored.
void sync_folder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int fd = ::open(dir.c_str(), O_RDONLY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// True for "NAME.tmp-" and six letters or digits: a temporary file of a save of NAME.
bool is_temporary_of(std::string_view entry, std::string_view name) {
    constexpr std::string_view tag = ".tmp-";
    if (entry.size() != name.size() + tag.size() + 6 || !entry.starts_with(name)) return false;
    if (entry.substr(name.size(), tag.size()) != tag) return false;
    for (const char ch : entry.substr(name.size() + tag.size()))
        if (!std::isalnum(static_cast<unsigned char>(ch))) return false;
    return true;
}

// Removes what saves of path that were killed midway left beside it. Called after a save
// succeeded; a file that cannot be removed stays, and nothing else is touched.
void remove_stale_temporaries(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return;
    std::vector<std::string> stale{};
    while (const dirent* e = ::readdir(d))
        if (is_temporary_of(e->d_name, name)) stale.emplace_back(e->d_name);
    ::closedir(d);
    for (const std::string& f : stale) ::unlink((slash == std::string::npos ? f : dir + f).c_str());
}

void write_file_atomic(const std::string& path, const std::string& data) {
    std::string tmp = path + ".tmp-XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) fail(path, errno);
    const mode_t mode = target_mode(path);
    bool ok = write_all(fd, data);
    int err = errno;
    if (ok && ::fchmod(fd, mode) != 0) ok = false, err = errno;
    if (ok && ::fsync(fd) != 0) ok = false, err = errno;
    if (::close(fd) != 0 && ok) ok = false, err = errno;
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) ok = false, err = errno;
    if (!ok) {
        ::unlink(tmp.c_str());
        fail(path, err);
    }
    sync_folder(path);
    remove_stale_temporaries(path);
}

void put_view(std::string& out) {
    put(out, scene_section(scene_part::sim), "\n");
    for (const scene_key_rec& r : scene_keys_of(scene_part::sim)) {
        switch (r.key) {
        case scene_key::sim_pan:
            put_name(out, r), put_pair(out, pan);
            break;
        case scene_key::sim_zoom:
            put_name(out, r), out += real(zoom);
            break;
        case scene_key::sim_throttle: // only when not the default
            put_throttle(out, r);
            continue;
        case scene_key::sim_track: {
            int32_t to = -1;
            int32_t te = -1;
            if (!id_to_ne(trk_id, to, te)) continue;
            put_name(out, r), out += stri(trk_id);
            break;
        }
        case scene_key::sim_view: // only when on: a scene without it saves as before
            if (!view_up) continue;
            put_name(out, r), out += '1';
            break;
        default:
            continue;
        }
        out += '\n';
    }
    out += "\n";
}

void put_link(std::string& out, const link_rec& l) {
    put(out, stri(elem_id(l.ob_a, l.el_a)), ",", stri(elem_id(l.ob_b, l.el_b)), "\n");
}

// The records from the marks on, in file order, each handed to emit as its text. The whole
// scene is the view block and everything from scene_marks{}.
template <class Emit> void put_records(const scene_marks& from, std::string& scratch, Emit emit) {
    for (std::size_t i = from.obs; i < ob.size(); ++i)
        if (ob[i].used) put_body(scratch, ob[i]), emit(scratch);
    for (std::size_t i = from.hinges; i < hinges.size(); ++i)
        if (writable(hinges[i])) put_hinge(scratch, hinges[i]), emit(scratch);
    for (std::size_t i = from.springs; i < springs.size(); ++i)
        if (writable(springs[i])) put_spring(scratch, springs[i]), emit(scratch);
    if (from.links >= links.size()) return;
    put(scratch, scene_links_section, "\n");
    emit(scratch);
    for (std::size_t i = from.links; i < links.size(); ++i)
        if (writable(links[i])) put_link(scratch, links[i]), emit(scratch);
    scratch += link_keys_text();
    emit(scratch);
}

// Ids written per record, for the room renumbering may need.
std::size_t ids_in(const ob_rec& o) {
    std::size_t n = 0;
    for (const ob_elem_rec& e : o.elems) n += e.used;
    return n;
}

bool is_number_end(char c) { return c == '\n' || c == ';' || c == ',' || c == '|'; }
bool is_number_start(char c) { return c == '=' || c == ':' || c == ',' || c == '|' || c == '-'; }

// True when the text holds a number written as "nan" or "inf" (stre's text for values that
// are not finite). Names are always written in double quotes, so a key named "inf" is not one.
bool has_non_finite_number(std::string_view text) {
    for (const std::string_view word : {std::string_view{"nan"}, std::string_view{"inf"}}) {
        for (std::size_t at = text.find(word); at != std::string_view::npos;
             at = text.find(word, at + 1)) {
            const std::size_t end = at + word.size();
            if (at > 0 && is_number_start(text[at - 1]) && end < text.size() &&
                is_number_end(text[end]))
                return true;
        }
    }
    return false;
}

} // namespace

std::string scene_to_text() {
    std::string out{};
    out.reserve(1 << 16);
    put_view(out);
    // Appending straight into out: the emit step has nothing left to do.
    put_records(scene_marks{}, out, [](std::string&) {});
    return out;
}

std::size_t scene_text_bound(const scene_marks& from) {
    // Renumbering can lengthen an id to at most 11 characters ("-2147483648").
    constexpr std::size_t id_room = 11;
    std::size_t ids = 0;
    for (std::size_t i = from.obs; i < ob.size(); ++i) ids += ob[i].used ? ids_in(ob[i]) : 0;
    ids += 2 * (hinges.size() - std::min(from.hinges, hinges.size()));
    ids += 2 * (springs.size() - std::min(from.springs, springs.size()));
    ids += 2 * (links.size() - std::min(from.links, links.size()));
    std::string scratch{};
    put_view(scratch);
    std::size_t total = scratch.size() + id_room;
    scratch.clear();
    put_records(from, scratch, [&total](std::string& text) {
        total += text.size();
        text.clear();
    });
    return total + ids * id_room;
}

void save_sim(const std::string& path) {
    recompact_sim();
    const std::string text = scene_to_text();
    // "nan" and "inf" read back as 0: the scene would be lost.
    if (has_non_finite_number(text))
        throw scene_io_error(path + ": the scene holds a value that is not a finite number " +
                             "(the simulation broke down): not saved, the previous file is kept");
    if (text.size() > max_scene_file_bytes)
        throw scene_io_error(path + ": the scene would take " + std::to_string(text.size()) +
                             " bytes, more than a scene file may hold (" +
                             std::to_string(max_scene_file_bytes >> 20) +
                             " MiB): not saved, the previous file is kept");
    write_file_atomic(path, text);
}
