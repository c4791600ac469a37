// Launcher pictures: image files decoded to RGBA and uploaded as OpenGL
// textures, with an optional colour key for pictures without alpha.
#include <SDL_opengl.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "launcher/ui/launcher_ui.h"
#include "launcher/launcher_platform.h"
#include "launcher/lm_files.h"
#include "base/file_read.h"

// Decodes an image file, optionally makes its background transparent, and uploads it as an OpenGL
// texture, so a GL context must be current. Both loaders share load(), which applies the key to
// the decoded buffer before upload. The key is the buffer's first pixel, and the largest channel
// difference decides: with key 255,0,255 and tolerance 10, pixel 250,8,255 becomes transparent
// while 250,12,255 stays. A failed load returns id 0, which the free function ignores.
void launcher_colorkey_apply(unsigned char* px, int w, int h, int tolerance) {
  if (!px || w <= 0 || h <= 0) return;
  if (tolerance < 0) tolerance = 0;
  int kr = px[0], kg = px[1], kb = px[2];
  size_t n = static_cast<size_t>(w) * h;
  for (size_t i = 0; i < n; ++i) {
    unsigned char* p = px + i * 4;
    int d = std::abs(p[0] - kr);
    d = std::max(d, std::abs(p[1] - kg));
    d = std::max(d, std::abs(p[2] - kb));
    if (d <= tolerance) p[3] = 0;
  }
}

static LauncherTexture load(const char* path, int tolerance, bool key) {
  LauncherTexture t{0, 0, 0};
  if (!path || !*path) return t;
  int w = 0, h = 0;
  unsigned char* px = launcher_image_load_rgba(path, &w, &h);
  if (!px) return t;
  if (key && w > 0 && h > 0) launcher_colorkey_apply(px, w, h, tolerance);
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Only level 0 is uploaded; the default minifying filter expects mipmaps and would leave the
  // texture incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
  glBindTexture(GL_TEXTURE_2D, 0);
  launcher_image_free(px);
  t.id = id;
  t.width = w;
  t.height = h;
  return t;
}

LauncherTexture launcher_texture_load(const char* path) { return load(path, -1, false); }

LauncherTexture launcher_texture_load_colorkey(const char* path, int tolerance) {
  return load(path, tolerance < 0 ? 0 : tolerance, true);
}

void launcher_texture_free(LauncherTexture* t) {
  if (!t || t->id == 0) return;
  GLuint id = t->id;
  glDeleteTextures(1, &id);
  // Clearing the id makes a second free a no-op; width and height keep their values.
  t->id = 0;
}
