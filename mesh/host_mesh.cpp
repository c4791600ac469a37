// Model blob loader, mesh queries, draw parameters and limb placement.
#include "mesh/host_mesh.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/bytes.h"

// Owns the heap blocks behind a HostMesh. The public struct exposes most of the same arrays
// through const pointers, and the texel and rotation pointers inside texture and pose records lead
// into texels and rotations here, so these blocks must live as long as the mesh. Each block is
// allocated separately and freed in release.
struct HostMeshPrivate {
  uint8_t* blob;
  uint64_t blob_size;
  HostMeshTexture* textures;
  HostMeshMaterial* materials;
  HostMeshTriangle* triangles;
  HostMeshDisplayList* display_lists;
  HostMeshLimb* limbs;
  HostMeshPose* poses;
  uint32_t* texels;
  float* rotations;
  uint32_t* limb_order;
};

namespace {

// Bounds vertex positions and texture coordinates to a magnitude of one million, besides rejecting
// NaN and infinity. Limb and pose values are held only to the finite test.
bool finite_within(float v) { return std::isfinite(v) && std::fabs(v) <= 1000000.0f; }

// Works on a half-built mesh too: the loader allocates both structs with calloc, so blocks not
// reached yet are null and free ignores them. The private struct goes before the mesh that points
// to it.
void release(HostMesh* m) {
  if (!m) return;
  if (HostMeshPrivate* p = m->priv) {
    free(p->blob);
    free(p->textures);
    free(p->materials);
    free(p->triangles);
    free(p->display_lists);
    free(p->limbs);
    free(p->poses);
    free(p->texels);
    free(p->rotations);
    free(p->limb_order);
    free(p);
  }
  free(m);
}

// Lets the loader drop everything built so far and leave in one return statement. The message is
// stored by pointer, so it has to be a string that outlives the call, such as the literals used
// here.
HostMesh* fail(HostMesh* m, const char** error, const char* message) {
  release(m);
  if (error) *error = message;
  return nullptr;
}

// Takes 31 bytes of the 32-byte name field and forces a terminator, so a blob name that fills its
// field is cut by one character instead of running on.
void copy_name(char* dst, const uint8_t* src) {
  memcpy(dst, src, 31);
  dst[31] = 0;
}

// Limbs placed parent first, in the order of repeated index-order passes
// (a pass places every limb whose parent is a root or already placed,
// counting limbs placed earlier in the same pass), computed in linear time:
// a limb's pass is its parent's when the parent comes before it by index,
// one later otherwise. False when some parent chain never reaches a root.
bool order_limbs(const HostMeshLimb* limbs, uint32_t n, uint32_t* order) {
  // Passes count from 1, which frees 0 to mean unknown. The longest possible chain has n limbs, so
  // no pass exceeds n.
  std::vector<uint32_t> pass(n, 0);  // 0 = not known yet
  std::vector<uint8_t> walking(n, 0);
  for (uint32_t start = 0; start < n; start++) {
    if (pass[start]) continue;
    uint32_t depth = 0, l = start;
    while (true) {  // climb to a root or a limb with a known pass
      // The flag is set only for limbs on the current climb and cleared on the way down, so
      // meeting it again means the chain has closed on itself. The order array is then left half
      // filled, and the caller must discard it.
      if (walking[l]) return false;
      walking[l] = 1;
      // Until the final sort, order serves as the stack of the climb. A limb is pushed at most
      // once per climb, so n entries are enough.
      order[depth++] = l;
      int32_t p = limbs[l].parent;
      if (p < 0 || pass[uint32_t(p)]) break;
      l = uint32_t(p);
    }
    while (depth) {  // and back down
      uint32_t c = order[--depth];
      int32_t p = limbs[c].parent;
      // Limbs are popped from the root end, so the parent's pass is known before its child needs
      // it.
      pass[c] = p < 0 ? 1 : (uint32_t(p) < c ? pass[uint32_t(p)] : pass[uint32_t(p)] + 1);
      walking[c] = 0;
    }
  }
  std::vector<uint32_t> first(size_t(n) + 2, 0);  // counting sort by pass
  // Counting one slot higher makes the prefix sums yield the start of each pass, and the highest
  // slot, n + 1, is why the table has n + 2 entries. With parents {2, 0, -1} the passes are {2, 2,
  // 1}; pass 1 starts at 0 and pass 2 at 1, so the order becomes 2, 0, 1.
  for (uint32_t i = 0; i < n; i++) first[pass[i] + 1]++;
  for (size_t k = 1; k < first.size(); k++) first[k] += first[k - 1];
  for (uint32_t i = 0; i < n; i++) order[first[pass[i]]++] = i;
  return true;
}

// Matrices are row-major 3x4, with the translation in elements 3, 7 and 11. The output must not
// overlap the input point, since each result is written before the next row reads the point again.
void transform(const float* m, const float* p, float* out) {
  for (int r = 0; r < 3; r++) out[r] = m[4 * r] * p[0] + m[4 * r + 1] * p[1] + m[4 * r + 2] * p[2] + m[4 * r + 3];
}

// Computes the box of the mesh in its rest pose under an identity model matrix, so model_scale is
// not included. It reads the public counts and arrays, which therefore have to be filled in first.
// The box stays at zero when memory runs out or no visible limb has a triangle.
void rest_bounds(HostMesh* m) {
  for (int i = 0; i < 3; i++) m->bounds_min[i] = m->bounds_max[i] = 0;
  HostMeshDrawParams dp;
  host_mesh_draw_params_init(&dp);
  dp.mesh = m;
  auto* lt = static_cast<LimbTransform*>(malloc(sizeof(LimbTransform) * m->limb_count));
  if (!lt) return;
  place_limbs(&dp, lt);
  // The box starts inside out, so the first vertex sets both ends.
  float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
  bool any = false;
  for (uint32_t l = 0; l < m->limb_count; l++) {
    // A visible limb has a valid display list index, which makes the lookup below sound; a hidden
    // one may carry -1.
    if (!lt[l].visible) continue;
    const HostMeshDisplayList& d = m->display_lists[lt[l].display_list];
    for (uint32_t t = 0; t < d.triangle_count; t++) {
      for (const HostMeshVertex& v : m->triangles[d.first_triangle + t].v) {
        float p[3] = {v.x, v.y, v.z}, q[3];
        transform(lt[l].matrix, p, q);
        for (int i = 0; i < 3; i++) {
          lo[i] = std::fmin(lo[i], q[i]);
          hi[i] = std::fmax(hi[i], q[i]);
        }
        any = true;
      }
    }
  }
  free(lt);
  if (!any) return;
  for (int i = 0; i < 3; i++) {
    m->bounds_min[i] = lo[i];
    m->bounds_max[i] = hi[i];
  }
}

}  // namespace

// Copies the blob, checks the header and section ranges, then decodes each record into native
// arrays, testing indices before anything follows them. A failure at any step frees the partial
// mesh and returns null. The caller releases a loaded mesh with host_mesh_free.
HostMesh* host_mesh_load(const void* data, uint64_t length, const char** error) {
  if (error) *error = nullptr;
  // The minimum length makes every fixed header read below stay inside the buffer.
  if (!data || length < kHostMeshHeaderSize || length > kHostMeshMaxBlob)
    return fail(nullptr, error, "host_mesh: blob missing or implausible size");
  auto* m = static_cast<HostMesh*>(calloc(1, sizeof(HostMesh)));
  if (!m) return fail(nullptr, error, "host_mesh: out of memory");
  auto* p = static_cast<HostMeshPrivate*>(calloc(1, sizeof(HostMeshPrivate)));
  m->priv = p;
  if (!p) return fail(m, error, "host_mesh: out of memory");
  p->blob = static_cast<uint8_t*>(malloc(length));
  if (!p->blob) return fail(m, error, "host_mesh: out of memory");
  memcpy(p->blob, data, length);
  p->blob_size = length;
  const uint8_t* b = p->blob;

  if (memcmp(b, "N64MESHB", 8) != 0) return fail(m, error, "host_mesh: bad magic");
  if (load_le32(b + 8) != 1) return fail(m, error, "host_mesh: unsupported version");
  uint32_t count[6];
  for (int i = 0; i < 6; i++) {
    count[i] = load_le32(b + 12 + 4 * i);
    // The limit of 2^20 per section also bounds the allocations and keeps the 32-bit loop counters
    // well away from wrapping.
    if (count[i] > kHostMeshMaxCount) return fail(m, error, "host_mesh: count out of range");
  }
  const uint32_t ntex = count[0], nmat = count[1], ntri = count[2], ndl = count[3], nlimb = count[4],
                 npose = count[5];
  // The stored size must equal the length exactly, so both a truncated blob and one with trailing
  // bytes are refused.
  if (load_le32(b + 80) != length) return fail(m, error, "host_mesh: total_size mismatch");
  const float scale = load_le<float>(b + 36);
  if (!std::isfinite(scale) || !(scale > 0)) return fail(m, error, "host_mesh: bad model_scale");
  static const uint64_t kRecord[6] = {kHostMeshTextureRecord,     kHostMeshMaterialRecord,
                                      kHostMeshTriangleRecord,    kHostMeshDisplayListRecord,
                                      kHostMeshLimbRecord,        kHostMeshPoseRecord};
  uint32_t off[6];
  for (int i = 0; i < 6; i++) {
    off[i] = load_le32(b + 40 + 4 * i);
    // 64-bit sums: a 32-bit offset plus at most 2^20 records of 88 bytes.
    if (off[i] % 4 || uint64_t(off[i]) + uint64_t(count[i]) * kRecord[i] > length)
      return fail(m, error, "host_mesh: section out of bounds");
  }
  const uint32_t texels_off = load_le32(b + 64), texels_size = load_le32(b + 68), rot_off = load_le32(b + 72),
                 rot_size = load_le32(b + 76);
  // These two sections are measured in bytes rather than records, and both must hold whole 32-bit
  // values.
  if (texels_off % 4 || texels_size % 4 || rot_off % 4 || rot_size % 4 ||
      uint64_t(texels_off) + texels_size > length || uint64_t(rot_off) + rot_size > length)
    return fail(m, error, "host_mesh: section out of bounds");
  // Textures and poses are optional; a mesh without any of the other four kinds is refused.
  if (!ntri || !ndl || !nlimb || !nmat) return fail(m, error, "host_mesh: empty mesh");

  // Only whole triples are kept: a 40-byte rotation section holds 10 floats, giving 3 triples, so
  // 9 floats are copied.
  const uint32_t ntexels = texels_size / 4, nfloats = rot_size / 4, ntriples = nfloats / 3;
  // Optional arrays get at least one element, so a null result can be read as out of memory and
  // not as an empty section.
  p->textures = static_cast<HostMeshTexture*>(calloc(ntex ? ntex : 1, sizeof(HostMeshTexture)));
  p->materials = static_cast<HostMeshMaterial*>(calloc(nmat, sizeof(HostMeshMaterial)));
  p->triangles = static_cast<HostMeshTriangle*>(calloc(ntri, sizeof(HostMeshTriangle)));
  p->display_lists = static_cast<HostMeshDisplayList*>(calloc(ndl, sizeof(HostMeshDisplayList)));
  p->limbs = static_cast<HostMeshLimb*>(calloc(nlimb, sizeof(HostMeshLimb)));
  p->poses = static_cast<HostMeshPose*>(calloc(npose ? npose : 1, sizeof(HostMeshPose)));
  p->texels = static_cast<uint32_t*>(calloc(ntexels ? ntexels : 1, 4));
  p->rotations = static_cast<float*>(calloc(ntriples ? size_t(ntriples) * 3 : 3, sizeof(float)));
  if (!p->textures || !p->materials || !p->triangles || !p->display_lists || !p->limbs || !p->poses ||
      !p->texels || !p->rotations)
    return fail(m, error, "host_mesh: out of memory");
  for (uint32_t i = 0; i < ntexels; i++) p->texels[i] = load_le32(b + texels_off + 4ull * i);
  for (uint32_t i = 0; i < ntriples * 3; i++) p->rotations[i] = load_le<float>(b + rot_off + 4ull * i);

  for (uint32_t i = 0; i < ntex; i++) {
    const uint8_t* r = b + off[0] + 12ull * i;
    HostMeshTexture& t = p->textures[i];
    t.width = load_le16(r);
    t.height = load_le16(r + 2);
    t.mode_s = r[4];
    t.mode_t = r[5];
    t.mask_s = r[6];
    t.mask_t = r[7];
    const uint32_t first = load_le32(r + 8);
    // The texel range is summed in 64 bits, so a large first index cannot wrap around and pass.
    if (t.width < 1 || t.width > 1024 || t.height < 1 || t.height > 1024 || t.mode_s > 2 || t.mode_t > 2 ||
        t.mask_s > 10 || t.mask_t > 10 || uint64_t(first) + uint64_t(t.width) * t.height > ntexels)
      return fail(m, error, "host_mesh: invalid texture record");
    // Textures hold no texels of their own; records may point at the same range of the shared
    // array.
    t.texels = p->texels + first;
  }
  for (uint32_t i = 0; i < nmat; i++) {
    const uint8_t* r = b + off[1] + 16ull * i;
    HostMeshMaterial& mt = p->materials[i];
    mt.flags = load_le32(r);
    mt.texture = int32_t(load_le32(r + 4));
    memcpy(mt.prim_color, r + 8, 4);
    memcpy(mt.env_color, r + 12, 4);
    // -1 stands for no texture and is refused when the textured flag is set. An untextured
    // material may still name a texture, provided the index exists.
    if (mt.texture < -1 || (mt.texture >= 0 && uint32_t(mt.texture) >= ntex) ||
        ((mt.flags & HOST_MESH_MAT_TEXTURED) && mt.texture == -1))
      return fail(m, error, "host_mesh: invalid material texture");
  }
  for (uint32_t i = 0; i < ntri; i++) {
    const uint8_t* r = b + off[2] + 88ull * i;
    HostMeshTriangle& t = p->triangles[i];
    t.material = load_le32(r);
    if (t.material >= nmat) return fail(m, error, "host_mesh: triangle material out of range");
    for (int k = 0; k < 3; k++) {
      // Vertices follow the 4-byte material index, 28 bytes apart: five floats, three normal
      // bytes, one byte that is skipped, then four color bytes at offset 24.
      const uint8_t* vr = r + 4 + 28 * k;
      HostMeshVertex& v = t.v[k];
      v.x = load_le<float>(vr);
      v.y = load_le<float>(vr + 4);
      v.z = load_le<float>(vr + 8);
      v.u = load_le<float>(vr + 12);
      v.v = load_le<float>(vr + 16);
      memcpy(v.normal, vr + 20, 3);
      memcpy(v.color, vr + 24, 4);
      if (!finite_within(v.x) || !finite_within(v.y) || !finite_within(v.z) || !finite_within(v.u) ||
          !finite_within(v.v))
        return fail(m, error, "host_mesh: non-finite vertex");
    }
  }
  for (uint32_t i = 0; i < ndl; i++) {
    const uint8_t* r = b + off[3] + 40ull * i;
    HostMeshDisplayList& d = p->display_lists[i];
    copy_name(d.name, r);
    d.first_triangle = load_le32(r + 32);
    d.triangle_count = load_le32(r + 36);
    // An empty list may start at ntri itself, since its range covers nothing.
    if (uint64_t(d.first_triangle) + d.triangle_count > ntri)
      return fail(m, error, "host_mesh: display list range out of bounds");
  }
  for (uint32_t i = 0; i < nlimb; i++) {
    const uint8_t* r = b + off[4] + 32ull * i;
    HostMeshLimb& l = p->limbs[i];
    l.parent = int32_t(load_le32(r));
    l.display_list = int32_t(load_le32(r + 4));
    // A parent may come later in the index order, so only range and self-reference are tested
    // here; longer cycles are found by order_limbs.
    bool ok = (l.parent == -1 || (l.parent >= 0 && uint32_t(l.parent) < nlimb && uint32_t(l.parent) != i)) &&
              (l.display_list == -1 || (l.display_list >= 0 && uint32_t(l.display_list) < ndl));
    for (int k = 0; k < 3; k++) {
      l.translation[k] = load_le<float>(r + 8 + 4 * k);
      l.rotation[k] = load_le<float>(r + 20 + 4 * k);
      ok = ok && std::isfinite(l.translation[k]) && std::isfinite(l.rotation[k]);
    }
    if (!ok) return fail(m, error, "host_mesh: invalid limb record");
  }
  // Ordering has to wait until all limbs have passed their checks, because order_limbs uses parent
  // values as indices without testing them.
  p->limb_order = static_cast<uint32_t*>(malloc(sizeof(uint32_t) * nlimb));
  if (!p->limb_order) return fail(m, error, "host_mesh: out of memory");
  if (!order_limbs(p->limbs, nlimb, p->limb_order)) return fail(m, error, "host_mesh: limb parent cycle");
  for (uint32_t i = 0; i < npose; i++) {
    const uint8_t* r = b + off[5] + 48ull * i;
    HostMeshPose& ps = p->poses[i];
    copy_name(ps.name, r);
    bool ok = true;
    for (int k = 0; k < 3; k++) {
      ps.offset[k] = load_le<float>(r + 32 + 4 * k);
      ok = ok && std::isfinite(ps.offset[k]);
    }
    const uint32_t first = load_le32(r + 44);
    // The start counts floats and must fall on a triple. As the end is then a multiple of 3 too,
    // testing it against nfloats also keeps it within the triples copied: with 10 floats and 3
    // limbs only start 0 fits, ending at 9.
    if (!ok || first % 3 || uint64_t(first) + 3ull * nlimb > nfloats)
      return fail(m, error, "host_mesh: invalid pose record");
    ps.rotations = p->rotations + first;
    // Rotations are checked through the poses that use them, so floats outside every pose are not
    // tested.
    for (uint32_t k = 0; k < 3ull * nlimb; k++)
      if (!std::isfinite(ps.rotations[k])) return fail(m, error, "host_mesh: non-finite pose rotation");
  }
  // The public fields are filled only after all sections have passed, and before rest_bounds,
  // which works through them.
  m->texture_count = ntex;
  m->material_count = nmat;
  m->triangle_count = ntri;
  m->display_list_count = ndl;
  m->limb_count = nlimb;
  m->pose_count = npose;
  m->textures = p->textures;
  m->materials = p->materials;
  m->triangles = p->triangles;
  m->display_lists = p->display_lists;
  m->limbs = p->limbs;
  m->poses = p->poses;
  m->limb_order = p->limb_order;
  m->model_scale = scale;
  rest_bounds(m);
  return m;
}

void host_mesh_free(HostMesh* mesh) { release(mesh); }

// Returns the first match or -1. Stored names end within 32 bytes, so a searched name longer than
// 31 characters cannot match, even if its first 31 do.
int32_t host_mesh_find_display_list(const HostMesh* mesh, const char* name) {
  if (!mesh || !name) return -1;
  for (uint32_t i = 0; i < mesh->display_list_count; i++)
    if (strncmp(mesh->display_lists[i].name, name, 32) == 0) return int32_t(i);
  return -1;
}

// Follows the same matching rules as display lists. The -1 for an unknown name is also the value
// that selects the rest pose in the draw parameters.
int32_t host_mesh_find_pose(const HostMesh* mesh, const char* name) {
  if (!mesh || !name) return -1;
  for (uint32_t i = 0; i < mesh->pose_count; i++)
    if (strncmp(mesh->poses[i].name, name, 32) == 0) return int32_t(i);
  return -1;
}

// Gives the box in the list's own coordinates, with no limb or model matrix applied. A bad index
// or an empty list returns 0 and leaves the outputs untouched; either output may be null.
int32_t host_mesh_display_list_bounds(const HostMesh* mesh, int32_t index, float* out_min, float* out_max) {
  if (!mesh || index < 0 || uint32_t(index) >= mesh->display_list_count) return 0;
  const HostMeshDisplayList& d = mesh->display_lists[index];
  if (!d.triangle_count) return 0;
  float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
  for (uint32_t t = 0; t < d.triangle_count; t++)
    for (const HostMeshVertex& v : mesh->triangles[d.first_triangle + t].v) {
      const float p[3] = {v.x, v.y, v.z};
      for (int i = 0; i < 3; i++) {
        lo[i] = std::fmin(lo[i], p[i]);
        hi[i] = std::fmax(hi[i], p[i]);
      }
    }
  if (out_min) memcpy(out_min, lo, sizeof lo);
  if (out_max) memcpy(out_max, hi, sizeof hi);
  return 1;
}

// ---- draw parameters and limb placement ---------------------------------

void host_mesh_draw_params_init(HostMeshDrawParams* params) {
  if (!params) return;
  // Zeroing leaves the pointers and callbacks unset; the lines below set the fields whose default
  // is not zero.
  memset(params, 0, sizeof *params);
  params->pose = -1;
  // Elements 0, 5 and 10 are the diagonal of the 3x4 matrix, which makes it the identity.
  params->model_matrix[0] = params->model_matrix[5] = params->model_matrix[10] = 1.0f;
  params->near = 1.0f;
  params->samples = 1;
  params->light_dir[2] = -1.0f;
  params->ambient = 1.0f;
  for (float& t : params->tint) t = 1.0f;
}

void mat_mul(float* dst, const float* a, const float* b) {
  // The product is built in a local array because callers pass the same matrix as source and
  // destination.
  float r[12];
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 4; j++)
      r[4 * i + j] = a[4 * i] * b[j] + a[4 * i + 1] * b[4 + j] + a[4 * i + 2] * b[8 + j];
    // Only the translation column meets the implied last row of b, whose 1 adds a's own
    // translation. With identity rotations and x translations 5 and 2, the result is 7.
    r[4 * i + 3] += a[4 * i + 3];
  }
  memcpy(dst, r, sizeof r);
}

// Expands a row-major 3x3 rotation to a 3x4 matrix. The scale applies to the rotation part and not
// to the translation; a null translation means zero.
float* host_mesh_matrix_compose(float* out, const float* rotation, float scale, const float* translation) {
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 3; c++) out[4 * r + c] = rotation[3 * r + c] * scale;
    out[4 * r + 3] = translation ? translation[r] : 0.0f;
  }
  return out;
}

// Fills one entry per limb, indexed by limb number and not by placement order, so out needs room
// for limb_count entries. A pose index outside the mesh falls back to the limbs' own rotations.
// Neither the pose's offset nor model_scale is applied here.
void place_limbs(const HostMeshDrawParams* params, LimbTransform* out) {
  const HostMesh* m = params->mesh;
  const bool posed = params->pose >= 0 && uint32_t(params->pose) < m->pose_count;
  constexpr float kDegToRad = 0.017453292f;
  for (uint32_t i = 0; i < m->limb_count; i++) {
    const uint32_t L = m->limb_order[i];
    const HostMeshLimb& limb = m->limbs[L];
    float t[3], r[3];
    // Translation and rotation are copied so that the callback can change them for this placement
    // without touching the mesh.
    memcpy(t, limb.translation, sizeof t);
    memcpy(r, posed ? m->poses[params->pose].rotations + 3ull * L : limb.rotation, sizeof r);
    int32_t d = limb.display_list;
    int32_t visible;
    if (params->limb_callback) {
      // A zero result hides the limb, but its matrix is still computed below, so its children keep
      // their place.
      int32_t shown = params->limb_callback(params->limb_user, L, &d, t, r);
      // An index outside the mesh hides the limb, which keeps the rule that a visible entry can be
      // used to index display_lists directly.
      if (d < -1 || (d >= 0 && uint32_t(d) >= m->display_list_count)) {
        d = -1;
        visible = 0;
      } else {
        visible = shown != 0 && d != -1;
      }
    } else {
      visible = d >= 0;
    }
    const float cx = cosf(r[0] * kDegToRad), sx = sinf(r[0] * kDegToRad);
    const float cy = cosf(r[1] * kDegToRad), sy = sinf(r[1] * kDegToRad);
    const float cz = cosf(r[2] * kDegToRad), sz = sinf(r[2] * kDegToRad);
    const float T[12] = {1, 0, 0, t[0], 0, 1, 0, t[1], 0, 0, 1, t[2]};
    const float Rz[12] = {cz, -sz, 0, 0, sz, cz, 0, 0, 0, 0, 1, 0};
    const float Ry[12] = {cy, 0, sy, 0, 0, 1, 0, 0, -sy, 0, cy, 0};
    const float Rx[12] = {1, 0, 0, 0, 0, cx, -sx, 0, 0, sx, cx, 0};
    float local[12];
    // The product T * Rz * Ry * Rx turns a point about x first, then y, then z, and moves it last.
    // With 90 degrees on x and z, (0, 1, 0) goes to (0, 0, 1) and stays there; the reverse order
    // would give (-1, 0, 0).
    mat_mul(local, T, Rz);
    mat_mul(local, local, Ry);
    mat_mul(local, local, Rx);
    // Walking limb_order guarantees that the parent's matrix has been written by now. Index order
    // would not, as a parent may have a higher index than its child.
    const float* parent = limb.parent >= 0 ? out[limb.parent].matrix : params->model_matrix;
    mat_mul(out[L].matrix, parent, local);
    out[L].display_list = d;
    out[L].visible = visible;
  }
}

// Places the whole skeleton to find one limb, so a limb callback runs for every limb on each call.
// Returns 0, with out untouched, on bad arguments or lack of memory.
int32_t host_mesh_limb_origin(const HostMeshDrawParams* params, int32_t limb, float* out) {
  if (!params || !params->mesh || !out || limb < 0 || uint32_t(limb) >= params->mesh->limb_count) return 0;
  auto* lt = static_cast<LimbTransform*>(malloc(sizeof(LimbTransform) * params->mesh->limb_count));
  if (!lt) return 0;
  place_limbs(params, lt);
  out[0] = lt[limb].matrix[3];
  out[1] = lt[limb].matrix[7];
  out[2] = lt[limb].matrix[11];
  free(lt);
  return 1;
}
