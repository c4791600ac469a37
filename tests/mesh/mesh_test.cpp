// Model blobs: builder round trips, the loader's rules in order, limb
// placement, texture addressing and the renderer against hand-worked pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "mesh/host_mesh.h"
#include "mesh/host_mesh_builder.h"

namespace {

// Starts from a zeroed vertex, so texture coordinates stay 0 unless a test sets them afterwards.
// The normal points along +z, with 127 as the largest signed byte, and the default colour is
// opaque white.
HostMeshVertex vert(float x, float y, float z, uint8_t r = 255, uint8_t g = 255, uint8_t b = 255,
                    uint8_t a = 255) {
  HostMeshVertex v{};
  v.x = x;
  v.y = y;
  v.z = z;
  v.normal[2] = 127;
  v.color[0] = r;
  v.color[1] = g;
  v.color[2] = b;
  v.color[3] = a;
  return v;
}

const float kZero3[3] = {0, 0, 0};

// Owns a copy of a serialised mesh and patches it by byte offset. The accessors use memcpy because
// an offset need not be aligned for a wider type; they do no bounds check, so at + 4 must not
// exceed the size.
struct Blob {
  std::vector<uint8_t> bytes;
  uint32_t u32(size_t at) const {
    uint32_t v;
    memcpy(&v, &bytes[at], 4);
    return v;
  }
  void set32(size_t at, uint32_t v) { memcpy(&bytes[at], &v, 4); }
  void setf(size_t at, float v) { memcpy(&bytes[at], &v, 4); }
};

// Copies the finished bytes into a Blob and frees the buffer that the builder handed out. The
// builder itself stays alive and remains the caller's to destroy. On failure the expectation
// reports the error and an empty Blob comes back.
Blob finish(HostMeshBuilder* b) {
  uint8_t* data = nullptr;
  uint64_t size = 0;
  // Preset to a non-null text so that the check for null below proves that success clears the
  // error.
  const char* err = "unset";
  EXPECT_EQ(host_mesh_builder_finish(b, &data, &size, &err), 1) << (err ? err : "");
  EXPECT_EQ(err, nullptr);
  Blob out;
  if (data) out.bytes.assign(data, data + size);
  free(data);
  return out;
}

// One texture, a textured and a plain material, two display lists, two
// limbs (the second a child), one pose.
Blob sample_blob() {
  HostMeshBuilder* b = host_mesh_builder_create();
  const uint32_t tex[4] = {0xFF112233, 0xFF445566, 0x80778899, 0x00AABBCC};
  // Each add returns the index of the new element, and later calls refer to elements by those
  // indices, so the order of the adds matters.
  EXPECT_EQ(host_mesh_builder_add_texture(b, 2, 2, 0, 1, 0, 0, tex), 0);
  const uint8_t prim[4] = {10, 20, 30, 40};
  EXPECT_EQ(host_mesh_builder_add_material(b, HOST_MESH_MAT_TEXTURED | HOST_MESH_MAT_SHADE, 0, prim, nullptr), 0);
  EXPECT_EQ(host_mesh_builder_add_material(b, HOST_MESH_MAT_SHADE, -1, nullptr, nullptr), 1);
  EXPECT_EQ(host_mesh_builder_begin_display_list(b, "body"), 0);
  HostMeshVertex t0[3] = {vert(0, 0, 5, 255, 0, 0), vert(1, 0, 5), vert(0, 1, 5)};
  // These values differ from what vert() fills in, so a field lost or swapped on the way shows up
  // in the round trip. 1.5 and -2.25 are exact in binary, which allows comparing them with plain
  // equality.
  t0[1].u = 1.5f;
  t0[2].v = -2.25f;
  t0[0].normal[0] = -5;
  EXPECT_EQ(host_mesh_builder_add_triangle(b, 0, t0), 1);
  EXPECT_EQ(host_mesh_builder_begin_display_list(b, "arm"), 1);
  HostMeshVertex t1[3] = {vert(0, 0, 6), vert(2, 0, 6), vert(0, 2, 6)};
  EXPECT_EQ(host_mesh_builder_add_triangle(b, 1, t1), 1);
  // The same triangle again: triangles are not merged, so this list holds two and the mesh three.
  EXPECT_EQ(host_mesh_builder_add_triangle(b, 1, t1), 1);
  const float tr[3] = {1, 2, 3}, rot[3] = {0, 0, 90};
  EXPECT_EQ(host_mesh_builder_add_limb(b, -1, 0, kZero3, kZero3), 0);
  EXPECT_EQ(host_mesh_builder_add_limb(b, 0, 1, tr, rot), 1);
  // A pose needs three angles for each limb, here 2 x 3 = 6 values.
  const float off[3] = {4, 5, 6}, rots[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(host_mesh_builder_add_pose(b, "wave", off, rots, 2), 0);
  host_mesh_builder_set_model_scale(b, 2.5f);
  Blob blob = finish(b);
  host_mesh_builder_destroy(b);
  return blob;
}

// The caller frees the returned mesh. Several callers pass a temporary Blob, so the mesh must not
// point into the blob's bytes once loading is done.
HostMesh* load(const Blob& b, const char** err = nullptr) {
  return host_mesh_load(b.bytes.data(), b.bytes.size(), err);
}

TEST(MeshBuilder, RoundTripKeepsEveryElement) {
  Blob blob = sample_blob();
  // The word at byte 80 holds the total size, and the words from 40 on hold section offsets. The
  // header takes 84 bytes and the one texture record 12, which puts the materials at 96.
  EXPECT_EQ(blob.u32(80), blob.bytes.size());
  EXPECT_EQ(blob.u32(40), 84u) << "textures first";
  EXPECT_EQ(blob.u32(44), 84u + 12) << "then materials";
  const char* err = "unset";
  HostMesh* m = load(blob, &err);
  ASSERT_NE(m, nullptr) << err;
  EXPECT_EQ(err, nullptr);
  EXPECT_EQ(m->texture_count, 1u);
  EXPECT_EQ(m->material_count, 2u);
  EXPECT_EQ(m->triangle_count, 3u);
  EXPECT_EQ(m->display_list_count, 2u);
  EXPECT_EQ(m->limb_count, 2u);
  EXPECT_EQ(m->pose_count, 1u);
  EXPECT_EQ(m->model_scale, 2.5f);
  EXPECT_EQ(m->textures[0].width, 2);
  EXPECT_EQ(m->textures[0].mode_t, 1);
  EXPECT_EQ(m->textures[0].texels[2], 0x80778899u);
  EXPECT_EQ(m->materials[0].prim_color[2], 30);
  EXPECT_EQ(m->materials[0].env_color[0], 255) << "a null colour is opaque white";
  EXPECT_EQ(m->materials[1].texture, -1);
  const HostMeshVertex& v = m->triangles[0].v[0];
  EXPECT_EQ(v.color[0], 255);
  EXPECT_EQ(v.color[1], 0);
  EXPECT_EQ(v.normal[0], -5);
  EXPECT_EQ(m->triangles[0].v[1].u, 1.5f);
  EXPECT_EQ(m->triangles[0].v[2].v, -2.25f);
  EXPECT_STREQ(m->display_lists[1].name, "arm");
  EXPECT_EQ(m->display_lists[1].first_triangle, 1u);
  EXPECT_EQ(m->display_lists[1].triangle_count, 2u);
  EXPECT_EQ(m->limbs[1].parent, 0);
  EXPECT_EQ(m->limbs[1].rotation[2], 90.0f);
  EXPECT_EQ(m->poses[0].offset[1], 5.0f);
  EXPECT_EQ(m->poses[0].rotations[4], 5.0f);
  EXPECT_EQ(host_mesh_find_display_list(m, "arm"), 1);
  EXPECT_EQ(host_mesh_find_display_list(m, "leg"), -1);
  EXPECT_EQ(host_mesh_find_pose(m, "wave"), 0);
  float lo[3], hi[3];
  // List bounds are in the list's own coordinates, before any limb moves it: the second list
  // reaches x = 2 and lies at z = 6. The mesh bounds checked further down do include the limbs.
  EXPECT_EQ(host_mesh_display_list_bounds(m, 1, lo, hi), 1);
  EXPECT_EQ(hi[0], 2.0f);
  EXPECT_EQ(lo[2], 6.0f);
  EXPECT_EQ(host_mesh_display_list_bounds(m, 1, nullptr, nullptr), 1);
  EXPECT_EQ(host_mesh_display_list_bounds(m, 2, lo, hi), 0);
  // Rest-pose bounds: the child limb turns its list by 90 degrees about z
  // and moves it by (1, 2, 3): (2, 0) lands at (1, 4), (0, 2) at (-1, 2).
  EXPECT_NEAR(m->bounds_min[0], -1.0f, 1e-5);
  EXPECT_NEAR(m->bounds_max[1], 4.0f, 1e-5);
  // The child's list at z = 6 is raised by 3 to 9, while the smallest z, 5, comes from the root
  // limb's list.
  EXPECT_NEAR(m->bounds_max[2], 9.0f, 1e-5);
  EXPECT_NEAR(m->bounds_min[2], 5.0f, 1e-5);
  host_mesh_free(m);

  // Vertex reserved bytes are ignored.
  Blob odd = blob;
  // A triangle record is a 4-byte material index followed by three 28-byte vertices. Byte 23 of a
  // vertex follows its position (12 bytes), u and v (8) and normal (3).
  odd.bytes[blob.u32(48) + 4 + 23] = 0x7E;
  HostMesh* m2 = load(odd);
  ASSERT_NE(m2, nullptr);
  host_mesh_free(m2);
}

TEST(MeshBuilder, DeduplicatesAndRefusesBadInput) {
  HostMeshBuilder* b = host_mesh_builder_create();
  uint32_t tex[4] = {1, 2, 3, 4};
  // An identical texture gets the existing index back; changing one texel makes it a new one, so
  // the count ends at 2 after three accepted calls.
  EXPECT_EQ(host_mesh_builder_add_texture(b, 2, 2, 0, 0, 0, 0, tex), 0);
  EXPECT_EQ(host_mesh_builder_add_texture(b, 2, 2, 0, 0, 0, 0, tex), 0);
  tex[3] = 5;
  EXPECT_EQ(host_mesh_builder_add_texture(b, 2, 2, 0, 0, 0, 0, tex), 1);
  EXPECT_EQ(host_mesh_builder_add_texture(b, 0, 2, 0, 0, 0, 0, tex), -1);
  // The array holds four texels, so the size has to be refused before any texel of a 1025 x 1
  // image is read.
  EXPECT_EQ(host_mesh_builder_add_texture(b, 1025, 1, 0, 0, 0, 0, tex), -1);
  EXPECT_EQ(host_mesh_builder_texture_count(b), 2u);

  // Without the textured flag the texture index does not matter: 5, which does not exist, is
  // accepted, and the same material with -1 merges with it. With the flag set, index 2 is refused
  // because just 0 and 1 exist.
  EXPECT_EQ(host_mesh_builder_add_material(b, HOST_MESH_MAT_SHADE, 5, nullptr, nullptr), 0);
  EXPECT_EQ(host_mesh_builder_add_material(b, HOST_MESH_MAT_SHADE, -1, nullptr, nullptr), 0);
  EXPECT_EQ(host_mesh_builder_add_material(b, HOST_MESH_MAT_TEXTURED, 2, nullptr, nullptr), -1);

  HostMeshVertex tri[3] = {vert(0, 0, 1), vert(1, 0, 1), vert(0, 1, 1)};
  EXPECT_EQ(host_mesh_builder_add_triangle(b, 0, tri), 0) << "no display list open";
  // Names are cut to 31 characters. The 40 x's become 31, and so does the next name once its final
  // y is dropped, which makes it a duplicate.
  const std::string long_name(40, 'x');
  EXPECT_EQ(host_mesh_builder_begin_display_list(b, long_name.c_str()), 0);
  EXPECT_EQ(host_mesh_builder_begin_display_list(b, (std::string(31, 'x') + "y").c_str()), -1);
  EXPECT_EQ(host_mesh_builder_begin_display_list(b, ""), -1);
  EXPECT_EQ(host_mesh_builder_add_triangle(b, 1, tri), 0) << "material out of range";

  const char* err = nullptr;
  uint8_t* data = nullptr;
  uint64_t size = 0;
  // A display list without triangles or limbs is not enough to finish. The failure leaves the
  // builder usable, and the calls below go on adding to it.
  EXPECT_EQ(host_mesh_builder_finish(b, &data, &size, &err), 0);
  EXPECT_STREQ(err, "builder: empty mesh");
  EXPECT_EQ(host_mesh_builder_add_triangle(b, 0, tri), 1);
  EXPECT_EQ(host_mesh_builder_add_limb(b, 0, 0, kZero3, kZero3), 0) << "parents are checked at the end";
  EXPECT_EQ(host_mesh_builder_add_limb(b, -1, 3, kZero3, kZero3), -1);
  // The one stored limb has index 0 and names 0 as its parent, so it is its own parent. The limb
  // with display list 3 was refused and not stored.
  EXPECT_EQ(host_mesh_builder_finish(b, &data, &size, &err), 0);
  EXPECT_STREQ(err, "builder: limb parent out of range");
  EXPECT_EQ(host_mesh_builder_finish(nullptr, &data, &size, &err), 0);
  EXPECT_STREQ(err, "builder: bad arguments");
  host_mesh_builder_destroy(b);

  b = host_mesh_builder_create();
  // Neither a negative scale nor NaN is taken over, so the default of 1 is what byte 36 of the
  // blob holds below.
  host_mesh_builder_set_model_scale(b, -1);
  host_mesh_builder_set_model_scale(b, NAN);
  host_mesh_builder_add_material(b, 0, -1, nullptr, nullptr);
  host_mesh_builder_begin_display_list(b, "a");
  host_mesh_builder_add_triangle(b, 0, tri);
  host_mesh_builder_add_limb(b, -1, 0, kZero3, kZero3);
  host_mesh_builder_add_limb(b, 0, -1, kZero3, kZero3);
  const float rots[6] = {};
  EXPECT_EQ(host_mesh_builder_add_pose(b, "p", kZero3, rots, 2), 0);
  // Pose names must be unique; the second add is refused and leaves the first pose in place.
  EXPECT_EQ(host_mesh_builder_add_pose(b, "p", kZero3, rots, 2), -1);
  Blob ok = finish(b);
  float scale;
  memcpy(&scale, &ok.bytes[36], 4);
  EXPECT_EQ(scale, 1.0f);
  EXPECT_EQ(ok.u32(40), 84u);
  EXPECT_EQ(ok.u32(44), 84u) << "no textures: materials start right after the header";
  // Finishing does not close the builder. A third limb makes the stored pose, which has angles for
  // two, out of date, and that is noticed at the next finish.
  host_mesh_builder_add_limb(b, -1, -1, kZero3, kZero3);
  EXPECT_EQ(host_mesh_builder_finish(b, &data, &size, &err), 0);
  EXPECT_STREQ(err, "builder: pose limb count mismatch");
  host_mesh_builder_destroy(b);
}

// A blob with each kind of record, for the loader's rules.
Blob rule_blob(std::vector<int32_t> parents = {-1}) {
  // Builds one limb per entry of parents, each drawing list 0, and a pose with three zero angles
  // per limb so that the limb counts agree. Parent cycles get through the builder, which lets the
  // loader tests use them.
  HostMeshBuilder* b = host_mesh_builder_create();
  const uint32_t tex[4] = {1, 2, 3, 4};
  host_mesh_builder_add_texture(b, 2, 2, 0, 0, 0, 0, tex);
  host_mesh_builder_add_material(b, HOST_MESH_MAT_TEXTURED, 0, nullptr, nullptr);
  host_mesh_builder_begin_display_list(b, "a");
  HostMeshVertex tri[3] = {vert(0, 0, 1), vert(1, 0, 1), vert(0, 1, 1)};
  host_mesh_builder_add_triangle(b, 0, tri);
  // The second triangle gives the edits a record at tri + 88, whose first word is its material
  // index.
  host_mesh_builder_add_triangle(b, 0, tri);
  for (int32_t p : parents) host_mesh_builder_add_limb(b, p, 0, kZero3, kZero3);
  std::vector<float> rots(3 * parents.size(), 0.0f);
  host_mesh_builder_add_pose(b, "p", kZero3, rots.data(), uint32_t(parents.size()));
  Blob blob = finish(b);
  host_mesh_builder_destroy(b);
  return blob;
}

TEST(MeshLoader, AppliesTheRulesInOrder) {
  // The section offsets are read from the valid blob once, and they hold for each case because
  // every edit works on a copy of it.
  const Blob base = rule_blob();
  const uint32_t tex = base.u32(40), mat = base.u32(44), tri = base.u32(48), dl = base.u32(52),
                 limb = base.u32(56), pose = base.u32(60);
  // An edit damages one place in a valid blob, and the message tells which rule stopped the load.
  // The edits capture nothing, which is what lets a lambda convert to this plain function pointer.
  struct Case {
    const char* what;
    void (*edit)(Blob&, uint32_t tex, uint32_t mat, uint32_t tri, uint32_t dl, uint32_t limb, uint32_t pose);
    const char* message;  // null: loads
  };
#define EDIT [](Blob & b, uint32_t tex, uint32_t mat, uint32_t tri, uint32_t dl, uint32_t limb, uint32_t pose)
#define UNUSED (void)b, (void)tex, (void)mat, (void)tri, (void)dl, (void)limb, (void)pose
  // The wrapping cases pick starts whose 32-bit sum looks valid: texel start 0xFFFFFFFE plus 4
  // texels gives 2, and list start 0xFFFFFFFF plus 2 triangles gives 1. The loader has to compare
  // without that overflow. For vertices, 1000000 is still accepted, and 1000000.0625 is the next
  // float above it; it is refused with the same message as NaN.
  const Case cases[] = {
      {"valid", EDIT { UNUSED; }, nullptr},
      {"magic", EDIT { UNUSED; b.bytes[0] = 'X'; }, "host_mesh: bad magic"},
      {"version", EDIT { UNUSED; b.set32(8, 2); }, "host_mesh: unsupported version"},
      {"count limit", EDIT { UNUSED; b.set32(32, 0x100001); }, "host_mesh: count out of range"},
      {"total size", EDIT { UNUSED; b.set32(80, b.u32(80) - 4); }, "host_mesh: total_size mismatch"},
      {"scale 0", EDIT { UNUSED; b.setf(36, 0); }, "host_mesh: bad model_scale"},
      {"scale nan", EDIT { UNUSED; b.setf(36, NAN); }, "host_mesh: bad model_scale"},
      {"scale inf", EDIT { UNUSED; b.setf(36, INFINITY); }, "host_mesh: bad model_scale"},
      {"offset 2", EDIT { UNUSED; b.set32(60, 2); }, "host_mesh: section out of bounds"},
      {"texels 6", EDIT { UNUSED; b.set32(68, 6); }, "host_mesh: section out of bounds"},
      {"offset wraps", EDIT { UNUSED; b.set32(48, 0xFFFFFFF0u); }, "host_mesh: section out of bounds"},
      {"no limbs", EDIT { UNUSED; b.set32(28, 0); }, "host_mesh: empty mesh"},
      {"texture mode", EDIT { UNUSED; b.bytes[tex + 4] = 3; }, "host_mesh: invalid texture record"},
      {"texture mask", EDIT { UNUSED; b.bytes[tex + 7] = 11; }, "host_mesh: invalid texture record"},
      {"texel range wraps", EDIT { UNUSED; b.set32(tex + 8, 0xFFFFFFFEu); }, "host_mesh: invalid texture record"},
      {"texel range", EDIT { UNUSED; b.set32(tex + 8, 1); }, "host_mesh: invalid texture record"},
      {"material texture", EDIT { UNUSED; b.set32(mat + 4, 1); }, "host_mesh: invalid material texture"},
      {"textured without texture", EDIT { UNUSED; b.set32(mat + 4, 0xFFFFFFFFu); },
       "host_mesh: invalid material texture"},
      {"triangle material", EDIT { UNUSED; b.set32(tri + 88, 1); }, "host_mesh: triangle material out of range"},
      {"vertex at the limit", EDIT { UNUSED; b.setf(tri + 4, 1000000.0f); }, nullptr},
      {"vertex beyond", EDIT { UNUSED; b.setf(tri + 4, 1000000.0625f); }, "host_mesh: non-finite vertex"},
      {"vertex nan v", EDIT { UNUSED; b.setf(tri + 60 + 16, NAN); }, "host_mesh: non-finite vertex"},
      {"list range wraps", EDIT { UNUSED; b.set32(dl + 32, 0xFFFFFFFFu); }, "host_mesh: display list range out of bounds"},
      {"list range", EDIT { UNUSED; b.set32(dl + 36, 3); }, "host_mesh: display list range out of bounds"},
      {"limb self parent", EDIT { UNUSED; b.set32(limb, 0); }, "host_mesh: invalid limb record"},
      {"limb list", EDIT { UNUSED; b.set32(limb + 4, 1); }, "host_mesh: invalid limb record"},
      {"limb float", EDIT { UNUSED; b.setf(limb + 28, INFINITY); }, "host_mesh: invalid limb record"},
      {"pose first 1", EDIT { UNUSED; b.set32(pose + 44, 1); }, "host_mesh: invalid pose record"},
      {"pose range wraps", EDIT { UNUSED; b.set32(pose + 44, 0xFFFFFFFFu); }, "host_mesh: invalid pose record"},
      {"pose offset", EDIT { UNUSED; b.setf(pose + 32, NAN); }, "host_mesh: invalid pose record"},
      {"pose rotation", EDIT { UNUSED; b.setf(b.u32(72) + 4, NAN); }, "host_mesh: non-finite pose rotation"},
  };
#undef EDIT
#undef UNUSED
  for (const Case& c : cases) {
    Blob b = base;
    c.edit(b, tex, mat, tri, dl, limb, pose);
    const char* err = "unset";
    HostMesh* m = load(b, &err);
    if (c.message) {
      EXPECT_EQ(m, nullptr) << c.what;
      EXPECT_STREQ(err, c.message) << c.what;
      // Loads the same bytes again without an error pointer, which must be allowed when the load
      // fails too.
      EXPECT_EQ(load(b, nullptr), nullptr) << c.what;
    } else {
      EXPECT_NE(m, nullptr) << c.what << ": " << (err ? err : "");
    }
    // For the refused cases m is null here, so freeing must accept a null mesh.
    host_mesh_free(m);
  }
  const char* err = nullptr;
  // 83 is one byte short of the header. With 84 the header can be read, and the load then fails
  // because the total size stored in it is larger than the size given.
  EXPECT_EQ(host_mesh_load(base.bytes.data(), 83, &err), nullptr);
  EXPECT_STREQ(err, "host_mesh: blob missing or implausible size");
  EXPECT_EQ(host_mesh_load(nullptr, 100, &err), nullptr);
  EXPECT_EQ(host_mesh_load(base.bytes.data(), 84, &err), nullptr);
  EXPECT_STREQ(err, "host_mesh: total_size mismatch");
}

// The expected orders are those of repeated passes in index order, each placing limbs whose parent
// is already placed. For parents {2, 3, -1, 2, 1} the first pass places 2 and 3, the second 0, 1
// and 4.
TEST(MeshLoader, OrdersLimbsParentFirst) {
  struct Case {
    std::vector<int32_t> parents;
    std::vector<uint32_t> order;
  } cases[] = {
      {{1, -1, 0}, {1, 0, 2}},
      {{-1, 2, 0}, {0, 2, 1}},
      {{-1, -1}, {0, 1}},
      {{2, 3, -1, 2, 1}, {2, 3, 0, 1, 4}},
  };
  for (const Case& c : cases) {
    HostMesh* m = load(rule_blob(c.parents));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(m->limb_order, m->limb_order + m->limb_count), c.order);
    host_mesh_free(m);
  }
  // In the second set limb 3 is a proper root, yet 0, 1 and 2 wait for one another, so having a
  // root does not make the set valid.
  for (std::vector<int32_t> cyc : {std::vector<int32_t>{1, 0}, {1, 2, 0, -1}}) {
    const char* err = nullptr;
    EXPECT_EQ(load(rule_blob(cyc), &err), nullptr);
    EXPECT_STREQ(err, "host_mesh: limb parent cycle");
  }
  // A long chain stored child first: each limb needs its own pass.
  std::vector<int32_t> chain(20000);
  // Limb i hangs from limb i + 1 and the last one is the root, so the resulting order is exactly
  // reversed.
  for (size_t i = 0; i < chain.size(); i++) chain[i] = i + 1 < chain.size() ? int32_t(i + 1) : -1;
  HostMesh* m = load(rule_blob(chain));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->limb_order[0], 19999u);
  EXPECT_EQ(m->limb_order[19999], 0u);
  host_mesh_free(m);
}

TEST(MeshLimbs, PlacementAndCallbacks) {
  Blob blob = sample_blob();
  HostMesh* m = load(blob);
  ASSERT_NE(m, nullptr);
  HostMeshDrawParams p;
  host_mesh_draw_params_init(&p);
  p.mesh = m;
  // place_limbs fills one entry per limb, so the array must match the limb count of the sample,
  // which is 2.
  LimbTransform lt[2];
  place_limbs(&p, lt);
  // Child: rotated 90 degrees about z, so x maps to y.
  EXPECT_NEAR(lt[1].matrix[4], 1.0f, 1e-6);
  // The matrices are 3 x 4 in row order: index 4 is row 1, column 0 and index 1 is row 0, column
  // 1. A quarter turn about z puts 1 and -1 there.
  EXPECT_NEAR(lt[1].matrix[1], -1.0f, 1e-6);
  EXPECT_EQ(lt[1].visible, 1);
  float o[3];
  EXPECT_EQ(host_mesh_limb_origin(&p, 1, o), 1);
  EXPECT_EQ(o[2], 3.0f);
  EXPECT_EQ(host_mesh_limb_origin(&p, 2, o), 0);
  // Index 3 is the x translation, so the child's origin moves from x = 1 to 11.
  p.model_matrix[3] = 10;  // the parent's translation carries into the child
  EXPECT_EQ(host_mesh_limb_origin(&p, 1, o), 1);
  EXPECT_EQ(o[0], 11.0f);
  p.pose = 1;  // past the last pose: rest pose
  place_limbs(&p, lt);
  EXPECT_NEAR(lt[1].matrix[4], 1.0f, 1e-6);

  // The callback can replace a limb's display list through d and hides the limb by returning 0.
  // The mesh has lists 0 and 1, so 2 is the first invalid index.
  p.limb_callback = [](void*, uint32_t limb, int32_t* d, float*, float*) -> int32_t {
    if (limb == 0) *d = 2;  // out of range: hidden, no list
    return limb == 1 ? 0 : 1;
  };
  place_limbs(&p, lt);
  EXPECT_EQ(lt[0].visible, 0);
  EXPECT_EQ(lt[0].display_list, -1);
  EXPECT_EQ(lt[1].visible, 0);
  EXPECT_EQ(lt[1].display_list, 1) << "a refusing callback keeps the list";
  host_mesh_free(m);

  float a[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, b2[12] = {0, 1, 0, 1, 1, 0, 0, 2, 0, 0, 1, 3}, sep[12];
  mat_mul(sep, a, b2);
  // The output may be the same array as an input: the product must match the one written to a
  // separate array, which fails if entries are overwritten before they are read.
  mat_mul(a, a, b2);
  EXPECT_EQ(memcmp(a, sep, sizeof a), 0);
  // The last column also adds a's own translation: 1 + 4 + 9 + 4 = 18.
  EXPECT_EQ(sep[3], 1 * 1 + 2 * 2 + 3 * 3 + 4.0f);
  const float rot[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  float c[12];
  // The scale multiplies the rotation part, and a null translation counts as zero.
  host_mesh_matrix_compose(c, rot, 2, nullptr);
  EXPECT_EQ(c[0], 2);
  EXPECT_EQ(c[10], 2);
  EXPECT_EQ(c[3], 0);
}

TEST(MeshTexel, AddressingPerAxis) {
  std::vector<uint32_t> row(16);
  // Each texel holds its own column number, so the returned colour says which column was picked.
  for (uint32_t i = 0; i < 16; i++) row[i] = i;
  // Mode 0 repeats, with period 2^mask or the width when mask is 0: with mask 3, 9 gives column 1.
  // A period wider than the image stops at the last column, so with mask 10, 100 gives 15. Mode 1
  // mirrors: at width 4, 4 gives 3 and 7 gives 0. Mode 2 clamps to the width whatever the mask,
  // and mode 7 behaves like mode 0.
  struct Case {
    int width, mode, mask, s;
    uint32_t col;
  } cases[] = {
      {16, 0, 3, 9, 1},   {16, 0, 3, 8, 0},    {16, 0, 0, -1, 15}, {4, 1, 0, 4, 3},  {4, 1, 0, 5, 2},
      {4, 1, 0, 7, 0},    {4, 1, 0, -1, 0},    {16, 2, 0, -5, 0},  {16, 2, 3, 1000, 15},
      {16, 0, 10, 100, 15}, {16, 7, 0, 17, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(texel(c.width, 1, c.mode, 0, c.mask, 0, row.data(), c.s, 0), c.col)
        << c.width << " mode " << c.mode << " mask " << c.mask << " s " << c.s;
}

// ---- drawing -------------------------------------------------------------

void ortho(void*, float x, float y, float, float* ox, float* oy) {
  *ox = x;
  *oy = y;
}

// Collects triangles in a builder it owns and turns them into a mesh. The mesh is independent of
// the scene, and the test that asked for it has to free it.
struct Scene {
  HostMeshBuilder* b = host_mesh_builder_create();
  ~Scene() { host_mesh_builder_destroy(b); }
  void tri(uint32_t flags, HostMeshVertex a, HostMeshVertex c, HostMeshVertex d, const uint8_t* prim = nullptr) {
    int32_t mat = host_mesh_builder_add_material(b, flags, -1, prim, nullptr);
    // A triangle is refused while no display list is open, so the first call opens one and the
    // later calls share it.
    if (host_mesh_builder_display_list_count(b) == 0) host_mesh_builder_begin_display_list(b, "dl");
    HostMeshVertex v[3] = {a, c, d};
    ASSERT_EQ(host_mesh_builder_add_triangle(b, uint32_t(mat), v), 1);
  }
  HostMesh* mesh() {
    // A mesh without limbs is refused as empty. The added root has no offset or rotation, so
    // vertices keep the coordinates that the test gave them.
    if (host_mesh_builder_limb_count(b) == 0) host_mesh_builder_add_limb(b, -1, 0, kZero3, kZero3);
    Blob blob = finish(b);
    return load(blob);
  }
};

// A pixel buffer in 32-bit ARGB values that a draw writes straight into. It must outlive each draw
// whose parameters point at it.
struct Image {
  int w, h;
  std::vector<uint32_t> px;
  Image(int w_, int h_, uint32_t fill) : w(w_), h(h_), px(size_t(w_) * h_, fill) {}
  uint32_t at(int x, int y) const { return px[size_t(y) * w + x]; }
  void params(HostMeshDrawParams* p, HostMesh* m) {
    // Resets the parameters first, so overrides from an earlier draw, such as stats or samples,
    // must be set again after this call.
    host_mesh_draw_params_init(p);
    p->mesh = m;
    p->project = ortho;
    p->pixels = reinterpret_cast<uint8_t*>(px.data());
    // The pitch is in bytes, four per pixel, not in pixels.
    p->pitch = uint64_t(w) * 4;
    p->width = w;
    p->height = h;
  }
};

TEST(MeshDraw, FillsTheCoveredPixelCentres) {
  Scene s;
  s.tri(HOST_MESH_MAT_SHADE, vert(0, 0, 5, 255, 0, 0), vert(8, 0, 5, 255, 0, 0), vert(0, 8, 5, 255, 0, 0));
  HostMesh* m = s.mesh();
  ASSERT_NE(m, nullptr);
  Image img(16, 16, 0xFF000000);
  HostMeshDrawParams p;
  img.params(&p, m);
  HostMeshDrawStats st;
  p.stats = &st;
  // Centres (x + 0.5, y + 0.5) inside x + y <= 8: the rows hold 8, 7, ... 1.
  EXPECT_EQ(host_mesh_draw(&p), 36);
  EXPECT_EQ(st.pixels_written, 36);
  EXPECT_EQ(st.triangles_submitted, 1);
  EXPECT_EQ(st.triangles_rasterised, 1);
  EXPECT_EQ(st.limbs_drawn, 1);
  EXPECT_EQ(st.max_x, 7);
  EXPECT_EQ(st.max_y, 7);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++)
      EXPECT_EQ(img.at(x, y), x + y <= 7 ? 0xFFFF0000u : 0xFF000000u) << x << "," << y;

  // Facing: counter-clockwise on the image is front-facing.
  struct Cull {
    uint32_t flags;
    int flip;
    int drawn;
  } culls[] = {{HOST_MESH_MAT_CULL_FRONT, 0, 0}, {HOST_MESH_MAT_CULL_BACK, 0, 36},
               {HOST_MESH_MAT_CULL_BACK, 1, 0},  {HOST_MESH_MAT_CULL_FRONT | HOST_MESH_MAT_CULL_BACK, 0, 0}};
  // This triangle counts as front-facing until flip_winding is 1: culling backs keeps its 36
  // pixels, and flipping turns that into 0. Culling both sides leaves nothing.
  for (const Cull& c : culls) {
    Scene s2;
    s2.tri(c.flags, vert(0, 0, 5), vert(8, 0, 5), vert(0, 8, 5));
    HostMesh* m2 = s2.mesh();
    Image i2(16, 16, 0xFF000000);
    i2.params(&p, m2);
    p.flip_winding = c.flip;
    EXPECT_EQ(host_mesh_draw(&p), c.drawn) << c.flags << " flip " << c.flip;
    host_mesh_free(m2);
  }

  img.params(&p, m);
  // A pitch of 63 bytes cannot hold a row of 16 pixels, 64 bytes, so nothing is drawn.
  p.pitch -= 1;
  EXPECT_EQ(host_mesh_draw(&p), 0);
  img.params(&p, m);
  // The scissor spans x from -40 to -20 and does not meet the image at all.
  p.scissor_x = -40;
  p.scissor_w = 20;
  p.scissor_h = 20;
  EXPECT_EQ(host_mesh_draw(&p), 0) << "scissor left of the image";
  img.params(&p, m);
  p.near = 6;  // the triangle lies in front of the near plane
  p.stats = &st;
  EXPECT_EQ(host_mesh_draw(&p), 0);
  EXPECT_EQ(st.triangles_submitted, 1);
  host_mesh_free(m);
}

TEST(MeshDraw, CoverageDepthAndCutout) {
  // A strip x from -1 to 0.5: with 2x2 samples it covers half of column 0
  // (rows 0-3) and a quarter of pixel (0, 4) (y up to 4.5).
  Scene s;
  const uint32_t F = HOST_MESH_MAT_SHADE;
  // The two triangles share the diagonal from (-1, 0) to (0.5, 4.5). Sample (0.25, 3.75) lies
  // exactly on it and still has to be covered; otherwise pixel (0, 3) would have one sample of
  // four instead of two.
  s.tri(F, vert(-1, 0, 5, 255, 0, 0), vert(0.5f, 0, 5, 255, 0, 0), vert(0.5f, 4.5f, 5, 255, 0, 0));
  s.tri(F, vert(-1, 0, 5, 255, 0, 0), vert(0.5f, 4.5f, 5, 255, 0, 0), vert(-1, 4.5f, 5, 255, 0, 0));
  HostMesh* m = s.mesh();
  ASSERT_NE(m, nullptr);
  Image over_black(4, 8, 0xFF000000);
  HostMeshDrawParams p;
  over_black.params(&p, m);
  p.samples = 2;
  EXPECT_EQ(host_mesh_draw(&p), 5);
  EXPECT_EQ(over_black.at(0, 0), 0xFF800000u) << "half covered: 0.5 x 255 + 0.5 = 128";
  EXPECT_EQ(over_black.at(0, 4), 0xFF400000u) << "a quarter: 64";
  EXPECT_EQ(over_black.at(1, 0), 0xFF000000u);

  Image empty(4, 8, 0);
  empty.params(&p, m);
  p.samples = 2;
  p.cutout_empty_dst = 1;
  // One pixel fewer than over black: (0, 4) has one sample of four and is dropped instead of being
  // blended.
  EXPECT_EQ(host_mesh_draw(&p), 4);
  EXPECT_EQ(empty.at(0, 3), 0xFFFF0000u) << "half covered: the colour at full strength";
  EXPECT_EQ(empty.at(0, 4), 0u) << "below half: left alone";
  host_mesh_free(m);

  // Depth: the nearer triangle wins whichever comes first; without depth
  // writes the far one drawn later still shows.
  for (uint32_t far_flags : {0u, uint32_t(HOST_MESH_MAT_NO_DEPTH_WRITE)}) {
    Scene d;
    d.tri(F | far_flags, vert(0, 0, 9, 0, 0, 255), vert(4, 0, 9, 0, 0, 255), vert(0, 4, 9, 0, 0, 255));
    d.tri(F, vert(0, 0, 3, 0, 255, 0), vert(4, 0, 3, 0, 255, 0), vert(0, 4, 3, 0, 255, 0));
    d.tri(F, vert(0, 0, 12, 255, 0, 0), vert(4, 0, 12, 255, 0, 0), vert(0, 4, 12, 255, 0, 0));
    HostMesh* dm = d.mesh();
    Image img(8, 8, 0xFF000000);
    img.params(&p, dm);
    host_mesh_draw(&p);
    // Green at depth 3 covers blue at 9 in both runs, and red at 12 then fails against the stored
    // 3. The flag is set on the blue triangle alone, so it does not change this pixel.
    EXPECT_EQ(img.at(1, 1), 0xFF00FF00u) << far_flags;
    host_mesh_free(dm);
  }
}

TEST(MeshDraw, FarOffScreenCoordinatesAreClipped) {
  // Screen positions far beyond the integer range: the boxes are clamped
  // before they become integers.
  Scene s;
  s.tri(0, vert(-1, -1, 5), vert(3, -1, 5), vert(-1, 3, 5));
  HostMesh* m = s.mesh();
  ASSERT_NE(m, nullptr);
  Image img(16, 16, 0xFF000000);
  HostMeshDrawParams p;
  img.params(&p, m);
  // 1e12 is far above the largest 32-bit integer, about 2.1e9, and converting such a float to an
  // int is undefined in C++.
  p.project = [](void*, float x, float y, float, float* ox, float* oy) {
    *ox = x * 1e12f;
    *oy = y * 1e12f;
  };
  EXPECT_EQ(host_mesh_draw(&p), 16 * 16) << "the triangle covers the whole image";
  // Shifting by 4 puts the corners between -5 and -1 before scaling, so both screen coordinates
  // are negative everywhere.
  p.project = [](void*, float x, float y, float, float* ox, float* oy) {
    *ox = (x - 4) * 1e12f;
    *oy = (y - 4) * 1e12f;
  };
  EXPECT_EQ(host_mesh_draw(&p), 0) << "wholly left of and above the image";
  host_mesh_free(m);
}

TEST(MeshDraw, MaterialColourAndAlpha) {
  const uint8_t prim[4] = {255, 128, 0, 128};
  // In the blended case alpha is 128 / 255, about 0.502: red 255 gives 128 (0x80), green 128 gives
  // 64 (0x40), and the blue behind keeps 127 (0x7F). The alpha test passes from 128 up. Alpha 0
  // leaves the pixel alone even without blending, and the additive case saturates at white.
  struct Case {
    uint32_t flags;
    uint8_t alpha;
    uint32_t want;  // pixel over opaque blue
  } cases[] = {
      {HOST_MESH_MAT_PRIM_RGB, 255, 0xFFFF8000u},
      {HOST_MESH_MAT_PRIM_RGB | HOST_MESH_MAT_PRIM_ALPHA | HOST_MESH_MAT_BLEND, 255, 0xFF80407Fu},
      {HOST_MESH_MAT_SHADE | HOST_MESH_MAT_ALPHA_TEST, 127, 0xFF0000FFu},
      {HOST_MESH_MAT_SHADE | HOST_MESH_MAT_ALPHA_TEST, 128, 0xFFFFFFFFu},
      {HOST_MESH_MAT_SHADE, 0, 0xFF0000FFu},
      {HOST_MESH_MAT_SHADE | HOST_MESH_MAT_ADDITIVE, 255, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    Scene s;
    s.tri(c.flags, vert(0, 0, 5, 255, 255, 255, c.alpha), vert(4, 0, 5, 255, 255, 255, c.alpha),
          vert(0, 4, 5, 255, 255, 255, c.alpha), prim);
    HostMesh* m = s.mesh();
    Image img(8, 8, 0xFF0000FF);
    HostMeshDrawParams p;
    img.params(&p, m);
    host_mesh_draw(&p);
    // The centre of pixel (1, 1) is (1.5, 1.5), well inside the triangle x + y <= 4, so edge rules
    // do not affect the colour.
    EXPECT_EQ(img.at(1, 1), c.want) << std::hex << c.flags << " alpha " << int(c.alpha);
    host_mesh_free(m);
  }
}

}  // namespace
