// Software renderer of loaded meshes: limb placement, near clipping,
// oversampled edge-function rasterising with perspective-correct
// attributes, and the resolve onto the caller's 32-bit image.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mesh/host_mesh.h"

namespace {

// clip_near treats these nine floats as one array starting at x, and draw_list lets transform
// write x, y and z through a pointer to x, so their order and contiguity must not change.
struct ClipVertex {
  float x, y, z, u, v, r, g, b, a;
};

// sx and sy are grid cells counted from the box corner. w is 1/z, and u through a are already
// multiplied by w, because those products, unlike the plain values, vary linearly across the
// screen.
struct RasterVertex {
  float x, y, z, sx, sy, w, u, v, r, g, b, a;
};

// The grid spans just the pixel box chosen for drawing, with samples * samples cells per pixel.
// host_mesh_draw owns the three buffers; a copy of this struct shares them, which the instance
// pass relies on.
struct RasterTarget {
  const HostMeshDrawParams* params;
  int32_t samples;
  int32_t box_x0, box_y0;
  int32_t grid_w, grid_h;
  float* depth;
  uint32_t* color;
  // Nonzero once a cell holds a colour, which tells an empty cell from one painted black.
  uint8_t* coverage;
};

// Instances past the eighth are ignored.
constexpr int kMaxInstances = 8;

// Brings a coordinate that may be negative or past the edge into 0..n-1. Mode 2 clamps and ignores
// the mask, mode 1 mirrors, other values wrap. A nonzero mask makes the repeat length 1 << mask
// instead of n.
int resolve_axis(int c, int n, int mode, int mask) {
  const int64_t period = mask ? (int64_t(1) << mask) : n;
  int64_t r;
  if (mode == 2) {
    r = c < 0 ? 0 : (c > n - 1 ? n - 1 : c);
    return int(r);
  }
  if (mode == 1) {
    // % keeps the sign, so the doubled period is added and reduced again to handle negatives. With
    // period 4, coordinate 5 reflects to 8 - 1 - 5 = 2, and -1 becomes 7 and reflects to 0.
    r = ((int64_t(c) % (2 * period)) + 2 * period) % (2 * period);
    if (r >= period) r = 2 * period - 1 - r;
  } else {
    r = ((int64_t(c) % period) + period) % period;
  }
  // The period can exceed the texture: with n 3 and mask 2, coordinate 3 stays 3 and is held at
  // the last texel, 2.
  return int(r > n - 1 ? n - 1 : r);
}

float byte01(uint32_t v, int shift) { return float((v >> shift) & 0xFF) / 255.0f; }

// Rounds to nearest, so 0.5 becomes 128. The input must already lie in 0..1, as nothing is clamped
// here.
uint8_t to_byte(float v) { return uint8_t(int(v * 255.0f + 0.5f)); }

float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// Lighting replaces the vertex colour with a grey intensity, while alpha comes from the vertex
// either way. light_dir is expected at unit length, which host_mesh_draw arranges in its own copy
// of the parameters.
void vertex_shade(const HostMeshDrawParams* params, uint32_t flags, const float* M, const HostMeshVertex& vx,
                  ClipVertex* out) {
  if (flags & HOST_MESH_MAT_LIT) {
    float n[3] = {vx.normal[0] / 127.0f, vx.normal[1] / 127.0f, vx.normal[2] / 127.0f}, t[3];
    for (int r = 0; r < 3; r++) t[r] = M[4 * r] * n[0] + M[4 * r + 1] * n[1] + M[4 * r + 2] * n[2];
    const float len = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
    float d = 0;
    // Dividing by the transformed length cancels uniform scale in M. A normal of no length has no
    // direction and receives ambient light alone.
    if (len > 0.000001f) {
      d = (t[0] * params->light_dir[0] + t[1] * params->light_dir[1] + t[2] * params->light_dir[2]) / len;
      if (d < 0) d = 0;
    }
    const float i = clamp01(d * params->diffuse + params->ambient);
    out->r = out->g = out->b = i;
  } else {
    out->r = vx.color[0] / 255.0f;
    out->g = vx.color[1] / 255.0f;
    out->b = vx.color[2] / 255.0f;
  }
  out->a = vx.color[3] / 255.0f;
}

// Cuts a triangle at z = n and returns 0, 3 or 4 vertices; 4 results when a single corner is cut
// off. Walking the edges in order preserves the winding that culling depends on later.
int clip_near(const ClipVertex* in, float n, ClipVertex* out) {
  int count = 0;
  for (int e = 0; e < 3; e++) {
    const ClipVertex& a = in[e];
    const ClipVertex& b = in[(e + 1) % 3];
    const bool ain = a.z >= n, bin = b.z >= n;
    if (ain) out[count++] = a;
    if (ain != bin && count < 4) {
      // The edge ends lie on opposite sides of the plane, so the divisor is not zero. From z 1 to
      // z 5 with n 2, t is 0.25.
      const float t = (n - a.z) / (b.z - a.z);
      const float* pa = &a.x;
      const float* pb = &b.x;
      float* po = &out[count].x;
      for (int k = 0; k < 9; k++) po[k] = pa[k] + (pb[k] - pa[k]) * t;
      count++;
    }
  }
  return count;
}

// Expects a vertex that has passed clip_near, since the reciprocal needs a positive z. A projected
// px of 12.5 with box_x0 10 and 4 samples gives sx 10.
void to_raster_vertex(const RasterTarget& tg, const ClipVertex& in, RasterVertex* out) {
  float px = 0, py = 0;
  tg.params->project(tg.params->project_user, in.x, in.y, in.z, &px, &py);
  out->x = in.x;
  out->y = in.y;
  out->z = in.z;
  out->sx = (px - float(tg.box_x0)) * float(tg.samples);
  out->sy = (py - float(tg.box_y0)) * float(tg.samples);
  out->w = 1.0f / in.z;
  out->u = in.u * out->w;
  out->v = in.v * out->w;
  out->r = in.r * out->w;
  out->g = in.g * out->w;
  out->b = in.b * out->w;
  out->a = in.a * out->w;
}

// Coordinates are in texels with centres at halves. For bilinear, u 2.5 gives s0 2 and fs 0, so
// texel 2 alone; u 2.0 gives s0 1 and fs 0.5, an even mix of texels 1 and 2. Neighbours outside
// the texture are resolved by the axis modes.
void sample_texture(const HostMeshTexture& t, bool bilinear, float u, float v, float* c) {
  auto fetch = [&](int s, int tt) {
    return texel(t.width, t.height, t.mode_s, t.mode_t, t.mask_s, t.mask_t, t.texels, s, tt);
  };
  static const int kShift[4] = {16, 8, 0, 24};  // red, green, blue, alpha
  if (bilinear) {
    const float fu = std::floor(u - 0.5f), fv = std::floor(v - 0.5f);
    const int s0 = int(fu), t0 = int(fv);
    const float fs = (u - 0.5f) - fu, ft = (v - 0.5f) - fv;
    const uint32_t T00 = fetch(s0, t0), T10 = fetch(s0 + 1, t0), T01 = fetch(s0, t0 + 1),
                   T11 = fetch(s0 + 1, t0 + 1);
    for (int k = 0; k < 4; k++) {
      const float a = float((T00 >> kShift[k]) & 0xFF), b = float((T10 >> kShift[k]) & 0xFF);
      const float cc = float((T01 >> kShift[k]) & 0xFF), d = float((T11 >> kShift[k]) & 0xFF);
      const float top = a + (b - a) * fs, bottom = cc + (d - cc) * fs;
      c[k] = (top + (bottom - top) * ft) / 255.0f;
    }
  } else {
    const uint32_t x = fetch(int(std::floor(u)), int(std::floor(v)));
    for (int k = 0; k < 4; k++) c[k] = byte01(x, kShift[k]);
  }
}

// Grid limits of a floating-point range, clamped before the conversion.
bool grid_range(float lo, float hi, int32_t size, int32_t* a, int32_t* b) {
  const float flo = std::floor(lo), fhi = std::ceil(hi);
  // The comparisons are negated so that a NaN bound also fails, before any conversion to integer.
  if (!(flo <= float(size - 1)) || !(fhi >= 0)) return false;
  *a = flo < 0 ? 0 : int32_t(flo);
  *b = fhi > float(size - 1) ? size - 1 : int32_t(fhi);
  return *a <= *b;
}

// Paints the samples of one triangle within an inclusive cell range. The vertices must be ordered
// so that A is positive, as raster_triangle ensures. The depth test is a template parameter, which
// settles that choice outside the loop.
template <bool kDepthTest>
void fill(const RasterTarget& tg, const HostMeshMaterial& mat, const HostMeshTexture* tex, const RasterVertex& V0,
          const RasterVertex& V1, const RasterVertex& V2, float A, int32_t x0, int32_t x1, int32_t y0,
          int32_t y1) {
  const uint32_t F = mat.flags;
  const float* tint = tg.params->tint;
  for (int32_t y = y0; y <= y1; y++) {
    const float py = float(y) + 0.5f;
    for (int32_t x = x0; x <= x1; x++) {
      const float px = float(x) + 0.5f;
      // Each value is twice the area spanned by the sample and the edge opposite one vertex, and
      // the three sum to A. For corners (0,0), (4,0), (0,4), A is 16; cell (1,1), sampled at 1.5,
      // gives 4, 6 and 6, hence weights 0.25, 0.375 and 0.375.
      const float e0 = (V2.sx - V1.sx) * (py - V1.sy) - (V2.sy - V1.sy) * (px - V1.sx);
      const float e1 = (V0.sx - V2.sx) * (py - V2.sy) - (V0.sy - V2.sy) * (px - V2.sx);
      const float e2 = (V1.sx - V0.sx) * (py - V0.sy) - (V1.sy - V0.sy) * (px - V0.sx);
      if (e0 < 0 || e1 < 0 || e2 < 0) continue;
      const float b0 = e0 / A, b1 = e1 / A, b2 = e2 / A;
      const float w = b0 * V0.w + b1 * V1.w + b2 * V2.w;
      if (!(w > 0)) continue;
      const float z = 1.0f / w;
      const size_t idx = size_t(y) * size_t(tg.grid_w) + size_t(x);
      // Equal depth passes, so a later triangle draws over an earlier one at the same z.
      if (kDepthTest && z > tg.depth[idx]) continue;
      // Multiplying by z undoes the stored factor w. Halfway between u 0 at z 1 and u 6 at z 3,
      // the stored 0 and 2 average to 1 and z is 1.5, giving u 1.5 rather than 3.
      auto attr = [&](float RasterVertex::*f) { return (b0 * (V0.*f) + b1 * (V1.*f) + b2 * (V2.*f)) * z; };
      float c[4] = {1, 1, 1, 1};
      if (tex) sample_texture(*tex, (F & HOST_MESH_MAT_BILINEAR) != 0, attr(&RasterVertex::u),
                              attr(&RasterVertex::v), c);
      if (F & HOST_MESH_MAT_SHADE) {
        c[0] *= attr(&RasterVertex::r);
        c[1] *= attr(&RasterVertex::g);
        c[2] *= attr(&RasterVertex::b);
        c[3] *= attr(&RasterVertex::a);
      }
      // The colour so far becomes a per-channel blend factor: 0 yields env, 1 yields prim. This
      // replaces the plain RGB multiplies, but the alpha flags still apply.
      if (F & HOST_MESH_MAT_PRIM_ENV_LERP) {
        for (int k = 0; k < 3; k++) {
          const float p = mat.prim_color[k] / 255.0f, e = mat.env_color[k] / 255.0f;
          c[k] = e + (p - e) * c[k];
        }
      } else {
        if (F & HOST_MESH_MAT_PRIM_RGB)
          for (int k = 0; k < 3; k++) c[k] *= mat.prim_color[k] / 255.0f;
        if (F & HOST_MESH_MAT_ENV_RGB)
          for (int k = 0; k < 3; k++) c[k] *= mat.env_color[k] / 255.0f;
      }
      if (F & HOST_MESH_MAT_PRIM_ALPHA) c[3] *= mat.prim_color[3] / 255.0f;
      if (F & HOST_MESH_MAT_ENV_ALPHA) c[3] *= mat.env_color[3] / 255.0f;
      for (int k = 0; k < 3; k++) c[k] = clamp01(c[k] * tint[k]);
      float a = c[3] * tint[3];
      // With the alpha test a sample needs at least 0.5. Without it, a non-mixing material drops
      // samples at zero or below, and a mixing one continues with alpha held to 0..1.
      const bool mix = (F & (HOST_MESH_MAT_BLEND | HOST_MESH_MAT_ADDITIVE)) != 0;
      if (a < 0) {
        if ((F & HOST_MESH_MAT_ALPHA_TEST) || !mix) continue;
        a = 0;
      } else {
        if (a > 1) a = 1;
        if (F & HOST_MESH_MAT_ALPHA_TEST) {
          if (a < 0.5f) continue;
        } else if (!mix && !(a > 0)) {
          continue;
        }
      }
      uint32_t& dst = tg.color[idx];
      const bool covered = tg.coverage[idx] != 0;
      // Mixes with what the cell already holds. Additive adds c * a, capped at 1; otherwise the
      // colour moves from d toward c, so d 0.2, c 1.0 and a 0.5 give 0.6.
      if (mix && covered) {
        float out[3];
        for (int k = 0; k < 3; k++) {
          const float d = byte01(dst, 16 - 8 * k);
          out[k] = (F & HOST_MESH_MAT_ADDITIVE) ? std::fmin(1.0f, c[k] * a + d) : d + (c[k] - d) * a;
        }
        dst = 0xFF000000u | uint32_t(to_byte(out[0])) << 16 | uint32_t(to_byte(out[1])) << 8 | to_byte(out[2]);
      } else {
        // A mixing sample that reaches this branch has nothing beneath it in the grid, so its
        // alpha is stored for the resolve to apply against the caller's image. Alpha that rounds
        // to 0 leaves the cell uncovered.
        const uint8_t ab = mix ? to_byte(a) : 0xFF;
        if (ab) {
          dst = uint32_t(ab) << 24 | uint32_t(to_byte(c[0])) << 16 | uint32_t(to_byte(c[1])) << 8 | to_byte(c[2]);
          tg.coverage[idx] = 1;
        }
      }
      if (!(F & HOST_MESH_MAT_NO_DEPTH_WRITE)) tg.depth[idx] = z;
    }
  }
}

void raster_triangle(const RasterTarget& tg, const HostMeshMaterial& mat, RasterVertex V0, RasterVertex V1,
                     RasterVertex V2, HostMeshDrawStats* stats) {
  // Twice the signed area in cells. Zero means a collapsed or edge-on triangle, and fill divides
  // by this value.
  float A = (V1.sx - V0.sx) * (V2.sy - V0.sy) - (V1.sy - V0.sy) * (V2.sx - V0.sx);
  if (A == 0 || !std::isfinite(A)) return;
  // Negative area means back-facing unless flip_winding reverses it. This has to be decided before
  // the swap below, which discards the sign that fill cannot work with.
  const bool back = (A < 0) != (tg.params->flip_winding != 0);
  if ((mat.flags & HOST_MESH_MAT_CULL_FRONT) && !back) return;
  if ((mat.flags & HOST_MESH_MAT_CULL_BACK) && back) return;
  if (A < 0) {
    RasterVertex t = V1;
    V1 = V2;
    V2 = t;
    A = -A;
  }
  int32_t x0, x1, y0, y1;
  if (!grid_range(std::fmin(V0.sx, std::fmin(V1.sx, V2.sx)), std::fmax(V0.sx, std::fmax(V1.sx, V2.sx)),
                  tg.grid_w, &x0, &x1) ||
      !grid_range(std::fmin(V0.sy, std::fmin(V1.sy, V2.sy)), std::fmax(V0.sy, std::fmax(V1.sy, V2.sy)),
                  tg.grid_h, &y0, &y1))
    return;
  // Counted after clipping, so a triangle split at the near plane can count twice.
  stats->triangles_rasterised++;
  const HostMesh* m = tg.params->mesh;
  // With no texture the sample colour starts white, leaving shade, prim, env and tint to set it.
  const HostMeshTexture* tex =
      (mat.flags & HOST_MESH_MAT_TEXTURED) && mat.texture >= 0 ? &m->textures[mat.texture] : nullptr;
  if (mat.flags & HOST_MESH_MAT_NO_DEPTH_TEST)
    fill<false>(tg, mat, tex, V0, V1, V2, A, x0, x1, y0, y1);
  else
    fill<true>(tg, mat, tex, V0, V1, V2, A, x0, x1, y0, y1);
}

// The matrix is row-major 3x4 with the translation in its fourth column.
void transform(const float* m, const HostMeshVertex& v, float* out) {
  for (int r = 0; r < 3; r++) out[r] = m[4 * r] * v.x + m[4 * r + 1] * v.y + m[4 * r + 2] * v.z + m[4 * r + 3];
}

// Shades before clipping, so corners created at the near plane receive interpolated colours. p and
// tg.params must agree, since shading reads the former and fill takes the tint from the latter.
void draw_list(const RasterTarget& tg, const HostMeshDrawParams* p, const float* M, const HostMeshDisplayList& d,
               float n, HostMeshDrawStats* stats) {
  const HostMesh* m = p->mesh;
  for (uint32_t t = 0; t < d.triangle_count; t++) {
    const HostMeshTriangle& tri = m->triangles[d.first_triangle + t];
    const HostMeshMaterial& mat = m->materials[tri.material];
    ClipVertex in[3], out[4];
    for (int k = 0; k < 3; k++) {
      transform(M, tri.v[k], &in[k].x);
      in[k].u = tri.v[k].u;
      in[k].v = tri.v[k].v;
      vertex_shade(p, mat.flags, M, tri.v[k], &in[k]);
    }
    const int cnt = clip_near(in, n, out);
    if (cnt <= 2) continue;
    RasterVertex rv[4];
    for (int k = 0; k < cnt; k++) to_raster_vertex(tg, out[k], &rv[k]);
    // A four-cornered result is drawn as the fan 0-1-2 and 0-2-3, both keeping the original
    // winding.
    raster_triangle(tg, mat, rv[0], rv[1], rv[2], stats);
    if (cnt == 4) raster_triangle(tg, mat, rv[0], rv[2], rv[3], stats);
  }
}

}  // namespace

// Texels are stored row by row without padding; resolve_axis keeps both indices inside the
// texture.
uint32_t texel(int width, int height, int mode_s, int mode_t, int mask_s, int mask_t, const uint32_t* texels,
               int s, int t) {
  const int col = resolve_axis(s, width, mode_s, mask_s);
  const int row = resolve_axis(t, height, mode_t, mask_t);
  return texels[size_t(row) * size_t(width) + size_t(col)];
}

// Places the limbs, projects vertices to find a screen box, rasterises into a grid over that box,
// then resolves the grid onto the image. Returns the pixels written; 0 also covers refused
// parameters, failed allocation and an empty region.
int32_t host_mesh_draw(const HostMeshDrawParams* params) {
  if (!params || !params->mesh || !params->pixels || !params->project || params->width <= 0 ||
      params->height <= 0 || params->pitch < uint64_t(params->width) * 4)
    return 0;
  HostMeshDrawStats local_stats;
  HostMeshDrawStats* st = params->stats ? params->stats : &local_stats;
  st->limbs_drawn = st->triangles_submitted = st->triangles_rasterised = st->pixels_written = 0;
  // The extents start reversed so the first pixel written sets them; if none is written, min stays
  // above max.
  st->min_x = st->min_y = 2147483647;
  st->max_x = st->max_y = -2147483647 - 1;
  const HostMesh* m = params->mesh;
  // Asks for at least one element because malloc(0) may return null, which would look like a
  // failure.
  auto* lt = static_cast<LimbTransform*>(malloc(sizeof(LimbTransform) * (m->limb_count ? m->limb_count : 1)));
  if (!lt) return 0;
  place_limbs(params, lt);

  // Works on a copy so the light direction can be normalised without altering the caller's
  // parameters.
  HostMeshDrawParams p = *params;
  const float ll = std::sqrt(p.light_dir[0] * p.light_dir[0] + p.light_dir[1] * p.light_dir[1] +
                             p.light_dir[2] * p.light_dir[2]);
  if (ll > 0.000001f)
    for (float& c : p.light_dir) c /= ll;

  int32_t cx0 = 0, cy0 = 0, cx1 = p.width, cy1 = p.height;
  // The scissor counts only when both sizes are positive. scissor_x -5 with width 20 leaves
  // columns 0 to 14, and the 64-bit sums avoid overflow at the far edge.
  if (p.scissor_w > 0 && p.scissor_h > 0) {
    cx0 = p.scissor_x > 0 ? p.scissor_x : 0;
    cy0 = p.scissor_y > 0 ? p.scissor_y : 0;
    const int64_t ex = int64_t(p.scissor_x) + p.scissor_w, ey = int64_t(p.scissor_y) + p.scissor_h;
    cx1 = int32_t(ex < p.width ? ex : p.width);
    cy1 = int32_t(ey < p.height ? ey : p.height);
  }
  if (cx1 <= cx0 || cy1 <= cy0) {
    free(lt);
    return 0;
  }
  // The floor of 0.001 keeps 1/z finite even if the caller passes zero or a negative near
  // distance.
  const float n = p.near > 0.001f ? p.near : 0.001f;

  const int ninst = p.instances && p.instance_count > 0 ? (p.instance_count < kMaxInstances ? p.instance_count
                                                                                              : kMaxInstances)
                                                         : 0;
  auto inst_ok = [&](const HostMeshInstance& in) {
    return in.display_list >= 0 && uint32_t(in.display_list) < m->display_list_count;
  };
  float lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
  int64_t total = 0;
  auto widen = [&](const float* M, const HostMeshDisplayList& d) {
    total += d.triangle_count;
    for (uint32_t t = 0; t < d.triangle_count; t++)
      for (const HostMeshVertex& v : m->triangles[d.first_triangle + t].v) {
        // Starting from NAN means a vertex for which the callback stores nothing is left out of
        // the box. Depths nearer than n are raised to n before projecting.
        float q[3], ox = NAN, oy = NAN;
        transform(M, v, q);
        p.project(p.project_user, q[0], q[1], q[2] > n ? q[2] : n, &ox, &oy);
        if (!std::isfinite(ox) || !std::isfinite(oy)) continue;
        lo[0] = std::fmin(lo[0], ox);
        lo[1] = std::fmin(lo[1], oy);
        hi[0] = std::fmax(hi[0], ox);
        hi[1] = std::fmax(hi[1], oy);
      }
  };
  for (uint32_t l = 0; l < m->limb_count; l++)
    if (lt[l].visible) widen(lt[l].matrix, m->display_lists[lt[l].display_list]);
  for (int i = 0; i < ninst; i++)
    if (inst_ok(p.instances[i])) widen(p.instances[i].matrix, m->display_lists[p.instances[i].display_list]);
  st->triangles_submitted = int32_t(total > 2147483647 ? 2147483647 : total);
  if (total == 0 || !std::isfinite(lo[0]) || !std::isfinite(lo[1]) || !std::isfinite(hi[0]) ||
      !std::isfinite(hi[1])) {
    free(lt);
    return 0;
  }
  // Box edges clamped in floating point before they become integers.
  auto clampf = [](double v, int32_t a, int32_t b) { return int32_t(v < a ? a : (v > b ? b : v)); };
  // Lower edges get one pixel of margin; upper edges are exclusive and get two. A range of 10.3 to
  // 20.2 becomes 9 to 23, before the scissor limits apply.
  const int32_t bx0 = clampf(std::floor(double(lo[0])) - 1, cx0, cx1);
  const int32_t by0 = clampf(std::floor(double(lo[1])) - 1, cy0, cy1);
  const int32_t x1 = clampf(std::ceil(double(hi[0])) + 2, cx0, cx1);
  const int32_t y1 = clampf(std::ceil(double(hi[1])) + 2, cy0, cy1);
  if (x1 <= bx0 || y1 <= by0) {
    free(lt);
    return 0;
  }
  const int32_t s = p.samples < 1 ? 1 : (p.samples > 4 ? 4 : p.samples);
  const int64_t gw = int64_t(x1 - bx0) * s, gh = int64_t(y1 - by0) * s;
  const size_t cells = size_t(gw) * size_t(gh);
  RasterTarget tg{&p, s, bx0, by0, int32_t(gw), int32_t(gh), nullptr, nullptr, nullptr};
  tg.depth = static_cast<float*>(malloc(cells * sizeof(float)));
  tg.color = static_cast<uint32_t*>(calloc(cells, sizeof(uint32_t)));
  tg.coverage = static_cast<uint8_t*>(calloc(cells, 1));
  // free accepts null, so one path handles whichever of the three allocations failed.
  if (!tg.depth || !tg.color || !tg.coverage) {
    free(tg.depth);
    free(tg.color);
    free(tg.coverage);
    free(lt);
    return 0;
  }
  // Infinite depth lets the first sample in a cell pass the test.
  for (size_t i = 0; i < cells; i++) tg.depth[i] = INFINITY;

  // Limbs and instances share one grid, so they hide each other by depth, and instances blend over
  // limbs already drawn.
  for (uint32_t l = 0; l < m->limb_count; l++) {
    if (!lt[l].visible) continue;
    st->limbs_drawn++;
    draw_list(tg, &p, lt[l].matrix, m->display_lists[lt[l].display_list], n, st);
  }
  for (int i = 0; i < ninst; i++) {
    const HostMeshInstance& in = p.instances[i];
    if (!inst_ok(in)) continue;
    // The instance alpha goes into a copy of the parameters, and the copied target must point at
    // it because fill reads the tint there.
    HostMeshDrawParams q = p;
    q.tint[3] *= in.alpha;
    RasterTarget tq = tg;
    tq.params = &q;
    draw_list(tq, &q, in.matrix, m->display_lists[in.display_list], n, st);
  }

  // Averages each pixel's cells weighted by alpha, so empty cells lower the coverage without
  // darkening the colour. With 2 samples per axis and one opaque red cell, cov is 0.25 and avg is
  // pure red.
  for (int32_t y = by0; y < y1; y++) {
    for (int32_t x = bx0; x < x1; x++) {
      float asum = 0, cs[3] = {0, 0, 0};
      bool any = false;
      for (int j = 0; j < s; j++)
        for (int i = 0; i < s; i++) {
          const size_t idx = size_t((y - by0) * s + j) * size_t(gw) + size_t((x - bx0) * s + i);
          if (!tg.coverage[idx]) continue;
          any = true;
          const uint32_t c = tg.color[idx];
          const float a = byte01(c, 24);
          asum += a;
          cs[0] += byte01(c, 16) * a;
          cs[1] += byte01(c, 8) * a;
          cs[2] += byte01(c, 0) * a;
        }
      if (!any || !(asum > 0)) continue;
      const float cov = asum / float(s * s);
      uint8_t* d = p.pixels + size_t(y) * p.pitch + 4 * size_t(x);
      float avg[3] = {cs[0] / asum, cs[1] / asum, cs[2] / asum};  // red, green, blue
      // On a wholly zero destination pixel, coverage becomes a yes-or-no choice at one half and
      // the colour is written unblended, so edges do not pick up black.
      if (p.cutout_empty_dst && !d[0] && !d[1] && !d[2] && !d[3]) {
        if (cov < 0.5f) continue;
      } else {
        for (int k = 0; k < 3; k++) {
          const float dv = d[2 - k] / 255.0f;
          avg[k] = (avg[k] - dv) * cov + dv;
        }
      }
      // The image stores bytes as blue, green, red, alpha, while avg runs red to blue.
      d[0] = to_byte(avg[2]);
      d[1] = to_byte(avg[1]);
      d[2] = to_byte(avg[0]);
      d[3] = 255;
      st->pixels_written++;
      if (x < st->min_x) st->min_x = x;
      if (x > st->max_x) st->max_x = x;
      if (y < st->min_y) st->min_y = y;
      if (y > st->max_y) st->max_y = y;
    }
  }
  free(tg.depth);
  free(tg.color);
  free(tg.coverage);
  free(lt);
  return st->pixels_written;
}
