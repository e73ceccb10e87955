// Scene-to-physics builder: the world, the three planets, one dynamic body per object with
// fixtures from its elements, one revolute joint per hinge, and the body references of
// springs. The world is never regrouped in place; relinking frees and rebuilds it through
// these same operations.
//
// Rules kept here beyond a plain translation of the records:
// - Convex pieces (and quadrilaterals) of zero area never reach the engine (no defined mass);
//   outlines longer than max_outline_vertices are not triangulated at all.
// - A hinge gets its joint only when both of its objects have a body and they differ; until
//   then it keeps its record (it is built at the next relink). A spring gets body references
//   only under the same condition, otherwise both stay null and it applies no force.
// - The world's joint_destroyed hook clears the joint reference of the hinge that held a joint
//   going away with its body, so no hinge keeps a dangling joint.
#include "sim/tsl_saveload.h"

#include "geometry/polytool.h"
#include "physics/phys2d.h"
#include "sim/engine.h"
#include "sim/tsl.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <utility>

namespace {

constexpr double planet_pi = 3.141592653589793;

// One of the three fixed planets: radius, centre, colour, material, spin and the gravity
// constant G that enters mu.
struct planet_def {
    double radius;
    vec2 pos;
    uint8_t r, g, b;
    double rest, fric, dens, angvel, grav;
};

constexpr planet_def planet_defs[3] = {
    {987.3477, {0.0, 0.0}, 255, 255, 255, 0.0, 1.83, 3.1, 0.0, 1.05},
    {610.0158, {-30287.1648, 8.255}, 0, 255, 0, 0.1, 1.0, 3.0, -0.010937898, 0.5},
    {305.0079, {30271.8052, 6.852}, 0, 0, 255, 0.1, 1.0, 12.0, -0.010937898, 0.5},
};

// The body of object obi, or null when the index is invalid or the object is not in use.
pbody_rec body_of(int32_t obi) {
    if (obi < 0 || static_cast<std::size_t>(obi) >= ob.size()) return nullptr;
    const ob_rec& o = ob[static_cast<std::size_t>(obi)];
    return o.used ? o.body : nullptr;
}

// Clears the joint reference of the hinge that held the joint (its index is the joint's
// user_data); the engine calls it for every joint that goes with a destroyed body.
void on_joint_destroyed(pjoint_rec joint) {
    const std::size_t i =
        static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(joint->user_data));
    if (i < hinges.size() && hinges[i].joint == joint) {
        hinges[i].joint = nullptr;
        hinges[i].body_a = nullptr;
        hinges[i].body_b = nullptr;
        return;
    }
    for (hinge_rec& h : hinges) {
        if (h.joint == joint) {
            h.joint = nullptr;
            h.body_a = nullptr;
            h.body_b = nullptr;
        }
    }
}

// Creates one fixture and sets its filter; reset_mass false leaves the body's mass as it is
// (see build_fixtures).
void create_fixture(pfixture_rec& out, pbody_rec body, fixture_def_rec& fd, uint32_t col_mask,
                    int32_t col_grp, bool reset_mass) {
    out = body_create_fixture(body, fd, true, reset_mass);
    if (out == nullptr) {
        shape_destroy(fd.shape); // refused (locked world): the shape is still ours
        return;
    }
    fd.shape = nullptr;
    const auto bits = static_cast<uint16_t>(col_mask & 0xFFFFu);
    out->filter.category_bits = bits;
    out->filter.mask_bits = bits;
    out->filter.group_index =
        static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(col_grp) & 0xFFFFu));
}

// Sine and cosine of an element's angle, computed once for all of its vertices. place()
// gives exactly vrotf(v, angle) + off.
struct elem_frame {
    bool turned{};
    double s{};
    double c{};
    vec2 off{};
};

elem_frame frame_of(const ob_elem_rec& e) {
    elem_frame f{};
    f.turned = e.ang != 0.0;
    f.off = e.off;
    if (f.turned) {
        const long double t = e.ang;
        f.s = static_cast<double>(std::sin(t));
        f.c = static_cast<double>(std::cos(t));
    }
    return f;
}

vec2 place(const elem_frame& f, vec2 a) {
    if (!f.turned) return addv(a, f.off);
    return addv(vec2{a.x * f.c - a.y * f.s, a.y * f.c + a.x * f.s}, f.off);
}

// points_area of n points.
double area_of(const vec2* points, std::size_t n) {
    if (n < 3) return 0.0;
    double twice = 0.0;
    for (std::size_t i = 0; i < n; ++i) twice += vmulv(points[i], points[(i + 1) % n]);
    return twice * 0.5;
}

// Points of a piece or quadrilateral placed in the body frame, on the stack.
struct placed_points {
    std::array<vec2, max_piece_vertices> at{};
    std::size_t count{};
};

void place_into(const elem_frame& f, const aomvec2& outline, placed_points& out) {
    out.count = outline.size();
    for (std::size_t i = 0; i < outline.size(); ++i) out.at[i] = place(f, m2v(outline[i]));
}

void frame_points(const elem_frame& f, const aomvec2& outline, std::vector<vec2>& points) {
    points.clear();
    for (const mvec2& v : outline) points.push_back(place(f, m2v(v)));
}

bool same_bits(const aomvec2& a, const aomvec2& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::bit_cast<uint32_t>(a[i].x) != std::bit_cast<uint32_t>(b[i].x)) return false;
        if (std::bit_cast<uint32_t>(a[i].y) != std::bit_cast<uint32_t>(b[i].y)) return false;
    }
    return true;
}

// The decomposition of an outline element, from the element's cache when its outline has
// not changed since the last cut.
const apolygon_rec& cut_outline(ob_elem_rec& e, int32_t& n) {
    if (!e.cut_valid || !same_bits(e.cut_from, e.surf)) {
        e.cut_pieces.clear();
        e.cut_count = decomposeconvex(e.surf, e.cut_pieces, max_piece_vertices);
        e.cut_from = e.surf;
        e.cut_valid = true;
    }
    n = e.cut_count;
    return e.cut_pieces;
}

// The shapes an element turns into, in body coordinates: polygons (a quadrilateral's one,
// an outline's convex pieces) or one circle; none when the element makes no fixture. The
// plan owns them until their fixtures take them.
struct elem_plan {
    std::vector<pshape_rec> shapes{};
    elem_plan() = default;
    elem_plan(const elem_plan&) = delete;
    elem_plan& operator=(const elem_plan&) = delete;
    elem_plan(elem_plan&& o) noexcept : shapes(std::move(o.shapes)) { o.shapes.clear(); }
    elem_plan& operator=(elem_plan&& o) noexcept {
        std::swap(shapes, o.shapes);
        return *this;
    }
    ~elem_plan() {
        for (pshape_rec& s : shapes) shape_destroy(s);
    }
};

void add_polygon(elem_plan& p, const placed_points& pts) {
    polygon_shape_rec* s = polyshape_create();
    p.shapes.push_back(s);
    polyshape_setvertices(s, pts.at.data(), static_cast<int32_t>(pts.count));
}

// Shapes of the element, after the rules of outline_pieces for outlines: convex pieces of 3
// to max_piece_vertices points and an area above min_piece_area, in order.
elem_plan plan_element(ob_elem_rec& e) {
    elem_plan p{};
    if (e.type == elem_circle) {
        circle_shape_rec* s = circle_create();
        p.shapes.push_back(s);
        s->radius = e.rad;
        s->position = e.off;
    } else if (e.type == elem_quad && e.surf.size() == 4) {
        placed_points pts{};
        place_into(frame_of(e), e.surf, pts);
        if (std::fabs(area_of(pts.at.data(), pts.count)) > min_piece_area) add_polygon(p, pts);
    } else if (e.type == elem_outline &&
               e.surf.size() <= static_cast<std::size_t>(max_outline_vertices)) {
        int32_t n = 0;
        const apolygon_rec& pieces = cut_outline(e, n);
        if (n <= 0) return p;
        const std::size_t count = std::min(pieces.size(), static_cast<std::size_t>(n));
        const elem_frame f = frame_of(e);
        placed_points pts{};
        for (std::size_t k = 0; k < count; ++k) {
            if (pieces[k].size() < 3 ||
                pieces[k].size() > static_cast<std::size_t>(max_piece_vertices))
                continue;
            place_into(f, pieces[k], pts);
            if (std::fabs(area_of(pts.at.data(), pts.count)) > min_piece_area) add_polygon(p, pts);
        }
    }
    return p;
}

// Creates the element's fixtures from its plan; reset_mass as for create_fixture.
void build_element(ob_elem_rec& e, elem_plan& plan, pbody_rec body, fixture_def_rec& fd,
                   bool reset_mass) {
    fd.friction = e.fric;
    fd.restitution = e.rest;
    fd.density = e.dens;
    fd.color = e.color;
    e.fixtures.assign(plan.shapes.size(), nullptr);
    for (std::size_t k = 0; k < plan.shapes.size(); ++k) {
        fd.shape = plan.shapes[k];
        plan.shapes[k] = nullptr; // create_fixture releases it either way
        create_fixture(e.fixtures[k], body, fd, e.col_mask, e.col_grp, reset_mass);
    }
    plan.shapes.clear();
}

// The plans of an object's elements (empty for elements out of use) and the index of the
// last element of positive density that makes fixtures (elems.size() when none).
struct object_plan {
    std::vector<elem_plan> elems{};
    std::size_t last_positive{};
};

object_plan plan_object(ob_rec& o) {
    object_plan p{};
    p.elems.resize(o.elems.size());
    p.last_positive = o.elems.size();
    for (std::size_t k = 0; k < o.elems.size(); ++k) {
        if (!o.elems[k].used) continue;
        p.elems[k] = plan_element(o.elems[k]);
        if (o.elems[k].dens > 0 && !p.elems[k].shapes.empty()) p.last_positive = k;
    }
    return p;
}

// Builds the fixtures of an object's live elements. The engine would recompute the body's
// mass after every fixture of positive density; only the last of those recomputations
// decides the result (nothing reads the mass in between and the body does not turn yet), so
// the builder recomputes once, right after the last fixture of the last element of positive
// density that makes fixtures: the same result, in time linear in the number of fixtures.
void build_fixtures(ob_rec& o, object_plan& plan) {
    fixture_def_rec fd = blank_fixture_def();
    for (std::size_t k = 0; k < o.elems.size(); ++k) {
        if (!o.elems[k].used || plan.elems[k].shapes.empty()) continue;
        build_element(o.elems[k], plan.elems[k], o.body, fd, false);
        if (k == plan.last_positive) body_reset_mass_data(o.body);
    }
}

bool finite(vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Whether a body made at xf directly ends up exactly as one made at the origin and then
// moved to xf. Moving re-inserts each proxy with a fresh fat box around its new box, unless
// the fat box made at the origin already holds the new box (then it keeps that one); the
// direct way always makes the fresh fat box. Proxy ids, boxes, mass data and the centre agree
// otherwise, as long as the place is finite and the centre comes from a mass recomputation.
bool same_as_moved(const object_plan& plan, vec2 pos, double angle) {
    if (!finite(pos) || !std::isfinite(angle) || plan.last_positive >= plan.elems.size())
        return false;
    transform_rec origin{};
    setangle(origin.q, 0.0);
    transform_rec xf{};
    xf.p = pos;
    setangle(xf.q, angle);
    for (const elem_plan& e : plan.elems) {
        for (pshape_rec s : e.shapes) {
            const int32_t children = s->getchildcount(s);
            for (int32_t i = 0; i < children; ++i) {
                Tb2AABB at_origin{};
                Tb2AABB moved{};
                s->computeaabb(s, at_origin, origin, i);
                s->computeaabb(s, moved, xf, i);
                Tb2AABB fat{};
                fat.lower = vec2{at_origin.lower.x - b2_aabb_extension,
                                 at_origin.lower.y - b2_aabb_extension};
                fat.upper = vec2{at_origin.upper.x + b2_aabb_extension,
                                 at_origin.upper.y + b2_aabb_extension};
                if (contains(fat, moved)) return false;
            }
        }
    }
    return true;
}

// True when (obi, eli) is live and its object has a body: the end can carry a joint.
bool end_has_body(int32_t obi, int32_t eli) { return test_elem(obi, eli) && body_of(obi); }

void build_hinge(hinge_rec& h) {
    h.body_a = nullptr;
    h.body_b = nullptr;
    if (!end_has_body(h.ob_a, h.el_a) || !end_has_body(h.ob_b, h.el_b)) return;
    pbody_rec ba = body_of(h.ob_a);
    pbody_rec bb = body_of(h.ob_b);
    if (ba == bb) return; // two elements of one object: nothing to join
    const ob_elem_rec& ea =
        ob[static_cast<std::size_t>(h.ob_a)].elems[static_cast<std::size_t>(h.el_a)];
    const vec2 anchor = body_getworldpoint(ba, addv(h.pos, ea.off));
    revolute_joint_def_rec jd{};
    revolute_joint_def_create(jd);
    revolute_joint_def_initialize(jd, ba, bb, anchor);
    jd.enable_motor = h.motor;
    jd.motor_speed = h.motor_speed;
    jd.max_motor_torque = h.motor_torque;
    jd.user_data = reinterpret_cast<void*>(static_cast<std::uintptr_t>(&h - hinges.data()));
    h.joint = b2_createjoint(phys, jd);
    if (h.joint) {
        h.body_a = ba;
        h.body_b = bb;
    }
}

void attach_spring(spring_rec& s) {
    s.body_a = nullptr;
    s.body_b = nullptr;
    if (!end_has_body(s.ob_a, s.el_a) || !end_has_body(s.ob_b, s.el_b)) return;
    pbody_rec ba = body_of(s.ob_a);
    pbody_rec bb = body_of(s.ob_b);
    if (ba == bb) return; // two ends in one object: no force
    s.body_a = ba;
    s.body_b = bb;
}

} // namespace

void elem_points(const ob_elem_rec& elem, const aomvec2& outline, std::vector<vec2>& points) {
    frame_points(frame_of(elem), outline, points);
}

double points_area(const std::vector<vec2>& points) {
    return area_of(points.data(), points.size());
}

int32_t outline_pieces(const ob_elem_rec& elem, apolygon_rec& pieces, int32_t& dropped) {
    dropped = 0;
    pieces.clear();
    if (elem.surf.size() > static_cast<std::size_t>(max_outline_vertices)) return -1;
    const int32_t n = decomposeconvex(elem.surf, pieces, max_piece_vertices);
    if (n <= 0) {
        pieces.clear();
        return n;
    }
    if (pieces.size() > static_cast<std::size_t>(n)) pieces.resize(static_cast<std::size_t>(n));
    // Zero-area pieces (three collinear points) are dropped here, before the engine sees
    // them: the engine's hull of such a piece has two vertices and no defined mass.
    const elem_frame f = frame_of(elem);
    std::vector<vec2> pts{};
    std::size_t kept = 0;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        frame_points(f, pieces[k], pts);
        const bool ok = pieces[k].size() >= 3 &&
                        pieces[k].size() <= static_cast<std::size_t>(max_piece_vertices) &&
                        std::fabs(points_area(pts)) > min_piece_area;
        if (!ok) {
            ++dropped;
            continue;
        }
        if (kept != k) pieces[kept] = pieces[k];
        ++kept;
    }
    pieces.resize(kept);
    return static_cast<int32_t>(kept);
}

bool spring_is_active(const spring_rec& s) {
    return s.used && s.body_a != nullptr && s.body_b != nullptr && s.body_a != s.body_b;
}

void drop_body_refs(int32_t obi) {
    for (hinge_rec& h : hinges) {
        if (h.ob_a == obi || h.ob_b == obi) {
            h.joint = nullptr;
            h.body_a = nullptr;
            h.body_b = nullptr;
        }
    }
    for (spring_rec& s : springs) {
        if (s.ob_a == obi || s.ob_b == obi) {
            s.body_a = nullptr;
            s.body_b = nullptr;
        }
    }
}

void init_tsl() {
    tsl_start();
    phys = b2_world_create(zvec2);
    phys.joint_destroyed = on_joint_destroyed;
    b2_setcontactlistener(phys, cont_lst);
}

void mk_planets() {
    planets.clear();
    for (const planet_def& d : planet_defs) {
        planet_rec p{};
        p.radius = d.radius;
        p.pos = d.pos;
        p.color = tcrgba(d.r, d.g, d.b, 255);
        p.rest = d.rest;
        p.fric = d.fric;
        p.dens = d.dens;
        p.angvel = d.angvel;
        p.mu = -(d.grav * d.dens) * planet_pi * (d.radius * d.radius);
        planets.push_back(p);
    }
    planets_to_phys2d();
}

void planets_to_phys2d() {
    for (planet_rec& p : planets) {
        body_def_rec bd = blank_body_def();
        bd.type = b2_kinematicBody;
        fixture_def_rec fd = blank_fixture_def();
        circle_shape_rec* s = circle_create();
        s->radius = p.radius;
        s->position = zvec2;
        fd.shape = s;
        fd.restitution = p.rest;
        fd.friction = p.fric;
        fd.density = p.dens;
        fd.color = p.color;
        p.body = b2_createbody(phys, bd);
        if (p.body == nullptr) {
            shape_destroy(fd.shape);
            continue;
        }
        pfixture_rec f = body_create_fixture(p.body, fd, true, true);
        if (f) {
            f->filter.category_bits = 127;
            f->filter.mask_bits = 127;
        } else {
            shape_destroy(fd.shape);
        }
        body_setangularvelocity(p.body, p.angvel);
        body_settransform(p.body, p.pos, 0.0);
    }
}

void add_fixture_and_filter(pfixture_rec& out, pbody_rec body, fixture_def_rec& fd,
                            uint32_t col_mask, int32_t col_grp) {
    create_fixture(out, body, fd, col_mask, col_grp, true);
}

void xlate_surf_poly(ob_elem_rec& elem, pbody_rec body, fixture_def_rec& fd) {
    apolygon_rec pieces{};
    int32_t dropped = 0;
    const int32_t n = outline_pieces(elem, pieces, dropped);
    if (n <= 0) return;
    elem.fixtures.assign(static_cast<std::size_t>(n), nullptr);
    std::vector<vec2> pts{};
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        elem_points(elem, pieces[k], pts);
        polygon_shape_rec* s = polyshape_create();
        polyshape_setvertices(s, pts.data(), static_cast<int32_t>(pts.size()));
        fd.shape = s;
        add_fixture_and_filter(elem.fixtures[k], body, fd, elem.col_mask, elem.col_grp);
    }
}

void ob_to_body(int32_t obi, vec2 pos_off, vec2 vel_off) {
    if (obi < 0 || static_cast<std::size_t>(obi) >= ob.size()) return;
    ob_rec& o = ob[static_cast<std::size_t>(obi)];
    for (ob_elem_rec& e : o.elems) e.fixtures.clear();
    object_plan plan = plan_object(o);
    const vec2 pos = subv(o.pos, pos_off);
    // Made in place when that gives the same world as making it at the origin and moving it
    // (which re-inserts every proxy and queries the broad phase twice for each); either way
    // the new contacts are found right after this body, as the move would.
    const bool in_place = same_as_moved(plan, pos, o.angle);
    body_def_rec bd = blank_body_def();
    bd.type = b2_dynamicBody;
    if (in_place) {
        bd.position = pos;
        bd.angle = o.angle;
    }
    o.body = b2_createbody(phys, bd);
    if (o.body == nullptr) return;
    o.body->user_data = ob_index_to_user_data(obi);
    build_fixtures(o, plan);
    engine_fuel_to_mass(o);
    body_setlinearvelocity(o.body, addv(o.vel, vel_off));
    body_setangularvelocity(o.body, o.angvel);
    if (in_place)
        cm_findnewcontacts(phys.contact_manager);
    else
        body_settransform(o.body, pos, o.angle);
}

void obs_to_phys_2d(int32_t first_ob, vec2 pos_off, vec2 vel_off) {
    if (first_ob < 0) first_ob = 0;
    try {
        for (std::size_t i = static_cast<std::size_t>(first_ob); i < ob.size(); ++i) {
            ob_rec& o = ob[i];
            if (!o.used) continue;
            if (o.flags & ob_flag_detachable) {
                o.flags |= ob_flag_debris;
                o.body = nullptr;
                for (ob_elem_rec& e : o.elems) e.fixtures.clear();
                continue;
            }
            // An object that is not detachable is never debris once it has a body; a stray
            // debris bit from a file would make the orbit integrator and the body disagree.
            o.flags &= ~ob_flag_debris;
            ob_to_body(static_cast<int32_t>(i), pos_off, vel_off);
        }
    } catch (const std::exception&) {
        // The objects after the failing one stay without bodies.
    }
}

void cons_to_phys_2d() {
    for (hinge_rec& h : hinges) {
        if (h.used && h.joint == nullptr) build_hinge(h);
    }
    for (spring_rec& s : springs) {
        if (s.used) attach_spring(s);
    }
}

void decompact_sim(int32_t first_ob, vec2 pos_off, vec2 vel_off) {
    obs_to_phys_2d(first_ob, pos_off, vel_off);
    cons_to_phys_2d();
}
