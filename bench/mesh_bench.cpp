// Software rasteriser: a 1,000-triangle shaded, depth-tested model drawn
// into a 256x224 image (target: under 2 ms per draw).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "mesh/host_mesh.h"
#include "mesh/host_mesh_builder.h"

namespace {

// Perspective divide about the image centre (128, 112), so z must not be zero; the model keeps z
// at 2.5 to 3. The outer ring lands 200 * 0.6 / 2.5 = 48 pixels from the centre and the inner one
// 200 * 0.3 / 3 = 20.
void project(void*, float x, float y, float z, float* ox, float* oy) {
  *ox = 128 + 200 * x / z;
  *oy = 112 + 200 * y / z;
}

// Builds the model in memory, serialises it and loads it back. An odd count loses one triangle,
// since quads are whole pairs. The caller checks for null and frees the result.
HostMesh* make_model(int triangles) {
  HostMeshBuilder* b = host_mesh_builder_create();
  host_mesh_builder_add_material(b, HOST_MESH_MAT_SHADE | HOST_MESH_MAT_LIT, -1, nullptr, nullptr);
  host_mesh_builder_begin_display_list(b, "body");
  // A ring of quads around the view axis, two triangles each.
  for (int i = 0; i < triangles / 2; i++) {
    // For 1000 triangles each quad spans 360 / 500 = 0.72 degrees. One quad's a1 uses the same
    // expression as the next one's a0, so neighbours share exact edge positions.
    const float a0 = 6.2831853f * i / (triangles / 2), a1 = 6.2831853f * (i + 1) / (triangles / 2);
    HostMeshVertex v[4] = {};
    const float r0 = 0.6f, r1 = 0.3f, z0 = 2.5f, z1 = 3.0f;
    const float pts[4][3] = {{r0 * cosf(a0), r0 * sinf(a0), z0},
                             {r0 * cosf(a1), r0 * sinf(a1), z0},
                             {r1 * cosf(a1), r1 * sinf(a1), z1},
                             {r1 * cosf(a0), r1 * sinf(a0), z1}};
    for (int k = 0; k < 4; k++) {
      v[k].x = pts[k][0];
      v[k].y = pts[k][1];
      v[k].z = pts[k][2];
      // Points back along z towards the eye at the origin.
      v[k].normal[2] = -127;
      v[k].color[0] = v[k].color[1] = v[k].color[2] = v[k].color[3] = 255;
    }
    // Both halves share the v[0]-v[2] diagonal and keep the same winding.
    HostMeshVertex t0[3] = {v[0], v[1], v[2]}, t1[3] = {v[0], v[2], v[3]};
    host_mesh_builder_add_triangle(b, 0, t0);
    host_mesh_builder_add_triangle(b, 0, t1);
  }
  const float zero[3] = {0, 0, 0};
  host_mesh_builder_add_limb(b, -1, 0, zero, zero);
  uint8_t* blob = nullptr;
  uint64_t size = 0;
  host_mesh_builder_finish(b, &blob, &size, nullptr);
  host_mesh_builder_destroy(b);
  HostMesh* m = host_mesh_load(blob, size, nullptr);
  free(blob);
  return m;
}

void BM_MeshDraw(benchmark::State& state) {
  HostMesh* m = make_model(1000);
  if (!m) return state.SkipWithError("model did not load");
  std::vector<uint32_t> img(256 * 224);
  HostMeshDrawParams p;
  host_mesh_draw_params_init(&p);
  p.mesh = m;
  p.project = project;
  p.pixels = reinterpret_cast<uint8_t*>(img.data());
  p.pitch = 256 * 4;
  p.width = 256;
  p.height = 224;
  p.samples = int(state.range(0));
  p.diffuse = 0.8f;
  p.ambient = 0.2f;
  int32_t written = 0;
  // Setup stays outside the timed loop; written keeps the last draw's result.
  for (auto _ : state) written = host_mesh_draw(&p);
  state.counters["pixels"] = written;
  host_mesh_free(m);
}
BENCHMARK(BM_MeshDraw)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
