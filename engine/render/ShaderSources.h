#pragma once

namespace engine::shaders {

// GLSL ES 3.00 sources of the renderer's programs. Attribute locations follow VertexLayout.h.

/// Key light, hemisphere ambient and soft shadows from the key light's shadow map.
inline constexpr const char* LIGHTING = R"(
uniform vec3 u_keyDirection; // towards the light
uniform vec3 u_keyColor;
uniform vec3 u_skyAmbient;
uniform vec3 u_groundAmbient;
uniform highp sampler2DShadow u_shadowMap;
uniform highp mat4 u_lightViewProjection;
uniform float u_shadowTexel;
uniform float u_shadowsOn;

float KeyShadow(vec3 world, float bias) {
    if (u_shadowsOn < 0.5) {
        return 1.0;
    }
    highp vec4 light = u_lightViewProjection * vec4(world, 1.0);
    highp vec3 at = light.xyz / light.w * 0.5 + 0.5;
    if (at.x <= 0.0 || at.y <= 0.0 || at.x >= 1.0 || at.y >= 1.0 || at.z >= 1.0) {
        return 1.0;
    }
    // Four bilinear comparisons cover a 4x4 texel neighbourhood: a soft edge for little cost.
    float lit = 0.0;
    lit += texture(u_shadowMap, vec3(at.xy + vec2(-0.75, -0.75) * u_shadowTexel, at.z - bias));
    lit += texture(u_shadowMap, vec3(at.xy + vec2(0.75, -0.75) * u_shadowTexel, at.z - bias));
    lit += texture(u_shadowMap, vec3(at.xy + vec2(-0.75, 0.75) * u_shadowTexel, at.z - bias));
    lit += texture(u_shadowMap, vec3(at.xy + vec2(0.75, 0.75) * u_shadowTexel, at.z - bias));
    return lit * 0.25;
}

// One bilinear comparison: enough for a grain a few pixels across.
float KeyShadowSharp(vec3 world, float bias) {
    if (u_shadowsOn < 0.5) {
        return 1.0;
    }
    highp vec4 light = u_lightViewProjection * vec4(world, 1.0);
    highp vec3 at = light.xyz / light.w * 0.5 + 0.5;
    if (at.x <= 0.0 || at.y <= 0.0 || at.x >= 1.0 || at.y >= 1.0 || at.z >= 1.0) {
        return 1.0;
    }
    return texture(u_shadowMap, vec3(at.xy, at.z - bias));
}

vec3 Lit(vec3 albedo, vec3 normal, float facing, float shadow) {
    vec3 ambient = mix(u_groundAmbient, u_skyAmbient, normal.y * 0.5 + 0.5);
    return albedo * (ambient + u_keyColor * max(facing, 0.0) * shadow);
}

vec3 Shade(vec3 albedo, vec3 normal, vec3 world, float bias) {
    float facing = dot(normal, u_keyDirection);
    return Lit(albedo, normal, facing, facing > 0.0 ? KeyShadow(world, bias) : 1.0);
}
)";

inline constexpr const char* MESH_VERTEX = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 a_model0;
layout(location = 4) in vec4 a_model1;
layout(location = 5) in vec4 a_model2;
layout(location = 6) in vec4 a_model3;
uniform highp mat4 u_viewProjection;
uniform vec4 u_uvRect; // offset xy, scale zw
out highp vec3 v_world;
out vec3 v_normal;
out vec2 v_uv;
void main() {
    mat4 model = mat4(a_model0, a_model1, a_model2, a_model3);
    highp vec4 world = model * vec4(a_position, 1.0);
    v_world = world.xyz;
    v_normal = mat3(model) * a_normal;
    v_uv = u_uvRect.xy + a_uv * u_uvRect.zw;
    gl_Position = u_viewProjection * world;
}
)";

inline constexpr const char* MESH_FRAGMENT = R"(
in highp vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
uniform vec4 u_color;
uniform sampler2D u_texture;
uniform float u_textured;
uniform float u_lit;
out vec4 o_color;
void main() {
    vec4 base = u_color;
    if (u_textured > 0.5) {
        base *= texture(u_texture, v_uv);
    }
    if (u_lit < 0.5) {
        o_color = base;
        return;
    }
    // A mesh without normals (shared corners) is shaded flat from the screen-space slope.
    vec3 normal = dot(v_normal, v_normal) > 1e-6
        ? normalize(gl_FrontFacing ? v_normal : -v_normal)
        : normalize(cross(dFdx(v_world), dFdy(v_world)));
    o_color = vec4(Shade(base.rgb, normal, v_world, 0.0015), base.a);
}
)";

/// A box drawn as one point. The vertex shader hands on only the box's axes, centre and scale, so
/// the software renderer's single-threaded setup stays cheap; the fragment shader builds the
/// pixel's ray from per-view constants, intersects it with the box in the box's own space and
/// shades the face it hits. The depth is the box centre's for the whole point: boxes sort by
/// their centres, which at a few pixels across cannot be told from exact depth.
inline constexpr const char* BOX_VERTEX = R"(
layout(location = 3) in vec4 a_model0;
layout(location = 4) in vec4 a_model1;
layout(location = 5) in vec4 a_model2;
layout(location = 6) in vec4 a_model3;
uniform highp mat4 u_viewProjection;
uniform highp vec2 u_halfTargetSize; // pixels per unit of normalised device coordinates
uniform vec3 u_halfExtents;
uniform float u_maxPointSize;
flat out highp vec3 v_axisX;       // the box's x and y axes in world space, unit length
flat out highp vec3 v_axisY;
flat out highp vec4 v_centreScale; // world centre, uniform scale

void main() {
    highp mat4 model = mat4(a_model0, a_model1, a_model2, a_model3);
    highp vec3 centre = a_model3.xyz;
    highp vec4 clip = u_viewProjection * vec4(centre, 1.0);
    gl_Position = clip;
    // The box's reach on screen: each half axis moves the projected centre by the projection's
    // slope along it, and the box reaches the sum of the three moves. Perspective makes the near
    // corners a little larger than that; the relative depth of the axes bounds the excess.
    highp vec2 reach = vec2(0.0);
    float excess = 0.0;
    float w = max(clip.w, 1e-4);
    for (int i = 0; i < 3; ++i) {
        highp vec4 axis = u_viewProjection * vec4(model[i].xyz * u_halfExtents[i], 0.0);
        reach += abs(axis.xy * w - clip.xy * axis.w) / (w * w);
        excess += abs(axis.w) / w;
    }
    reach *= u_halfTargetSize * (1.0 + excess);
    gl_PointSize = min(2.0 * max(reach.x, reach.y) + 1.5, u_maxPointSize);
    float scale = length(a_model0.xyz);
    v_axisX = a_model0.xyz / scale;
    v_axisY = a_model1.xyz / scale;
    v_centreScale = vec4(centre, scale);
}
)";

inline constexpr const char* BOX_FRAGMENT = R"(
flat in highp vec3 v_axisX;
flat in highp vec3 v_axisY;
flat in highp vec4 v_centreScale;
uniform highp vec2 u_pixelToNdc; // 2 / target size
// The pixel's ray in world space, linear in its position: origin and direction at the centre of
// the view, and their change per unit of x and y in normalised device coordinates.
uniform highp vec3 u_origin0;
uniform highp vec3 u_originX;
uniform highp vec3 u_originY;
uniform highp vec3 u_direction0;
uniform highp vec3 u_directionX;
uniform highp vec3 u_directionY;
uniform vec3 u_halfExtents;
uniform vec4 u_color;
uniform float u_lit;
out vec4 o_color;

void main() {
    highp vec2 ndc = gl_FragCoord.xy * u_pixelToNdc - 1.0;
    highp vec3 origin = u_origin0 + ndc.x * u_originX + ndc.y * u_originY;
    highp vec3 direction = u_direction0 + ndc.x * u_directionX + ndc.y * u_directionY;
    highp mat3 toWorld = mat3(v_axisX, v_axisY, cross(v_axisX, v_axisY));
    highp vec3 localOrigin = (origin - v_centreScale.xyz) * toWorld / v_centreScale.w;
    highp vec3 localDirection = direction * toWorld; // the transpose: world to box
    highp vec3 inverseDirection = 1.0 / localDirection;
    highp vec3 t0 = (-u_halfExtents - localOrigin) * inverseDirection;
    highp vec3 t1 = (u_halfExtents - localOrigin) * inverseDirection;
    highp vec3 entry = min(t0, t1);
    highp vec3 leave = max(t0, t1);
    highp float tNear = max(max(entry.x, entry.y), entry.z);
    highp float tFar = min(min(leave.x, leave.y), leave.z);
    if (tNear > tFar || tFar < 0.0) {
        discard;
    }
    if (u_lit < 0.5) {
        o_color = u_color;
        return;
    }
    // The face hit is the one whose slab the ray entered last; its normal is that axis.
    vec3 normal = tNear == entry.x ? -sign(localDirection.x) * toWorld[0]
                : tNear == entry.y ? -sign(localDirection.y) * toWorld[1]
                                   : -sign(localDirection.z) * toWorld[2];
    highp vec3 hit = origin + direction * tNear;
    float facing = dot(normal, u_keyDirection);
    float shadow = facing > 0.0 ? KeyShadowSharp(hit, 0.004) : 1.0;
    o_color = vec4(Lit(u_color.rgb, normal, facing, shadow), u_color.a);
}
)";

/// Depth of boxes seen from the key light: one square point per box at its centre's depth.
inline constexpr const char* BOX_SHADOW_VERTEX = R"(
layout(location = 3) in vec4 a_model0;
layout(location = 4) in vec4 a_model1;
layout(location = 5) in vec4 a_model2;
layout(location = 6) in vec4 a_model3;
uniform highp mat4 u_viewProjection;
uniform vec3 u_halfExtents;
uniform float u_pixelsPerUnit;
uniform float u_maxPointSize;
void main() {
    highp mat4 model = mat4(a_model0, a_model1, a_model2, a_model3);
    gl_Position = u_viewProjection * model[3];
    float scale = max(length(model[0].xyz), max(length(model[1].xyz), length(model[2].xyz)));
    float across = 2.0 * max(u_halfExtents.x, max(u_halfExtents.y, u_halfExtents.z)) * scale;
    gl_PointSize = min(across * u_pixelsPerUnit, u_maxPointSize);
}
)";

inline constexpr const char* DEPTH_FRAGMENT = R"(
out vec4 o_color;
void main() {
    o_color = vec4(1.0);
}
)";

/// Particles: round, soft-edged points of their own colour.
inline constexpr const char* PARTICLE_VERTEX = R"(
layout(location = 0) in vec4 a_positionSize; // xyz world, w size in world units
layout(location = 7) in vec4 a_color;
uniform highp mat4 u_viewProjection;
uniform float u_pixelsPerUnit;
uniform float u_orthographic;
uniform float u_maxPointSize;
out vec4 v_color;
void main() {
    highp vec4 clip = u_viewProjection * vec4(a_positionSize.xyz, 1.0);
    gl_Position = clip;
    float distance = u_orthographic > 0.5 ? 1.0 : max(clip.w, 1e-4);
    gl_PointSize = clamp(a_positionSize.w * u_pixelsPerUnit / distance, 1.0, u_maxPointSize);
    v_color = a_color;
}
)";

inline constexpr const char* PARTICLE_FRAGMENT = R"(
in vec4 v_color;
out vec4 o_color;
void main() {
    vec2 at = gl_PointCoord * 2.0 - 1.0;
    float fade = 1.0 - smoothstep(0.6, 1.0, dot(at, at));
    if (fade <= 0.0) {
        discard;
    }
    o_color = vec4(v_color.rgb, v_color.a * fade);
}
)";

/// The calm background: a vertical gradient over the whole target, drawn behind everything.
inline constexpr const char* BACKGROUND_VERTEX = R"(
out vec2 v_at;
void main() {
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    v_at = corner;
    gl_Position = vec4(corner * 2.0 - 1.0, 1.0, 1.0);
}
)";

inline constexpr const char* BACKGROUND_FRAGMENT = R"(
in vec2 v_at;
uniform vec4 u_top;
uniform vec4 u_bottom;
out vec4 o_color;
void main() {
    vec2 fromCentre = v_at - vec2(0.5, 0.55);
    float vignette = 1.0 - 0.12 * dot(fromCentre, fromCentre);
    o_color = vec4(mix(u_bottom.rgb, u_top.rgb, smoothstep(0.0, 1.0, v_at.y)) * vignette, 1.0);
}
)";

} // namespace engine::shaders
