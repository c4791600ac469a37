/*
 * Collects textures, materials, triangles, limbs and poses in growing arrays and packs them into a
 * version-1 blob that the mesh loader reads. Items refer to each other by index, so textures come
 * before the materials that use them, and materials and an open display list before triangles.
 * Limb parents and pose sizes are checked only at the end, which leaves their order free. A failed
 * array growth sets a lasting flag on the builder, and finishing then refuses to produce a blob.
 */
#include "mesh/host_mesh_builder.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// Holds an index and not a pointer to its texels, because the shared texel array may move when it
// grows.
struct BTexture {
  uint16_t width, height;
  uint8_t mode_s, mode_t, mask_s, mask_t;
  uint32_t first_texel;
};
// The fields fill 16 bytes without padding, which is what allows materials to be compared with
// memcmp.
struct BMaterial {
  uint32_t flags;
  int32_t texture;
  uint8_t prim[4], env[4];
};
struct BTriangle {
  uint32_t material;
  HostMeshVertex v[3];
};
struct BDisplayList {
  char name[32];
  uint32_t first_triangle, triangle_count;
};
struct BLimb {
  int32_t parent, display_list;
  float translation[3], rotation[3];
};
// first_rotation counts floats, not triples. limb_count is kept for the check at the end and is
// not written to the blob.
struct BPose {
  char name[32];
  float offset[3];
  uint32_t first_rotation, limb_count;
};

// Growable array for plain data, moved with realloc. Reserving does not change count: callers
// write the new element and then raise the count themselves. There is no destructor, so the
// builder frees data explicitly.
template <typename T>
struct Array {
  T* data = nullptr;
  uint32_t count = 0, capacity = 0;
  // Room for `more` further elements; false (array unchanged) when it fails.
  bool reserve(uint64_t more, int32_t* oom) {
    const uint64_t need = uint64_t(count) + more;
    if (need <= capacity) return true;
    // Capacity starts at 16 and doubles until the request fits: 16 used elements plus 20 more need
    // 36, so it goes to 32 and then 64.
    uint64_t cap = capacity ? capacity : 16;
    while (cap < need) cap *= 2;
    // Capacity is stored in 32 bits, so a larger one is treated like a failed allocation.
    void* p = cap <= 0xFFFFFFFFull ? realloc(data, size_t(cap) * sizeof(T)) : nullptr;
    if (!p) {
      *oom = 1;
      // A failed realloc leaves the old block in place, so data and capacity still describe it.
      return false;
    }
    data = static_cast<T*>(p);
    capacity = uint32_t(cap);
    return true;
  }
};

// Names are cut to 31 characters, and callers compare the cut form, so two names that differ only
// later count as duplicates. Clearing the field first gives the bytes after the name a fixed value
// in the blob.
void store_name(char* dst, const char* src) {
  memset(dst, 0, 32);
  strncpy(dst, src, 31);
}

// Output buffer that doubles from 4 KiB; after a failed growth it writes nothing.
struct Out {
  uint8_t* data = nullptr;
  uint64_t size = 0, capacity = 0;
  // Once set, later writes do nothing, so the writer can emit the whole blob and check for failure
  // a single time.
  bool failed = false;
  void put(const void* p, size_t n) {
    if (failed) return;
    if (size + n > capacity) {
      uint64_t cap = capacity ? capacity : 4096;
      while (cap < size + n) cap *= 2;
      void* q = realloc(data, size_t(cap));
      if (!q) {
        failed = true;
        return;
      }
      data = static_cast<uint8_t*>(q);
      capacity = cap;
    }
    memcpy(data + size, p, n);
    size += n;
  }
  void u32(uint32_t v) { put(&v, 4); }
  void f32(float v) { put(&v, 4); }
};

}  // namespace

// The limb, texture and material indices handed to callers are positions in these arrays. Nothing
// is ever removed, so they stay valid for the builder's life.
struct HostMeshBuilder {
  Array<BTexture> textures;
  Array<BMaterial> materials;
  Array<BTriangle> triangles;
  Array<BDisplayList> display_lists;
  Array<BLimb> limbs;
  Array<BPose> poses;
  Array<uint32_t> texels;
  Array<float> rotations;
  int32_t current_display_list;
  float model_scale;
  int32_t out_of_memory;
};

HostMeshBuilder* host_mesh_builder_create() {
  // Zeroed memory is the empty state of every array, so only the fields with other defaults are
  // set below. A current_display_list of -1 means none has been opened.
  auto* b = static_cast<HostMeshBuilder*>(calloc(1, sizeof(HostMeshBuilder)));
  if (!b) return nullptr;
  b->current_display_list = -1;
  b->model_scale = 1.0f;
  return b;
}

void host_mesh_builder_destroy(HostMeshBuilder* b) {
  if (!b) return;
  free(b->textures.data);
  free(b->materials.data);
  free(b->triangles.data);
  free(b->display_lists.data);
  free(b->limbs.data);
  free(b->poses.data);
  free(b->texels.data);
  free(b->rotations.data);
  free(b);
}

// Returns the index of an identical earlier texture if there is one, so repeated images are stored
// once; returns -1 on bad arguments or lack of memory.
int32_t host_mesh_builder_add_texture(HostMeshBuilder* b, uint16_t width, uint16_t height, uint8_t mode_s,
                                      uint8_t mode_t, uint8_t mask_s, uint8_t mask_t, const uint32_t* texels) {
  if (!b || !texels || width < 1 || width > 1024 || height < 1 || height > 1024) return -1;
  const size_t n = size_t(width) * height;
  for (uint32_t i = 0; i < b->textures.count; i++) {
    const BTexture& t = b->textures.data[i];
    // The sizes are compared before the texels, so the memcmp cannot read past the end of the
    // stored texture.
    if (t.width == width && t.height == height && t.mode_s == mode_s && t.mode_t == mode_t &&
        t.mask_s == mask_s && t.mask_t == mask_t &&
        memcmp(b->texels.data + t.first_texel, texels, n * 4) == 0)
      return int32_t(i);
  }
  // Both reservations come before any write, so a failure of the second cannot leave texels
  // without a texture record.
  if (!b->texels.reserve(n, &b->out_of_memory) || !b->textures.reserve(1, &b->out_of_memory)) return -1;
  BTexture t{width, height, mode_s, mode_t, mask_s, mask_t, b->texels.count};
  memcpy(b->texels.data + b->texels.count, texels, n * 4);
  b->texels.count += uint32_t(n);
  b->textures.data[b->textures.count] = t;
  return int32_t(b->textures.count++);
}

int32_t host_mesh_builder_add_material(HostMeshBuilder* b, uint32_t flags, int32_t texture, const uint8_t* prim,
                                       const uint8_t* env) {
  if (!b) return -1;
  if (flags & HOST_MESH_MAT_TEXTURED) {
    if (texture < 0 || uint32_t(texture) >= b->textures.count) return -1;
  } else {
    // Dropping the unused index lets untextured materials that are otherwise equal share one
    // entry.
    texture = -1;
  }
  // A null color leaves opaque white in place.
  BMaterial m{flags, texture, {255, 255, 255, 255}, {255, 255, 255, 255}};
  if (prim) memcpy(m.prim, prim, 4);
  if (env) memcpy(m.env, env, 4);
  for (uint32_t i = 0; i < b->materials.count; i++)
    if (memcmp(&b->materials.data[i], &m, sizeof m) == 0) return int32_t(i);
  if (!b->materials.reserve(1, &b->out_of_memory)) return -1;
  b->materials.data[b->materials.count] = m;
  return int32_t(b->materials.count++);
}

// Opens a list that receives all triangles until the next one is begun; there is no closing call.
// A name already in use gives -1 and leaves the current list open.
int32_t host_mesh_builder_begin_display_list(HostMeshBuilder* b, const char* name) {
  if (!b || !name || !*name) return -1;
  BDisplayList d{};
  store_name(d.name, name);
  for (uint32_t i = 0; i < b->display_lists.count; i++)
    if (strcmp(b->display_lists.data[i].name, d.name) == 0) return -1;
  if (!b->display_lists.reserve(1, &b->out_of_memory)) return -1;
  // Triangles are only appended, and only to the newest list, so a start and a count describe each
  // list fully.
  d.first_triangle = b->triangles.count;
  b->display_lists.data[b->display_lists.count] = d;
  b->current_display_list = int32_t(b->display_lists.count);
  return int32_t(b->display_lists.count++);
}

// Returns 1 or 0, not an index, and refuses triangles before the first display list is open.
int32_t host_mesh_builder_add_triangle(HostMeshBuilder* b, uint32_t material, const HostMeshVertex* vertices) {
  if (!b || !vertices || b->current_display_list < 0 || material >= b->materials.count) return 0;
  if (!b->triangles.reserve(1, &b->out_of_memory)) return 0;
  BTriangle& t = b->triangles.data[b->triangles.count++];
  t.material = material;
  memcpy(t.v, vertices, sizeof t.v);
  b->display_lists.data[b->current_display_list].triangle_count++;
  return 1;
}

// The parent is stored unchecked so that a child can be added before its parent. The display list,
// in contrast, must already exist.
int32_t host_mesh_builder_add_limb(HostMeshBuilder* b, int32_t parent, int32_t display_list,
                                   const float* translation, const float* rotation) {
  if (!b || !translation || !rotation) return -1;
  if (display_list != -1 && (display_list < 0 || uint32_t(display_list) >= b->display_lists.count)) return -1;
  if (!b->limbs.reserve(1, &b->out_of_memory)) return -1;
  BLimb& l = b->limbs.data[b->limbs.count];
  l.parent = parent;
  l.display_list = display_list;
  memcpy(l.translation, translation, sizeof l.translation);
  memcpy(l.rotation, rotation, sizeof l.rotation);
  return int32_t(b->limbs.count++);
}

// The count is in triples, one per limb, and is compared with the number of limbs only at the end,
// so poses may be added before the limbs.
int32_t host_mesh_builder_add_pose(HostMeshBuilder* b, const char* name, const float* offset,
                                   const float* rotations, uint32_t count) {
  if (!b || !name || !offset || !rotations || count == 0) return -1;
  BPose p{};
  store_name(p.name, name);
  for (uint32_t i = 0; i < b->poses.count; i++)
    if (strcmp(b->poses.data[i].name, p.name) == 0) return -1;
  if (!b->rotations.reserve(3ull * count, &b->out_of_memory) || !b->poses.reserve(1, &b->out_of_memory))
    return -1;
  memcpy(p.offset, offset, sizeof p.offset);
  // Poses sit one after another in the shared array: with 2 limbs each takes 6 floats, so the
  // second pose starts at 6.
  p.first_rotation = b->rotations.count;
  p.limb_count = count;
  memcpy(b->rotations.data + b->rotations.count, rotations, sizeof(float) * 3 * count);
  b->rotations.count += 3 * count;
  b->poses.data[b->poses.count] = p;
  return int32_t(b->poses.count++);
}

void host_mesh_builder_set_model_scale(HostMeshBuilder* b, float scale) {
  // The comparison is also false for NaN, so such a scale is ignored and the previous one stays.
  if (b && scale > 0) b->model_scale = scale;
}

uint32_t host_mesh_builder_texture_count(const HostMeshBuilder* b) { return b ? b->textures.count : 0; }
uint32_t host_mesh_builder_material_count(const HostMeshBuilder* b) { return b ? b->materials.count : 0; }
uint32_t host_mesh_builder_triangle_count(const HostMeshBuilder* b) { return b ? b->triangles.count : 0; }
uint32_t host_mesh_builder_display_list_count(const HostMeshBuilder* b) {
  return b ? b->display_lists.count : 0;
}
uint32_t host_mesh_builder_limb_count(const HostMeshBuilder* b) { return b ? b->limbs.count : 0; }

// Leaves the builder unchanged, so more can be added and another blob made. Returns 1 on success;
// on failure it returns 0 and does not write the blob or size outputs. The blob comes from realloc
// and belongs to the caller.
int32_t host_mesh_builder_finish(const HostMeshBuilder* b, uint8_t** out_blob, uint64_t* out_size,
                                 const char** error) {
  auto fail = [&](const char* m) {
    if (error) *error = m;
    return 0;
  };
  if (!b || !out_blob || !out_size) return fail("builder: bad arguments");
  // Reports any earlier failed growth, even if the caller ignored the result of that call.
  if (b->out_of_memory) return fail("builder: out of memory during construction");
  if (!b->triangles.count || !b->display_lists.count || !b->limbs.count || !b->materials.count)
    return fail("builder: empty mesh");
  if (error) *error = nullptr;
  for (uint32_t i = 0; i < b->limbs.count; i++) {
    const int32_t p = b->limbs.data[i].parent;
    // Tests range and self-reference only; a cycle through several limbs is refused by the loader.
    if (p != -1 && (p < 0 || uint32_t(p) >= b->limbs.count || uint32_t(p) == i))
      return fail("builder: limb parent out of range");
  }
  for (uint32_t i = 0; i < b->poses.count; i++)
    if (b->poses.data[i].limb_count != b->limbs.count) return fail("builder: pose limb count mismatch");

  // Header: sections packed in order, offsets as 32-bit sums.
  const uint32_t counts[6] = {b->textures.count,      b->materials.count, b->triangles.count,
                              b->display_lists.count, b->limbs.count,     b->poses.count};
  const uint32_t sizes[6] = {uint32_t(kHostMeshTextureRecord),     uint32_t(kHostMeshMaterialRecord),
                             uint32_t(kHostMeshTriangleRecord),    uint32_t(kHostMeshDisplayListRecord),
                             uint32_t(kHostMeshLimbRecord),        uint32_t(kHostMeshPoseRecord)};
  // Each section starts where the last one ends. With one texture, one material and two triangles
  // the offsets are 84, 96 and 112, and display lists start at 288. All sizes are multiples of 4,
  // which keeps the alignment the loader demands.
  uint32_t offsets[6], at = uint32_t(kHostMeshHeaderSize);
  for (int i = 0; i < 6; i++) {
    offsets[i] = at;
    at += counts[i] * sizes[i];
  }
  const uint32_t texels_offset = at, texels_size = b->texels.count * 4u;
  at += texels_size;
  const uint32_t rotations_offset = at, rotations_size = b->rotations.count * 4u;
  at += rotations_size;
  const uint32_t total = at;

  Out o;
  o.put("N64MESHB", 8);
  o.u32(1);
  // The order of these writes fixes the header positions the loader reads: counts from byte 12,
  // scale at 36, section offsets from 40 and the total at 80.
  for (uint32_t c : counts) o.u32(c);
  o.f32(b->model_scale);
  for (uint32_t off : offsets) o.u32(off);
  o.u32(texels_offset);
  o.u32(texels_size);
  o.u32(rotations_offset);
  o.u32(rotations_size);
  o.u32(total);
  for (uint32_t i = 0; i < b->textures.count; i++) {
    const BTexture& t = b->textures.data[i];
    // The 16-bit sizes are split by hand, low byte first: a width of 300 becomes 44, 1.
    const uint8_t r[8] = {uint8_t(t.width), uint8_t(t.width >> 8), uint8_t(t.height), uint8_t(t.height >> 8),
                          t.mode_s,         t.mode_t,             t.mask_s,          t.mask_t};
    o.put(r, 8);
    o.u32(t.first_texel);
  }
  for (uint32_t i = 0; i < b->materials.count; i++) {
    const BMaterial& m = b->materials.data[i];
    o.u32(m.flags);
    o.u32(uint32_t(m.texture));
    o.put(m.prim, 4);
    o.put(m.env, 4);
  }
  for (uint32_t i = 0; i < b->triangles.count; i++) {
    const BTriangle& t = b->triangles.data[i];
    o.u32(t.material);
    // Vertices are written field by field so that the layout does not depend on struct padding.
    // The reserved byte after the normal brings each one to 28 bytes.
    for (const HostMeshVertex& v : t.v) {
      for (float f : {v.x, v.y, v.z, v.u, v.v}) o.f32(f);
      o.put(v.normal, 3);
      const uint8_t reserved = 0;
      o.put(&reserved, 1);
      o.put(v.color, 4);
    }
  }
  for (uint32_t i = 0; i < b->display_lists.count; i++) {
    const BDisplayList& d = b->display_lists.data[i];
    o.put(d.name, 32);
    o.u32(d.first_triangle);
    o.u32(d.triangle_count);
  }
  for (uint32_t i = 0; i < b->limbs.count; i++) {
    const BLimb& l = b->limbs.data[i];
    o.u32(uint32_t(l.parent));
    o.u32(uint32_t(l.display_list));
    for (float f : l.translation) o.f32(f);
    for (float f : l.rotation) o.f32(f);
  }
  for (uint32_t i = 0; i < b->poses.count; i++) {
    const BPose& p = b->poses.data[i];
    o.put(p.name, 32);
    for (float f : p.offset) o.f32(f);
    o.u32(p.first_rotation);
  }
  // An empty array has a null data pointer, which must not reach memcpy.
  if (b->texels.count) o.put(b->texels.data, size_t(b->texels.count) * 4);
  if (b->rotations.count) o.put(b->rotations.data, size_t(b->rotations.count) * 4);
  if (o.failed) {
    free(o.data);
    return fail("builder: out of memory");
  }
  // The written size is counted in 64 bits and total in 32, so this catches header sums that
  // wrapped as well as records that do not match their declared sizes.
  if (o.size != total) {
    free(o.data);
    return fail("builder: size");
  }
  *out_blob = o.data;
  *out_size = o.size;
  return 1;
}
