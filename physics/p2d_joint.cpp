// The joint base: definition defaults, filling the common joint part, and linking joints
// into the world's joint list and both bodies' joint-edge lists. Creating or destroying a
// joint whose bodies must not collide asks the contact manager to filter their contacts again.
#include "physics/p2d_joint.h"

#include "physics/p2d_body.h"
#include "physics/p2d_contact.h"
#include "physics/p2d_world.h"

namespace {
void push_edge(joint_edge_rec& edge, pbody_rec body) {
    edge.prev = nullptr;
    // New edges go in at the head, so no walk is needed; the old head, if there is one, must point
    // back to the newcomer.
    edge.next = body->joint_list;
    if (body->joint_list != nullptr) body->joint_list->prev = &edge;
    body->joint_list = &edge;
}

void unlink_edge(joint_edge_rec& edge, pbody_rec body) {
    if (edge.prev != nullptr) edge.prev->next = edge.next;
    if (edge.next != nullptr) edge.next->prev = edge.prev;
    // An edge at the head has no prev to patch, so the body's own pointer moves on instead. This
    // has to read edge.next before it is cleared below.
    if (&edge == body->joint_list) body->joint_list = edge.next;
    edge.prev = nullptr;
    edge.next = nullptr;
}

// Flags every contact of body_b with body_a for filtering.
void flag_contacts_between(pbody_rec body_a, pbody_rec body_b) {
    for (Tb2ContactEdge* edge = body_b->contact_list; edge != nullptr; edge = edge->next)
        if (edge->other == body_a) flagforfiltering(edge->contact);
}
} // namespace

void joint_def_create(joint_def_rec& def) { def = joint_def_rec{}; }

// Leaves the seven joint procedures untouched, so the constructor of the kind has to set them
// itself.
void jnt_create(joint_rec& j, const joint_def_rec& def) {
    j.type = def.type;
    j.prev = nullptr;
    j.next = nullptr;
    j.edge_a = joint_edge_rec{};
    j.edge_b = joint_edge_rec{};
    j.body_a = def.body_a;
    j.body_b = def.body_b;
    j.index = 0;
    j.island_flag = false;
    j.collide_connected = def.collide_connected;
    j.user_data = def.user_data;
}

pjoint_rec b2_createjoint(b2_world_rec& world, const joint_def_rec& def) {
    if ((world.flags & world_flag::locked) != 0) return nullptr;
    if (def.type == 0 || def.create == nullptr) return nullptr;
    pjoint_rec j = def.create(def);
    // Nothing is linked yet, so a constructor that yields none leaves the world as it was.
    if (j == nullptr) return nullptr;
    j->prev = nullptr;
    // Joints made in the order 1, 2, 3 are therefore listed 3, 2, 1.
    j->next = world.joint_list;
    if (world.joint_list != nullptr) world.joint_list->prev = j;
    world.joint_list = j;
    ++world.joint_count;
    // Both edges live inside the joint record, so linking allocates nothing, but the record must
    // stay at its address while it is linked.
    j->edge_a.joint = j;
    j->edge_a.other = j->body_b;
    push_edge(j->edge_a, j->body_a);
    j->edge_b.joint = j;
    j->edge_b.other = j->body_a;
    push_edge(j->edge_b, j->body_b);
    if (!def.collide_connected) flag_contacts_between(j->body_a, j->body_b);
    return j;
}

void b2_destroyjoint(b2_world_rec& world, pjoint_rec& joint) {
    if ((world.flags & world_flag::locked) != 0 || joint == nullptr) return;
    const bool collide_connected = joint->collide_connected;
    if (joint->prev != nullptr) joint->prev->next = joint->next;
    if (joint->next != nullptr) joint->next->prev = joint->prev;
    if (joint == world.joint_list) world.joint_list = joint->next;
    pbody_rec body_a = joint->body_a;
    pbody_rec body_b = joint->body_b;
    body_setawake(body_a, true);
    body_setawake(body_b, true);
    // Both edges must leave the body lists before the release, or those lists would point into
    // freed memory.
    unlink_edge(joint->edge_a, body_a);
    unlink_edge(joint->edge_b, body_b);
    --world.joint_count;
    if (!collide_connected) flag_contacts_between(body_a, body_b);
    jnt_release(joint);
    // Only the caller's pointer is cleared; other copies of it now dangle.
    joint = nullptr;
}

// Runs no destructor and needs the exact address that operator new returned, so joint_rec must sit
// at the start of the kind's record.
void jnt_release(pjoint_rec j) { ::operator delete(static_cast<void*>(j)); }
