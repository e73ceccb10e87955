// Part palette, part geometry and snapping.
#include "editor/ed_craft.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns part records into geometry in editor space and answers what a part covers, what it
// touches, where it snaps and what it is welded to. A part's shape is read from its first element;
// ed_part_outline places that element's points, and the box, hit and touch tests for polygons
// build on the result, while circles are handled from centre and radius. The craft is passed in by
// the caller, and the one thing kept here is the palette, built on first use. Deleted records stay
// in their lists, so the searches skip them and indices keep their meaning.
std::vector<mvec2> rect(float hw, float hh) { return {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}}; }

constexpr int32_t circle_points = 24;

// Closest distance from p to segment ab.
double segment_distance(vec2 p, vec2 a, vec2 b) {
    const vec2 ab = subv(b, a);
    const double len2 = ab.x * ab.x + ab.y * ab.y;
    // t is where p projects onto the segment, 0 at a and 1 at b; a zero-length segment uses a
    // itself. Clamping keeps the nearest point on the segment: for a (0,0), b (2,0) and p (3,1), t
    // is 1.5, becomes 1, and the distance is measured to b.
    double t = len2 > 0 ? ((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const vec2 q{a.x + ab.x * t, a.y + ab.y * t};
    return std::hypot(p.x - q.x, p.y - q.y);
}

bool inside(const std::vector<vec2>& poly, vec2 p) {
    bool in = false;
    const std::size_t n = poly.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const vec2 a = poly[i];
        const vec2 b = poly[j];
        // Even-odd rule: each edge crossed by a ray from p towards larger x flips the answer.
        // Comparing with > on both ends counts a shared corner once and skips horizontal edges, so
        // the division never has a zero divisor.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            in = !in;
    }
    return n >= 3 && in;
}

// Distance between two closed outlines' boundaries; 0 when one has a point inside the other.
double outline_distance(const std::vector<vec2>& a, const std::vector<vec2>& b) {
    // An empty outline is treated as infinitely far, so it never counts as touching.
    if (a.empty() || b.empty()) return 1e300;
    // Containment needs its own test, because an outline lying wholly within another can be far
    // from its boundary. One corner of each is enough: if the outlines cross instead, the edge
    // loop finds it.
    if (inside(a, b[0]) || inside(b, a[0])) return 0.0;
    double best = 1e300;
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < b.size(); ++j) {
            const vec2 a0 = a[i], a1 = a[(i + 1) % a.size()];
            const vec2 b0 = b[j], b1 = b[(j + 1) % b.size()];
            // Two edges that do not cross are closest at an end of one of them, so four
            // end-to-edge distances cover the pair.
            best = std::min({best, segment_distance(a0, b0, b1), segment_distance(a1, b0, b1),
                             segment_distance(b0, a0, a1), segment_distance(b1, a0, a1)});
            // Crossing edges.
            const double d1 = (b1.x - b0.x) * (a0.y - b0.y) - (b1.y - b0.y) * (a0.x - b0.x);
            const double d2 = (b1.x - b0.x) * (a1.y - b0.y) - (b1.y - b0.y) * (a1.x - b0.x);
            const double d3 = (a1.x - a0.x) * (b0.y - a0.y) - (a1.y - a0.y) * (b0.x - a0.x);
            const double d4 = (a1.x - a0.x) * (b1.y - a0.y) - (a1.y - a0.y) * (b1.x - a0.x);
            // d1 and d2 give the side of edge b on which each end of edge a lies, d3 and d4 the
            // reverse; the edges cross when both pairs differ. Edges on one line give zeros, count
            // as not crossing, and are settled by the end distances above.
            if (((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0))) return 0.0;
        }
    return best;
}

// Callers must check for null. The pointer leads into the part's own elems, so it must not be kept
// across a change to that vector.
const ob_elem_rec* element_of(const ob_rec& part) {
    if (part.elems.empty() || !part.elems[0].used) return nullptr;
    return &part.elems[0];
}

// Distance from point p to the part's boundary, negative inside (circles exactly).
double circle_to_outline(vec2 c, double r, const std::vector<vec2>& poly) {
    // A centre within the outline gives 0 however deep it lies.
    if (inside(poly, c)) return 0.0;
    double best = 1e300;
    for (std::size_t i = 0; i < poly.size(); ++i)
        best = std::min(best, segment_distance(c, poly[i], poly[(i + 1) % poly.size()]));
    // The result is below zero when the rim reaches past an edge, which still passes the callers'
    // "at most ed_touch_gap" test.
    return best - r;
}

vec2 elem_centre(const ob_rec& part, const ob_elem_rec& e) {
    return addv(part.pos, vrotf(e.off, part.angle));
}

} // namespace

const std::vector<ed_part_kind>& ed_palette() {
    // Built once, so references to entries stay valid. An entry's position is the kind number that
    // ed_make_part takes, so reordering changes what existing numbers mean.
    static const std::vector<ed_part_kind> kinds = {
        {"Block 1x1", elem_quad, rect(0.5f, 0.5f), 0, tcrgba(200, 200, 210, 255), 1.0, 0.8, 0.1,
         ""},
        {"Block 2x1", elem_quad, rect(1.0f, 0.5f), 0, tcrgba(170, 190, 220, 255), 1.0, 0.8, 0.1,
         ""},
        {"Block 2x2", elem_quad, rect(1.0f, 1.0f), 0, tcrgba(150, 170, 200, 255), 1.0, 0.8, 0.1,
         ""},
        {"Plate 2x0.5", elem_quad, rect(1.0f, 0.25f), 0, tcrgba(190, 190, 150, 255), 1.0, 0.8, 0.1,
         ""},
        {"Triangle",
         elem_outline,
         {{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}},
         0,
         tcrgba(220, 180, 90, 255),
         1.0,
         0.8,
         0.1,
         ""},
        {"Nose cone",
         elem_outline,
         {{-0.75f, -0.75f}, {0.75f, -0.75f}, {0.55f, 0.05f}, {0.0f, 0.75f}, {-0.55f, 0.05f}},
         0,
         tcrgba(220, 60, 50, 255),
         0.8,
         0.8,
         0.1,
         ""},
        {"Wheel", elem_circle, {}, 0.5, tcrgba(90, 200, 90, 255), 1.0, 0.9, 0.1, ""},
        {"Big wheel", elem_circle, {}, 1.0, tcrgba(60, 170, 60, 255), 1.0, 0.9, 0.1, ""},
        {"Strut", elem_quad, rect(1.0f, 0.125f), 0, tcrgba(160, 160, 160, 255), 0.3, 0.8, 0.1, ""},
        {"Decoupler", elem_quad, rect(0.75f, 0.125f), 0, tcrgba(230, 140, 40, 255), 0.5, 0.8, 0.1,
         "1"},
        // Engines carry their own fuel: the tank engine is a fuel tank with a nozzle, the small
        // engine a short burn for steering or a last stage.
        {"Engine",
         elem_quad,
         {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.3f, 0.5f}, {-0.3f, 0.5f}},
         0,
         tcrgba(255, 120, 60, 255),
         1.0,
         0.8,
         0.1,
         "",
         300.0,
         "e",
         10.0,
         0.2},
        {"Tank engine", elem_quad, rect(0.5f, 1.0f), 0, tcrgba(240, 200, 120, 255), 0.3, 0.8, 0.1,
         "", 900.0, "e", 30.0, 0.5},
    };
    return kinds;
}

ob_rec ed_make_part(int32_t kind, vec2 pos) {
    const std::vector<ed_part_kind>& pal = ed_palette();
    // An out-of-range kind is pulled to the nearest entry: -1 gives the first and 99 the last.
    const ed_part_kind& k = pal[std::size_t(std::clamp<int32_t>(kind, 0, int32_t(pal.size()) - 1))];
    ob_rec o{};
    o.used = true;
    o.pos = pos;
    ob_elem_rec e{};
    e.used = true;
    e.type = k.type;
    e.surf = k.surf;
    e.rad = k.rad;
    e.color = k.color;
    e.dens = k.dens;
    e.fric = k.fric;
    e.rest = k.rest;
    e.col_mask = 1;
    e.del_key = k.del_key;
    e.thrust = k.thrust;
    e.thr_key = k.thr_key;
    e.fuel = k.fuel;
    e.fuel_mass = k.fuel_mass;
    o.elems.push_back(e);
    return o;
}

bool ed_part_live(const ed_craft_rec& c, int32_t i) {
    // The range test comes before the indexing, so -1 or a stale index is simply not live.
    return i >= 0 && std::size_t(i) < c.parts.size() && c.parts[std::size_t(i)].used &&
           element_of(c.parts[std::size_t(i)]) != nullptr;
}

void ed_part_outline(const ob_rec& part, std::vector<vec2>& out) {
    out.clear();
    const ob_elem_rec* e = element_of(part);
    if (!e) return;
    if (e->type == elem_circle) {
        const vec2 c = elem_centre(part, *e);
        for (int32_t i = 0; i < circle_points; ++i) {
            // Points are 15 degrees apart, so i = 6 is the top of the rim. The straight edges
            // between them cut slightly inside the true circle, which is why touching and hit
            // tests use the radius instead.
            const double a = 2 * M_PI * i / circle_points;
            out.push_back(vec2{c.x + e->rad * std::cos(a), c.y + e->rad * std::sin(a)});
        }
        return;
    }
    if (e->type != elem_quad && e->type != elem_outline) return;
    // The order matters: the element turns about its own centre, is shifted by its offset, turns
    // with the part and only then moves to the part's position.
    for (const mvec2 m : e->surf)
        out.push_back(addv(part.pos, vrotf(addv(e->off, vrotf(m2v(m), e->ang)), part.angle)));
}

ed_box ed_part_box(const ob_rec& part) {
    const ob_elem_rec* e = element_of(part);
    if (e && e->type == elem_circle) {
        const vec2 c = elem_centre(part, *e);
        return {{c.x - e->rad, c.y - e->rad}, {c.x + e->rad, c.y + e->rad}};
    }
    std::vector<vec2> pts;
    ed_part_outline(part, pts);
    // A part without an outline yields a box of zero size at its position.
    if (pts.empty()) return {part.pos, part.pos};
    // Starting from a real point keeps the origin from being drawn into the box.
    ed_box b{pts[0], pts[0]};
    for (const vec2 p : pts) {
        b.lo = {std::min(b.lo.x, p.x), std::min(b.lo.y, p.y)};
        b.hi = {std::max(b.hi.x, p.x), std::max(b.hi.y, p.y)};
    }
    return b;
}

bool ed_parts_touch(const ob_rec& a, const ob_rec& b) {
    const ob_elem_rec* ea = element_of(a);
    const ob_elem_rec* eb = element_of(b);
    if (!ea || !eb) return false;
    const bool ca = ea->type == elem_circle;
    const bool cb = eb->type == elem_circle;
    if (ca && cb) {
        const vec2 pa = elem_centre(a, *ea), pb = elem_centre(b, *eb);
        // Two wheels of radius 0.5 with centres 1.005 apart leave a gap of 0.005, within 0.01, so
        // they touch.
        return std::hypot(pa.x - pb.x, pa.y - pb.y) - ea->rad - eb->rad <= ed_touch_gap;
    }
    std::vector<vec2> oa, ob_;
    ed_part_outline(a, oa);
    ed_part_outline(b, ob_);
    if (ca) return circle_to_outline(elem_centre(a, *ea), ea->rad, ob_) <= ed_touch_gap;
    if (cb) return circle_to_outline(elem_centre(b, *eb), eb->rad, oa) <= ed_touch_gap;
    return outline_distance(oa, ob_) <= ed_touch_gap;
}

bool ed_part_contains(const ob_rec& part, vec2 p) {
    const ob_elem_rec* e = element_of(part);
    if (!e) return false;
    if (e->type == elem_circle) {
        const vec2 c = elem_centre(part, *e);
        return std::hypot(p.x - c.x, p.y - c.y) <= e->rad;
    }
    std::vector<vec2> pts;
    ed_part_outline(part, pts);
    return inside(pts, p);
}

int32_t ed_part_at(const ed_craft_rec& c, vec2 p) {
    // The search runs backwards because later parts are drawn over earlier ones.
    for (int32_t i = int32_t(c.parts.size()) - 1; i >= 0; --i)
        if (ed_part_live(c, i) && ed_part_contains(c.parts[std::size_t(i)], p)) return i;
    return -1;
}

vec2 ed_snap(const ed_craft_rec& c, const ob_rec& part, vec2 want, int32_t skip, bool grid) {
    // The box relative to the part's centre, so that every snapped coordinate is a grid line
    // or another part's edge minus that offset, whatever the pointer said.
    ob_rec at_zero = part;
    at_zero.pos = vec2{0, 0};
    const ed_box rel = ed_part_box(at_zero);
    vec2 pos = want;
    if (grid) {
        // The box corner is rounded, not the centre. A strut has rel.lo.y = -0.125, so a wanted y
        // of 0.3 puts the corner at 0.175, which rounds to 0.25 and gives a centre of 0.375.
        pos.x = std::round((want.x + rel.lo.x) / ed_grid) * ed_grid - rel.lo.x;
        pos.y = std::round((want.y + rel.lo.y) / ed_grid) * ed_grid - rel.lo.y;
    }
    // This box stays at the grid position while best changes, so the result is one snap from there
    // and not a chain of snaps from part to part.
    const ed_box b{addv(pos, rel.lo), addv(pos, rel.hi)};
    vec2 best{pos.x, pos.y};
    double reach_x = ed_edge_snap, reach_y = ed_edge_snap;
    const auto consider = [](double target, double offset, double from, double& reach,
                             double& out) {
        const double to = target - offset;
        // The reach shrinks with each hit, so the nearest edge wins and a tie keeps the earlier
        // one. With a target of 2.1 and an offset of 0.5, a centre at 1.5 moves 0.1 to 1.6.
        if (std::fabs(to - from) < reach) reach = std::fabs(to - from), out = to;
    };
    for (int32_t i = 0; i < int32_t(c.parts.size()); ++i) {
        // Without skip, a part being moved would snap to its own old place.
        if (i == skip || !ed_part_live(c, i)) continue;
        const ed_box o = ed_part_box(c.parts[std::size_t(i)]);
        const bool near_y = b.lo.y <= o.hi.y + ed_edge_snap && b.hi.y >= o.lo.y - ed_edge_snap;
        const bool near_x = b.lo.x <= o.hi.x + ed_edge_snap && b.hi.x >= o.lo.x - ed_edge_snap;
        // Vertical edges attract only when the two boxes are close in height, so distant parts
        // have no pull. Pairing both edges of each box allows lining up as well as butting
        // together.
        if (near_y)
            for (const double target : {o.lo.x, o.hi.x})
                for (const double offset : {rel.lo.x, rel.hi.x})
                    consider(target, offset, pos.x, reach_x, best.x);
        if (near_x)
            for (const double target : {o.lo.y, o.hi.y})
                for (const double offset : {rel.lo.y, rel.hi.y})
                    consider(target, offset, pos.y, reach_y, best.y);
    }
    // The lift comes last, since an edge snap may have lowered the part; it puts the bottom
    // exactly on y = 0.
    if (best.y + rel.lo.y < 0) best.y = -rel.lo.y;
    return best;
}

namespace {
template <class R> int32_t find_between(const std::vector<R>& recs, int32_t a, int32_t b) {
    for (int32_t i = 0; i < int32_t(recs.size()); ++i) {
        const R& r = recs[std::size_t(i)];
        if (!r.used) continue;
        // Joints have no direction here; with duplicates, the lowest index is returned.
        if ((r.ob_a == a && r.ob_b == b) || (r.ob_a == b && r.ob_b == a)) return i;
    }
    return -1;
}
} // namespace

int32_t ed_find_link(const ed_craft_rec& c, int32_t a, int32_t b) {
    return find_between(c.links, a, b);
}
int32_t ed_find_hinge(const ed_craft_rec& c, int32_t a, int32_t b) {
    return find_between(c.hinges, a, b);
}
int32_t ed_find_spring(const ed_craft_rec& c, int32_t a, int32_t b) {
    return find_between(c.springs, a, b);
}

bool ed_welded(const ed_craft_rec& c, int32_t a, int32_t b) {
    // A part counts as welded to itself, and this answer comes before any range check.
    if (a == b) return true;
    std::vector<char> seen(c.parts.size(), 0);
    std::vector<int32_t> todo{a};
    if (a < 0 || std::size_t(a) >= seen.size()) return false;
    seen[std::size_t(a)] = 1;
    while (!todo.empty()) {
        const int32_t p = todo.back();
        todo.pop_back();
        for (const link_rec& l : c.links) {
            // A dead part breaks the chain. The check also guarantees that q is a valid index into
            // seen.
            if (!l.used || !ed_part_live(c, l.ob_a) || !ed_part_live(c, l.ob_b)) continue;
            const int32_t q = l.ob_a == p ? l.ob_b : l.ob_b == p ? l.ob_a : -1;
            if (q < 0 || seen[std::size_t(q)]) continue;
            if (q == b) return true;
            // Marking on entry puts each part on the list at most once, so rings of welds end.
            // With links 0-1 and 1-2, asking for 0 and 2 visits 0, queues 1, and finds 2 from
            // there.
            seen[std::size_t(q)] = 1;
            todo.push_back(q);
        }
    }
    return false;
}

int32_t ed_live_parts(const ed_craft_rec& c) {
    int32_t n = 0;
    for (int32_t i = 0; i < int32_t(c.parts.size()); ++i) n += ed_part_live(c, i);
    return n;
}
