// Fixtures: a shape attached to a body with material values, a collision filter, a sensor
// switch and a drawing colour. A fixture owns its shape (a clone of the definition's shape)
// and one broad-phase proxy per shape child while its body is active; the proxies array is
// sized once at creation and never reallocated, because the broad phase holds references to
// its entries.
#pragma once

#include "base/colour.h"
#include "physics/p2d_math.h"
#include "physics/p2d_rec.h"

#include <cstdint>
#include <vector>

struct broadphase_rec;

// Collision filter of a fixture.
struct phys_filter {
    uint16_t category_bits{}; // the categories the fixture belongs to
    uint16_t mask_bits{};     // the categories it collides with
    int16_t group_index{};    // shared non-zero group: > 0 always collide, < 0 never
};

// One broad-phase proxy of a fixture child.
struct fixture_proxy_rec {
    Tb2AABB aabb{};         // box last given to the broad phase
    pfixture_rec fixture{}; // owner, none until the proxy is created
    int32_t child_index{};  // shape child
    int32_t proxy_id{-1};   // broad-phase id, -1 when the child has no proxy
    bool outgrown{};        // aabb has left the fat box: the tree moves the proxy at the commit
};

// A fixture.
struct fixture_rec {
    pshape_rec shape{};  // owned
    double density{};    // kg per square metre
    pfixture_rec next{}; // next fixture of the same body
    pbody_rec body{};    // owning body
    double friction{};
    double restitution{};
    crgba color{};                            // drawing colour
    std::vector<fixture_proxy_rec> proxies{}; // one per shape child
    int32_t proxy_count{};                    // proxies in the broad phase, 0 while inactive
    phys_filter filter{};
    bool is_sensor{}; // overlap only, no collision response
    void* user_data{};
};

// What a new fixture is made from (see blank_fixture_def for the defaults).
struct fixture_def_rec {
    pshape_rec shape{}; // cloned by the fixture; released at creation when asked
    void* user_data{};
    double friction{};
    double restitution{};
    double density{};
    bool is_sensor{};
    phys_filter filter{};
    crgba color{};
};

// Filter over two fixtures; false refuses the contact.
using should_collide_fnc = bool (*)(pfixture_rec fixture_a, pfixture_rec fixture_b);

// Friction 0.2, no restitution or density, not a sensor, category 1, mask 0xFFFF, group 0,
// opaque white, no shape.
fixture_def_rec blank_fixture_def();
// Creates a fixture on body from def (none while the world is locked).
pfixture_rec body_create_fixture(pbody_rec body, const fixture_def_rec& def, bool free_shape,
                                 bool reset_mass);
// Removes a fixture of body with its contacts and proxies; releases it when free is true.
void body_destroyfixture(pbody_rec body, pfixture_rec fixture, bool free);
// Allocates and fills a fixture (no proxies, not linked to the body).
pfixture_rec fix_create(pbody_rec body, const fixture_def_rec& def, bool free_shape);
// Detaches the fixture from its body, then releases its shape and the fixture.
void fix_destroy(pfixture_rec fixture);
// Releases the shape (unless already being destroyed) and the fixture.
void fix_destroy2(pfixture_rec fixture);
// Releases a shape; a shape owned by a fixture on a body takes that fixture with it.
void shape_destroy(pshape_rec& shape);
// Creates one proxy per shape child under xf.
void fix_createproxies(pfixture_rec fixture, broadphase_rec* bp, const transform_rec& xf);
// Removes every proxy from the broad phase.
void fix_destroy_proxies(pfixture_rec fixture, broadphase_rec* bp);
// Moves every proxy to the union of its boxes under xf1 and xf2: prepare, then commit.
void fix_synchronize(pfixture_rec fixture, broadphase_rec* bp, const transform_rec& xf1,
                     const transform_rec& xf2);
// The first half of fix_synchronize, which leaves the tree alone (so the fixtures of
// separate islands can be prepared side by side): each proxy's box becomes the union of its
// boxes under xf1 and xf2 and is marked outgrown when it has left its fat box. Returns the
// number of outgrown proxies.
int32_t fix_prepare_synchronize(pfixture_rec fixture, const broadphase_rec* bp,
                                const transform_rec& xf1, const transform_rec& xf2);
// combine(box, the shape's box under xf1, its box under xf2) for circles and polygons (one
// child), the two transforms side by side in lanes with the operations of computeaabb per
// lane: the same bits. false, box untouched, for other kinds.
bool fix_swept_box(pshape_rec s, const transform_rec& xf1, const transform_rec& xf2, Tb2AABB& box);
// The second half: moves the outgrown proxies in the tree, in child order, and then flags the
// body's contacts for the narrow phase's overlap test (flag_overlap_tests).
void fix_commit_synchronize(pfixture_rec fixture, broadphase_rec* bp, vec2 displacement);
// Ray cast of one child under the body's transform.
bool fix_raycast(pfixture_rec fixture, Tb2RayCastOutput& output, const Tb2RayCastInput& input,
                 int32_t child_index);
// The shape's mass data at the fixture's density.
void fix_getmassdata(pfixture_rec fixture, Tb2MassData& mass_data);
// The default filter: shared group decides, otherwise categories against masks both ways.
bool def_should_collide(pfixture_rec fixture_a, pfixture_rec fixture_b);
