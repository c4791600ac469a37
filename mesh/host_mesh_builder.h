// Assembles a model element by element and writes it as a version-1 blob
// that host_mesh_load accepts.
#pragma once
#include <cstdint>

#include "mesh/host_mesh.h"

struct HostMeshBuilder;

HostMeshBuilder* host_mesh_builder_create();
void host_mesh_builder_destroy(HostMeshBuilder* b);
int32_t host_mesh_builder_add_texture(HostMeshBuilder* b, uint16_t width, uint16_t height, uint8_t mode_s,
                                      uint8_t mode_t, uint8_t mask_s, uint8_t mask_t, const uint32_t* texels);
int32_t host_mesh_builder_add_material(HostMeshBuilder* b, uint32_t flags, int32_t texture, const uint8_t* prim,
                                       const uint8_t* env);
int32_t host_mesh_builder_begin_display_list(HostMeshBuilder* b, const char* name);
int32_t host_mesh_builder_add_triangle(HostMeshBuilder* b, uint32_t material, const HostMeshVertex* vertices);
// translation and rotation: three floats each; null is refused with -1.
int32_t host_mesh_builder_add_limb(HostMeshBuilder* b, int32_t parent, int32_t display_list,
                                   const float* translation, const float* rotation);
// offset: three floats (null refused); rotations: count triples.
int32_t host_mesh_builder_add_pose(HostMeshBuilder* b, const char* name, const float* offset,
                                   const float* rotations, uint32_t count);
void host_mesh_builder_set_model_scale(HostMeshBuilder* b, float scale);
uint32_t host_mesh_builder_texture_count(const HostMeshBuilder* b);
uint32_t host_mesh_builder_material_count(const HostMeshBuilder* b);
uint32_t host_mesh_builder_triangle_count(const HostMeshBuilder* b);
uint32_t host_mesh_builder_display_list_count(const HostMeshBuilder* b);
uint32_t host_mesh_builder_limb_count(const HostMeshBuilder* b);
// The blob (release with free) and its length; 0 with a constant message.
int32_t host_mesh_builder_finish(const HostMeshBuilder* b, uint8_t** out_blob, uint64_t* out_size,
                                 const char** error);
