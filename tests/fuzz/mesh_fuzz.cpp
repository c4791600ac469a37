// Fuzz entry: the model blob loader, and a small draw of whatever loads.
// Byte 0 picks the mode:
//   bit 0 clear: the rest is the blob as it stands;
//   bit 0 set:   the rest fills the records of a blob whose header (six
//                small counts, packed offsets, sizes) is made consistent
//                here, so inputs reach the record rules and the renderer.
// Bits 1-2 give the samples per pixel, bits 3-7 the pose.
#include <cstdint>
#include <cstring>
#include <vector>

#include "mesh/host_mesh.h"

namespace {

void project(void*, float x, float y, float z, float* ox, float* oy) {
  *ox = 16 + 8 * x / z;
  *oy = 16 + 8 * y / z;
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { memcpy(&b[at], &v, 4); }

std::vector<uint8_t> structured(const uint8_t* data, size_t size) {
  if (size < 8) return {};
  static const uint32_t kRecord[6] = {12, 16, 88, 40, 32, 48};
  uint32_t counts[6];
  for (int i = 0; i < 6; i++) counts[i] = data[i] % 5;
  const uint32_t texels = 4u * (data[6] % 64), rotations = 4u * (data[7] % 64);
  data += 8;
  size -= 8;
  uint32_t at = 84, offsets[6];
  for (int i = 0; i < 6; i++) {
    offsets[i] = at;
    at += counts[i] * kRecord[i];
  }
  const uint32_t texels_off = at, rot_off = at + texels, total = at + texels + rotations;
  std::vector<uint8_t> b(total, 0);
  memcpy(b.data() + 84, data, size < total - 84 ? size : total - 84);
  memcpy(b.data(), "N64MESHB", 8);
  put32(b, 8, 1);
  for (int i = 0; i < 6; i++) put32(b, 12 + 4 * i, counts[i]);
  const float scale = 1.0f;
  memcpy(&b[36], &scale, 4);
  for (int i = 0; i < 6; i++) put32(b, 40 + 4 * i, offsets[i]);
  put32(b, 64, texels_off);
  put32(b, 68, texels);
  put32(b, 72, rot_off);
  put32(b, 76, rotations);
  put32(b, 80, total);
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  std::vector<uint8_t> blob = (mode & 1) ? structured(data + 1, size - 1)
                                         : std::vector<uint8_t>(data + 1, data + size);
  const char* err = nullptr;
  HostMesh* m = host_mesh_load(blob.data(), blob.size(), &err);
  if (!m) return 0;
  std::vector<uint32_t> img(32 * 32, 0);
  HostMeshDrawParams p;
  host_mesh_draw_params_init(&p);
  p.mesh = m;
  p.project = project;
  p.pixels = reinterpret_cast<uint8_t*>(img.data());
  p.pitch = 32 * 4;
  p.width = p.height = 32;
  p.samples = 1 + ((mode >> 1) & 3);
  p.pose = mode >> 3;
  p.diffuse = 0.5f;
  host_mesh_draw(&p);
  host_mesh_free(m);
  return 0;
}
