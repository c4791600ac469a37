// Fuzz entry: the model blob loader, and a small draw of whatever loads.
// Byte 0 bit 0 repairs the magic, version and total size so that inputs
// reach the section and record rules instead of the header gate.
#include <cstdint>
#include <cstring>
#include <vector>

#include "mesh/host_mesh.h"

namespace {
void project(void*, float x, float y, float z, float* ox, float* oy) {
  *ox = 16 + 8 * x / z;
  *oy = 16 + 8 * y / z;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool repair = data[0] & 1;
  std::vector<uint8_t> blob(data + 1, data + size);
  if (repair && blob.size() >= kHostMeshHeaderSize) {
    memcpy(blob.data(), "N64MESHB", 8);
    const uint32_t one = 1, total = uint32_t(blob.size());
    memcpy(&blob[8], &one, 4);
    memcpy(&blob[80], &total, 4);
  }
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
  p.samples = 1 + (data[0] >> 1) % 4;
  p.pose = data[0] >> 3;
  p.diffuse = 0.5f;
  host_mesh_draw(&p);
  host_mesh_free(m);
  return 0;
}
