// Fixture creation and destruction with the ownership of shapes, proxy maintenance in the
// broad phase, and the default collision filter.
#include "physics/p2d_fixture.h"

#include "physics/p2d_body.h"
#include "physics/p2d_broadphase.h"
#include "physics/p2d_contact.h"
#include "physics/p2d_shape.h"
#include "physics/p2d_world.h"

#if defined(__SSE2__)
#include "physics/p2d_lanes.h"
#endif

using namespace p2d_ops;

namespace {
// Creating and destroying fixtures is refused under this lock, because both change the lists of
// the body and the world.
bool world_locked(pbody_rec body) { return (body->world->flags & world_flag::locked) != 0; }

// Unlinks fixture from body's fixture list; false when it is not there.
bool unlink_fixture(pbody_rec body, pfixture_rec fixture) {
    // Walking the address of each link lets the head and the inner entries be removed by the same
    // assignment.
    for (pfixture_rec* link = &body->fixture_list; *link != nullptr; link = &(*link)->next) {
        if (*link != fixture) continue;
        *link = fixture->next;
        return true;
    }
    return false;
}

// Destroys every contact of body that involves fixture.
void destroy_fixture_contacts(pbody_rec body, pfixture_rec fixture) {
    cont_man_rec* cm = body->world->contact_manager;
    Tb2ContactEdge* edge = body->contact_list;
    while (edge != nullptr) {
        contact_rec* c = edge->contact;
        // Step on before destroying: the edge belongs to the contact and may not be read once that
        // is gone.
        edge = edge->next;
        if (c->fixture_a == fixture || c->fixture_b == fixture) cm_destroy_contact(cm, c);
    }
}
} // namespace

fixture_def_rec blank_fixture_def() {
    // The shape stays null and must be set before the definition is used, since fix_create calls
    // through it without a check.
    fixture_def_rec def{};
    def.friction = 0.2;
    def.filter.category_bits = 0x0001;
    def.filter.mask_bits = 0xFFFF;
    def.filter.group_index = 0;
    def.color = gclwhite;
    return def;
}

// The caller receives ownership and must link the fixture into the body's list itself, as
// body_create_fixture does.
pfixture_rec fix_create(pbody_rec body, const fixture_def_rec& def, bool free_shape) {
    pfixture_rec f = new fixture_rec{};
    f->color = def.color;
    f->user_data = def.user_data;
    f->friction = def.friction;
    f->restitution = def.restitution;
    f->filter = def.filter;
    f->is_sensor = def.is_sensor;
    f->density = def.density;
    f->body = body;
    f->next = nullptr;
    // The clone has to come before the optional release below, which may free the shape it is
    // copied from.
    f->shape = def.shape->clone(def.shape);
    if (free_shape) {
        // shape_destroy clears the pointer it is given, and def is const, so a local copy is
        // passed. The caller's def.shape keeps its old value and must not be used after that.
        pshape_rec original = def.shape;
        shape_destroy(original);
    }
    // The back pointer lets shape_destroy find the fixture that has to go along with the shape.
    f->shape->fixture = f;
    const int32_t children = f->shape->getchildcount(f->shape);
    f->proxies.assign(size_t(children), fixture_proxy_rec{});
    // Zero until fix_createproxies runs, so the loops that synchronise or remove proxies do
    // nothing for a fixture on an inactive body.
    f->proxy_count = 0;
    return f;
}

pfixture_rec body_create_fixture(pbody_rec body, const fixture_def_rec& def, bool free_shape,
                                 bool reset_mass) {
    // Nothing has been touched at this point: even with free_shape set, the definition's shape
    // still belongs to the caller.
    if (world_locked(body)) return nullptr;
    pfixture_rec f = fix_create(body, def, free_shape);
    if ((body->flags & body_flag::active) != 0)
        fix_createproxies(f, body->world->contact_manager->broad_phase, body->xf);
    f->next = body->fixture_list;
    body->fixture_list = f;
    ++body->fixture_count;
    // A fixture without density adds no mass, so the recomputation is skipped. Callers adding
    // several fixtures can pass reset_mass as false and recompute once at the end.
    if (f->density > 0.0 && reset_mass) body_reset_mass_data(body);
    body->world->flags |= world_flag::new_fixture;
    return f;
}

void body_destroyfixture(pbody_rec body, pfixture_rec fixture, bool free) {
    if (world_locked(body)) return;
    // A fixture that is not in this body's list is left entirely alone, which also makes a second
    // call for an already detached fixture harmless to the count.
    if (!unlink_fixture(body, fixture)) return;
    // Contacts go while the fixture is still whole, because they refer to it. Its proxies follow,
    // and its memory is released only after both.
    destroy_fixture_contacts(body, fixture);
    if ((body->flags & body_flag::active) != 0)
        fix_destroy_proxies(fixture, body->world->contact_manager->broad_phase);
    if (free) fix_destroy2(fixture);
    --body->fixture_count;
    if (body->fixture_count == 0) body->fixture_list = nullptr;
    // Comes last, when the list and the count no longer include the fixture.
    body_reset_mass_data(body);
}

void fix_destroy(pfixture_rec fixture) {
    // Passing false leaves the fixture allocated after it is detached, so the lines below release
    // it exactly once.
    if (fixture->body != nullptr) body_destroyfixture(fixture->body, fixture, false);
    // The destroying mark means that shape_destroy is already at work on this shape and will free
    // it itself.
    if (fixture->shape != nullptr && !fixture->shape->destroying) shape_free(fixture->shape);
    delete fixture;
}

// Does not touch the body, its contacts or the broad phase; body_destroyfixture calls it after it
// has dealt with those.
void fix_destroy2(pfixture_rec fixture) {
    if (fixture->shape != nullptr && !fixture->shape->destroying) shape_free(fixture->shape);
    delete fixture;
}

void shape_destroy(pshape_rec& shape) {
    if (shape == nullptr) return;
    pfixture_rec owner = shape->fixture;
    // A shape in use by a fixture of a locked world cannot go: its fixture cannot be removed
    // now, and releasing the shape alone would leave the fixture pointing at freed memory.
    if (owner != nullptr && owner->body != nullptr && world_locked(owner->body)) return;
    // Must be set before the fixture is removed: that call reaches fix_destroy2, which would
    // otherwise free the shape ahead of the shape_free below. A shape without a fixture on a body
    // goes straight to that release.
    shape->destroying = true;
    if (owner != nullptr && owner->body != nullptr) body_destroyfixture(owner->body, owner, true);
    shape_free(shape);
    shape = nullptr;
}

void fix_createproxies(pfixture_rec fixture, broadphase_rec* bp, const transform_rec& xf) {
    pshape_rec s = fixture->shape;
    // The count is taken from the shape again, so it must not exceed the count for which the
    // proxies array was sized in fix_create.
    fixture->proxy_count = s->getchildcount(s);
    for (int32_t i = 0; i < fixture->proxy_count; ++i) {
        fixture_proxy_rec& proxy = fixture->proxies[size_t(i)];
        // The box is computed first because the broad phase takes it when the proxy is created,
        // along with the address of this entry.
        s->computeaabb(s, proxy.aabb, xf, i);
        proxy.proxy_id = bp_createproxy(bp, proxy.aabb, &proxy);
        proxy.fixture = fixture;
        proxy.child_index = i;
    }
}

void fix_destroy_proxies(pfixture_rec fixture, broadphase_rec* bp) {
    for (int32_t i = 0; i < fixture->proxy_count; ++i) {
        fixture_proxy_rec& proxy = fixture->proxies[size_t(i)];
        bp_destroyproxy(bp, proxy.proxy_id);
        // The id is cleared and the count zeroed, so calling this again removes nothing twice.
        proxy.proxy_id = b2_null_node;
    }
    fixture->proxy_count = 0;
}

void fix_synchronize(pfixture_rec fixture, broadphase_rec* bp, const transform_rec& xf1,
                     const transform_rec& xf2) {
    // The tree is touched only when some proxy has left its fat box. The displacement covers
    // translation alone; rotation shows up only in the boxes.
    if (fix_prepare_synchronize(fixture, bp, xf1, xf2) > 0)
        fix_commit_synchronize(fixture, bp, xf2.p - xf1.p);
}

#if defined(__SSE2__)
namespace {
using p2d_lanes::lanes;

// A transform's parts across two transforms: lane 0 from xf1, lane 1 from xf2.
struct transform_lanes {
    lanes c, s, x, y;
};

transform_lanes both_transforms(const transform_rec& xf1, const transform_rec& xf2) {
    return transform_lanes{p2d_lanes::pack(xf1.q.c, xf2.q.c), p2d_lanes::pack(xf1.q.s, xf2.q.s),
                           p2d_lanes::pack(xf1.p.x, xf2.p.x), p2d_lanes::pack(xf1.p.y, xf2.p.y)};
}

// b2mul(xf, v) under both transforms: the same operations per lane.
void place_in_lanes(const transform_lanes& t, double vx, double vy, lanes& x, lanes& y) {
    const lanes px = p2d_lanes::splat(vx), py = p2d_lanes::splat(vy);
    // With c = 0, s = 1 and offset (5, 0), the vertex (2, 1) lands on (4, 2) in its lane, while an
    // identity transform in the other lane leaves it at (2, 1). Regrouping the terms could change
    // the rounding and break the match with b2mul.
    x = (t.c * px - t.s * py) + t.x;
    y = (t.s * px + t.c * py) + t.y;
}

// combine(box, box of lane 0, box of lane 1) for a box given as lanes.
void combine_lanes(Tb2AABB& box, lanes lx, lanes ly, lanes ux, lanes uy) {
    using p2d_lanes::first_of;
    using p2d_lanes::second_of;
    // Lane 0 gives the box under xf1 and lane 1 the box under xf2. The union is left to combine,
    // as in the path without lanes.
    const Tb2AABB box1{vec2{first_of(lx), first_of(ly)}, vec2{first_of(ux), first_of(uy)}};
    const Tb2AABB box2{vec2{second_of(lx), second_of(ly)}, vec2{second_of(ux), second_of(uy)}};
    combine(box, box1, box2);
}

// circle_computeaabb under both transforms, combined.
void swept_circle_box(const circle_shape_rec& c, const transform_lanes& t, Tb2AABB& box) {
    lanes x{}, y{};
    place_in_lanes(t, c.position.x, c.position.y, x, y);
    const lanes r = p2d_lanes::splat(c.radius);
    // A radius of 0.5 with the centre moving from x = 1 to x = 4 gives 0.5 to 1.5 and 3.5 to 4.5,
    // so the swept box spans 0.5 to 4.5.
    combine_lanes(box, x - r, y - r, x + r, y + r);
}

// polyshape_computeaabb under both transforms, combined.
void swept_polygon_box(const polygon_shape_rec& poly, const transform_lanes& t, Tb2AABB& box) {
    const double* xs = poly.split.lanes.data();
    // All x values come first, followed by the y values at offset 4 for up to four vertices and at
    // offset 8 for more. A triangle's first y is therefore element 4, a hexagon's element 8. This
    // must agree with the code that fills split.
    const double* ys = xs + (poly.count <= 4 ? 4 : 8);
    lanes lx{}, ly{};
    place_in_lanes(t, xs[0], ys[0], lx, ly);
    // Both bounds start from vertex 0, so the polygon needs at least one vertex.
    lanes ux = lx, uy = ly;
    for (int32_t i = 1; i < poly.count; ++i) {
        lanes x{}, y{};
        place_in_lanes(t, xs[i], ys[i], x, y);
        lx = p2d_lanes::min_lanes(lx, x);
        ly = p2d_lanes::min_lanes(ly, y);
        ux = p2d_lanes::max_lanes(ux, x);
        uy = p2d_lanes::max_lanes(uy, y);
    }
    // The radius is applied once to the finished bounds, not to each vertex, which also keeps the
    // operation order of the single box.
    const lanes r = p2d_lanes::splat(poly.radius);
    combine_lanes(box, lx - r, ly - r, ux + r, uy + r);
}
} // namespace
#endif

bool fix_swept_box(pshape_rec s, const transform_rec& xf1, const transform_rec& xf2, Tb2AABB& box) {
#if defined(__SSE2__)
    if (s->shape_type == e_circleShape) {
        swept_circle_box(*static_cast<const circle_shape_rec*>(s), both_transforms(xf1, xf2), box);
        return true;
    }
    if (s->shape_type == e_polygonShape) {
        swept_polygon_box(*static_cast<const polygon_shape_rec*>(s), both_transforms(xf1, xf2),
                          box);
        return true;
    }
#endif
    (void)s, (void)xf1, (void)xf2, (void)box;
    // Reached for edges and chains, and for every kind when built without SSE2. The caller then
    // has to compute the two boxes itself.
    return false;
}

// A proxy's fat box changes only when that proxy moves, so whether it still holds the new
// box can be decided before any proxy moves; the move itself then gives the tree exactly
// the fat box and shape it gets when each proxy is checked and moved in turn.
int32_t fix_prepare_synchronize(pfixture_rec fixture, const broadphase_rec* bp,
                                const transform_rec& xf1, const transform_rec& xf2) {
    pshape_rec s = fixture->shape;
    int32_t outgrown = 0;
    for (int32_t i = 0; i < fixture->proxy_count; ++i) {
        fixture_proxy_rec& proxy = fixture->proxies[size_t(i)];
        // The proxy's tight box is refreshed even when the proxy does not have to move in the
        // tree.
        if (!fix_swept_box(s, xf1, xf2, proxy.aabb)) {
            Tb2AABB box1{};
            Tb2AABB box2{};
            s->computeaabb(s, box1, xf1, proxy.child_index);
            s->computeaabb(s, box2, xf2, proxy.child_index);
            combine(proxy.aabb, box1, box2);
        }
        // A fat box from -0.1 to 1.1 still holds a new box from 0 to 1.05, but not one from 0.2 to
        // 1.2, which marks the proxy for the commit.
        proxy.outgrown = !contains(dt_getfataabb(bp->tree, proxy.proxy_id), proxy.aabb);
        outgrown += proxy.outgrown ? 1 : 0;
    }
    return outgrown;
}

void fix_commit_synchronize(pfixture_rec fixture, broadphase_rec* bp, vec2 displacement) {
    bool moved = false;
    for (int32_t i = 0; i < fixture->proxy_count; ++i) {
        fixture_proxy_rec& proxy = fixture->proxies[size_t(i)];
        if (!proxy.outgrown) continue;
        // Cleared as it is consumed, so a second commit without a new prepare moves nothing.
        proxy.outgrown = false;
        bp_moveproxy(bp, proxy.proxy_id, proxy.aabb, displacement);
        moved = true;
    }
    // Flagged once per fixture, after the last move, and not at all when no proxy moved.
    if (moved) flag_overlap_tests(fixture->body);
}

bool fix_raycast(pfixture_rec fixture, Tb2RayCastOutput& output, const Tb2RayCastInput& input,
                 int32_t child_index) {
    pshape_rec s = fixture->shape;
    // Uses the body's current transform, so the fixture must have a body. The result and the
    // output come straight from the shape's own routine.
    return s->raycast(s, output, input, fixture->body->xf, child_index);
}

void fix_getmassdata(pfixture_rec fixture, Tb2MassData& mass_data) {
    pshape_rec s = fixture->shape;
    s->computemass(s, mass_data, fixture->density);
}

bool def_should_collide(pfixture_rec fixture_a, pfixture_rec fixture_b) {
    const phys_filter& a = fixture_a->filter;
    const phys_filter& b = fixture_b->filter;
    // Two fixtures in group 3 collide and two in group -2 do not, whatever their masks. Groups 1
    // and 2 differ, so such a pair falls through to the masks.
    if (a.group_index == b.group_index && a.group_index != 0) return a.group_index > 0;
    // Both sides must agree: category 1 with mask 0xFFFF against category 2 with mask 0xFFFE is
    // refused, because the second mask lacks bit 1.
    return (b.category_bits & a.mask_bits) != 0 && (b.mask_bits & a.category_bits) != 0;
}
