// Version-1 model blobs ("N64MESHB"): the loaded mesh, its queries, limb
// placement and the software renderer that draws it into 32-bit images.
#pragma once
#include <cstddef>
#include <cstdint>

// Bits that combine in a material's flags. The loader and the builder both tie
// HOST_MESH_MAT_TEXTURED to a valid texture index; the remaining bits are stored as given.
enum : uint32_t {
  HOST_MESH_MAT_TEXTURED = 0x0001,
  HOST_MESH_MAT_SHADE = 0x0002,
  HOST_MESH_MAT_LIT = 0x0004,
  HOST_MESH_MAT_PRIM_RGB = 0x0008,
  HOST_MESH_MAT_PRIM_ALPHA = 0x0010,
  HOST_MESH_MAT_ENV_RGB = 0x0020,
  HOST_MESH_MAT_ENV_ALPHA = 0x0040,
  HOST_MESH_MAT_BLEND = 0x0080,
  HOST_MESH_MAT_ALPHA_TEST = 0x0100,
  HOST_MESH_MAT_CULL_FRONT = 0x0200,
  HOST_MESH_MAT_CULL_BACK = 0x0400,
  HOST_MESH_MAT_BILINEAR = 0x0800,
  HOST_MESH_MAT_NO_DEPTH_WRITE = 0x1000,
  HOST_MESH_MAT_NO_DEPTH_TEST = 0x2000,
  HOST_MESH_MAT_ADDITIVE = 0x4000,
  HOST_MESH_MAT_PRIM_ENV_LERP = 0x8000,
};

// Blob layout.
constexpr size_t kHostMeshHeaderSize = 84;
// Record sizes are those of the packed blob and not of the structs below: a texture record ends in
// a 32-bit texel index where HostMeshTexture holds a pointer. Changing one changes the format for
// both loader and builder.
constexpr size_t kHostMeshTextureRecord = 12;
constexpr size_t kHostMeshMaterialRecord = 16;
// One 4-byte material index and three vertices of 28 bytes: 4 + 3 * 28 = 88.
constexpr size_t kHostMeshTriangleRecord = 88;
constexpr size_t kHostMeshVertexRecord = 28;
constexpr size_t kHostMeshDisplayListRecord = 40;
constexpr size_t kHostMeshLimbRecord = 32;
// A 32-byte name, three offset floats and the index of the first rotation float.
constexpr size_t kHostMeshPoseRecord = 48;
constexpr uint64_t kHostMeshMaxBlob = 67108864;
constexpr uint32_t kHostMeshMaxCount = 0x100000;

// The texels belong to the mesh and are valid only until it is freed.
struct HostMeshTexture {
  uint16_t width, height;
  uint8_t mode_s, mode_t, mask_s, mask_t;
  const uint32_t* texels;
};

// The texture is an index into the mesh's textures, or -1 for none.
struct HostMeshMaterial {
  uint32_t flags;
  int32_t texture;
  uint8_t prim_color[4];
  uint8_t env_color[4];
};

struct HostMeshVertex {
  float x, y, z, u, v;
  int8_t normal[3];
  uint8_t color[4];
};

// The material is chosen per triangle, so one display list can mix materials.
struct HostMeshTriangle {
  uint32_t material;
  HostMeshVertex v[3];
};

// Covers the triangles from first_triangle up to, but not including, first_triangle +
// triangle_count.
struct HostMeshDisplayList {
  char name[32];
  uint32_t first_triangle;
  uint32_t triangle_count;
};

// A parent of -1 marks a root, and a display_list of -1 a limb that only carries its children.
// Rotation is in degrees and gives way to the pose's triple when a pose is selected.
struct HostMeshLimb {
  int32_t parent;
  int32_t display_list;
  float translation[3];
  float rotation[3];
};

struct HostMeshPose {
  char name[32];
  float offset[3];
  const float* rotations;  // limb_count triples
};

struct HostMeshPrivate;

// The arrays are views of storage owned by priv. limb_order lists parents before their children,
// and the bounds describe the rest pose without model_scale.
struct HostMesh {
  uint32_t texture_count, material_count, triangle_count, display_list_count, limb_count, pose_count;
  const HostMeshTexture* textures;
  const HostMeshMaterial* materials;
  const HostMeshTriangle* triangles;
  const HostMeshDisplayList* display_lists;
  const HostMeshLimb* limbs;
  const HostMeshPose* poses;
  const uint32_t* limb_order;
  float model_scale;
  float bounds_min[3], bounds_max[3];
  HostMeshPrivate* priv;
};

typedef void (*HostMeshProjectFn)(void* user, float x, float y, float z, float* out_x, float* out_y);
// Called once per limb during placement; it may rewrite the display list, translation and rotation
// in place, and returns zero to hide the limb.
typedef int32_t (*HostMeshLimbFn)(void* user, uint32_t limb, int32_t* display_list, float* translation,
                                  float* rotation);

struct HostMeshInstance {
  int32_t display_list;
  float matrix[12];
  float alpha;
};

struct HostMeshDrawStats {
  int32_t limbs_drawn, triangles_submitted, triangles_rasterised, pixels_written;
  int32_t min_x, min_y, max_x, max_y;
};

// Fill this with host_mesh_draw_params_init before setting fields: plain zeroes would select pose
// 0 and collapse every point through a zero model matrix.
struct HostMeshDrawParams {
  const HostMesh* mesh;
  int32_t pose;
  float model_matrix[12];
  HostMeshProjectFn project;
  void* project_user;
  float near;
  HostMeshLimbFn limb_callback;
  void* limb_user;
  uint8_t* pixels;
  uint64_t pitch;
  int32_t width, height;
  int32_t scissor_x, scissor_y, scissor_w, scissor_h;
  int32_t samples;
  int32_t flip_winding;
  float light_dir[3];
  float ambient;
  float diffuse;
  float tint[4];
  int32_t cutout_empty_dst;
  const HostMeshInstance* instances;
  int32_t instance_count;
  HostMeshDrawStats* stats;
};

// The matrix includes all parents and the model matrix. display_list is a valid index whenever
// visible is nonzero, and may be -1 otherwise.
struct LimbTransform {
  float matrix[12];
  int32_t display_list;
  int32_t visible;
};

// Loads a blob; null with a constant message in *error on failure.
HostMesh* host_mesh_load(const void* data, uint64_t length, const char** error);
void host_mesh_free(HostMesh* mesh);
int32_t host_mesh_find_display_list(const HostMesh* mesh, const char* name);
int32_t host_mesh_find_pose(const HostMesh* mesh, const char* name);
int32_t host_mesh_display_list_bounds(const HostMesh* mesh, int32_t index, float* out_min, float* out_max);

void host_mesh_draw_params_init(HostMeshDrawParams* params);
// dst = a * b (3x4 matrices with an implied last row 0 0 0 1); dst may alias.
void mat_mul(float* dst, const float* a, const float* b);
float* host_mesh_matrix_compose(float* out, const float* rotation, float scale, const float* translation);
// Needs non-null params with a mesh set, and room in out for limb_count entries.
void place_limbs(const HostMeshDrawParams* params, LimbTransform* out);
int32_t host_mesh_limb_origin(const HostMeshDrawParams* params, int32_t limb, float* out);

// Draws the mesh; the number of image pixels written.
int32_t host_mesh_draw(const HostMeshDrawParams* params);

// Texture fetch with per-axis addressing (wrap, mirror, clamp and masks).
uint32_t texel(int width, int height, int mode_s, int mode_t, int mask_s, int mask_t, const uint32_t* texels,
               int s, int t);
