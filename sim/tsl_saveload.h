// Scene files and the physics built from them: the loader (text -> records -> bodies), the
// writer (records -> text, saved atomically), the builder (records -> world) and relinking
// (regrouping elements into objects along links). All of it works on the scene globals of
// tsl_rec. Scene content is never an error; only file input and output failures throw.
#pragma once

#include "geometry/geoms.h"
#include "sim/tsl_rec.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A scene file could not be opened, read, created or written. what() holds the path and the
// system's reason, e.g. "scn/current.scn: No such file or directory".
struct scene_io_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Outlines longer than this are not triangulated (ear clipping is quadratic in the vertex
// count and makes one fixture per piece): such an element gets no fixture.
inline constexpr int32_t max_outline_vertices = 256;
// Convex pieces (and quadrilaterals) whose area, in square world units, is not above this
// get no fixture: a polygon of zero area has no defined mass.
inline constexpr double min_piece_area = 1e-12;
// Largest number of vertices of one convex piece handed to the physics engine.
inline constexpr int32_t max_piece_vertices = 8;

// How bad a finding of the loader is.
enum class diag_severity { warning, error };

// One finding: the 1-based line of the file it concerns (0 for the file as a whole).
struct scene_diag_item {
    int32_t line{};
    diag_severity severity{};
    std::string message{};
};

// Optional sink for everything the loader drops or changes silently. The game passes none.
struct scene_diag_rec {
    std::vector<scene_diag_item> items{};
};

// ---- Loader -------------------------------------------------------------------------------

// Largest scene file load_sim reads and save_sim writes (64 MiB); a longer file, or one that
// never ends such as /dev/zero, is refused with scene_io_error "PATH: file too large (more
// than 64 MiB)". The reader also refuses a file whose records would be written back larger
// than this, so whatever it accepts can be saved and read again.
inline constexpr std::size_t max_scene_file_bytes = std::size_t{64} << 20;
// No file is written more than this many times larger than it was read (a short number such
// as "1e308" is written with 309 digits and 6 decimals, about 32 times its line): a file of at
// most max_scene_file_bytes / this always fits when written back.
inline constexpr std::size_t max_scene_growth = 64;

// Where the records of one read begin in each scene array.
struct scene_marks {
    std::size_t obs{};
    std::size_t hinges{};
    std::size_t springs{};
    std::size_t links{};
};

// Reads the scene file at path and appends its objects, hinges, springs and links to the
// scene, shifting body positions by offset and element ids by last_id; builds their physics;
// returns the element id to track. Throws scene_io_error when the file cannot be read, is
// longer than max_scene_file_bytes or holds records that would be written back longer than
// that (the scene is then unchanged). Numbers beyond the range of a double read as 0. diag,
// when given, collects the loader's findings.
int32_t load_sim(const std::string& path, vec2 offset, scene_diag_rec* diag = nullptr);
// A real value as the reader takes it: vale, except that a value beyond the range of a
// double ("1e400") reads as 0, as unreadable text does, so no file brings an infinity (and
// from it NaN) into the scene.
double scene_real(std::string_view text);

// The same for scene text already in memory (refusals name it "scene text").
int32_t load_sim_text(const std::string& text, vec2 offset, scene_diag_rec* diag = nullptr);

// ---- Writer -------------------------------------------------------------------------------

// recompact_sim, then writes the whole scene to path: into a temporary file beside it,
// flushed to disk and renamed over path, so a failed save leaves the previous file intact.
// Throws scene_io_error on failure (the scene has been renumbered by then), and without
// writing anything when the text would hold a value that is not finite ("nan" reads back as
// 0) or be longer than max_scene_file_bytes (the reader would refuse it).
void save_sim(const std::string& path);
// The scene as file text, without renumbering (save_sim writes exactly this after
// recompact_sim).
std::string scene_to_text();
// An upper bound of the bytes save_sim writes for the view block and the records from the
// marks on, allowing for the renumbering of element ids.
std::size_t scene_text_bound(const scene_marks& from);

// ---- Builder ------------------------------------------------------------------------------

// Creates phys with zero gravity and installs cont_lst as its contact listener.
void init_tsl();
// Sets planets to the three fixed planets, computes their mu and builds their bodies.
void mk_planets();
// Builds one kinematic body per planet.
void planets_to_phys2d();
// Builds bodies for the used objects from first_ob on; detachable ones become debris.
void obs_to_phys_2d(int32_t first_ob, vec2 pos_off, vec2 vel_off);
// Builds the body of object obi at its pos - pos_off with its vel + vel_off.
void ob_to_body(int32_t obi, vec2 pos_off, vec2 vel_off);
// Builds the fixtures of an outline element (kind 2), one per convex piece.
void xlate_surf_poly(ob_elem_rec& elem, pbody_rec body, fixture_def_rec& fd);
// Creates one fixture from fd (its shape is released) and sets its collision filter.
void add_fixture_and_filter(pfixture_rec& out, pbody_rec body, fixture_def_rec& fd,
                            uint32_t col_mask, int32_t col_grp);
// Joints for used hinges without one whose two bodies exist and differ; body references
// for every used spring (both null unless both bodies exist and differ).
void cons_to_phys_2d();
// obs_to_phys_2d, then cons_to_phys_2d.
void decompact_sim(int32_t first_ob, vec2 pos_off, vec2 vel_off);

// Convex pieces of an outline element in its own frame, after the builder's rules: -1 when
// the outline is longer than max_outline_vertices, otherwise the decomposition's count
// (0 or -1 when it fails). pieces is cut to the pieces kept; dropped counts those of zero area.
int32_t outline_pieces(const ob_elem_rec& elem, apolygon_rec& pieces, int32_t& dropped);
// The element's outline vertices placed in the body frame (rotated by ang, moved by off).
void elem_points(const ob_elem_rec& elem, const aomvec2& outline, std::vector<vec2>& points);
// Signed area of a polygon given in double precision (positive counter-clockwise).
double points_area(const std::vector<vec2>& points);

// True when the spring applies a force: used, and both ends have a body (never the same).
bool spring_is_active(const spring_rec& s);
// Forgets every hinge joint and every hinge or spring body reference that involves object
// obi; call before destroying its body (the engine destroys the attached joints with it).
void drop_body_refs(int32_t obi);

// ---- Links, relinking and compaction ------------------------------------------------------

// Retires every hinge (destroying its joint), spring and link that no longer joins two live
// elements.
void clear_joints();
// Copies motion state from the bodies into the records and renumbers all element ids from 0.
void recompact_sim();
// Rebuilds the object list: every live element alone, then merged along the live links.
void relink_obs();
// recompact_sim, a fresh world with planets, relink_obs, and bodies and joints for all.
void update_linkage();
