/*
 * Holds the shader text for meshes, boxes drawn as points, particles and the background, as
 * strings that are joined before they are compiled. None of them has a #version line or a default
 * float precision, so both must be put in front. The lighting block has no main: the mesh fragment
 * shader calls its Shade for each pixel, while the box vertex shader calls ShadowCoord, KeyShadow
 * and Lit once per box and passes finished colours on. Within a program, the outputs of the vertex
 * stage must match the inputs of the fragment stage by name and type.
 */
#pragma once

namespace engine::shaders {

// GLSL ES 3.00 sources of the renderer's programs. Attribute locations follow VertexLayout.h.

/// Key light, hemisphere ambient and soft shadows from the key light's shadow map.
inline constexpr const char* LIGHTING = R"(
uniform vec3 u_keyDirection; // towards the light
uniform vec3 u_keyColor;
uniform vec3 u_skyDirection; // towards the sky
uniform vec3 u_skyAmbient;
uniform vec3 u_groundAmbient;
uniform highp sampler2DShadow u_shadowMap;
uniform highp mat4 u_lightViewProjection; // orthographic
uniform float u_shadowsOn;

// Where a world point lies in the shadow map (xy) and its depth from the light (z), 0 to 1.
highp vec3 ShadowCoord(highp vec3 world) {
    return (u_lightViewProjection * vec4(world, 1.0)).xyz * 0.5 + 0.5;
}

// The key light's share at a shadow-map point: one bilinear comparison, whose 2x2 texels soften
// the edge by a texel. The map's outer texels stay clear, so whatever lies outside it is lit.
float KeyShadow(highp vec3 at, float bias) {
    if (u_shadowsOn < 0.5) {
        return 1.0;
    }
    return texture(u_shadowMap, vec3(at.xy, min(at.z - bias, 1.0)));
}

vec3 Lit(vec3 albedo, vec3 normal, float facing, float shadow) {
    vec3 ambient = mix(u_groundAmbient, u_skyAmbient, dot(normal, u_skyDirection) * 0.5 + 0.5);
    return albedo * (ambient + u_keyColor * max(facing, 0.0) * shadow);
}

vec3 Shade(vec3 albedo, vec3 normal, highp vec3 shadowCoord, float bias) {
    float facing = dot(normal, u_keyDirection);
    return Lit(albedo, normal, facing, facing > 0.0 ? KeyShadow(shadowCoord, bias) : 1.0);
}
)";

// The four model attributes are the columns of one world matrix per instance, and the bottom row
// must be 0, 0, 0, 1 for the positions to come out right. Normals go through the same matrix,
// which keeps them perpendicular under rotation and uniform scale; a zero normal stays zero, which
// the fragment shader takes as having none. The uv rectangle picks part of a texture: with offset
// (0.5, 0) and scale (0.5, 1), u runs from 0.5 to 1, the right half. The light matrix is highp
// here and in the lighting block, since a uniform shared by both stages must match in precision.
inline constexpr const char* MESH_VERTEX = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 a_model0;
layout(location = 4) in vec4 a_model1;
layout(location = 5) in vec4 a_model2;
layout(location = 6) in vec4 a_model3;
uniform highp mat4 u_viewProjection;
uniform highp mat4 u_lightViewProjection; // orthographic
uniform vec4 u_uvRect; // offset xy, scale zw
out highp vec3 v_world;
out highp vec3 v_shadowCoord; // linear in the world, so interpolated instead of computed per pixel
out vec3 v_normal;
out vec2 v_uv;
void main() {
    mat4 model = mat4(a_model0, a_model1, a_model2, a_model3);
    highp vec4 world = model * vec4(a_position, 1.0);
    v_world = world.xyz;
    v_shadowCoord = (u_lightViewProjection * world).xyz * 0.5 + 0.5;
    v_normal = mat3(model) * a_normal;
    v_uv = u_uvRect.xy + a_uv * u_uvRect.zw;
    gl_Position = u_viewProjection * world;
}
)";

// Unlit surfaces return before any normal or shadow work. The normal's squared length is tested
// before normalizing, because the interpolated normal still carries the model's scale and
// normalizing zero is undefined; at 1e-6 the limit is a length of 0.001, so a unit normal scaled
// that small is shaded flat too. Back faces flip their normal, so both sides of a thin sheet are
// lit as seen. The bias is taken off the depth from the light, so a surface at 0.5 is compared as
// 0.4985 and does not shadow itself. Light changes the colour but leaves alpha alone.
inline constexpr const char* MESH_FRAGMENT = R"(
in highp vec3 v_world;
in highp vec3 v_shadowCoord;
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
    o_color = vec4(Shade(base.rgb, normal, v_shadowCoord, 0.0015), base.a);
}
)";

/// A box drawn as one point, for grains a few pixels across. Seen that small, a box is the shape of
/// its three half axes projected through the projection's slope at its centre: a hexagon split
/// into the (at most) three faces that face the viewer. The vertex shader works out, once per box,
/// the hexagon's three pairs of edges and the shaded colour of each face (lit, with the key light's
/// shadow taken at the box's centre); the fragment shader only tests the pixel against three lines
/// and picks a colour, since the software renderer shades fragments on many threads but sets up
/// vertices on one. The depth is the box centre's for the whole point: boxes sort by their
/// centres, which at a few pixels across cannot be told from exact depth.
inline constexpr const char* BOX_VERTEX = R"(
layout(location = 3) in vec4 a_model0;
layout(location = 4) in vec4 a_model1;
layout(location = 5) in vec4 a_model2;
layout(location = 6) in vec4 a_model3;
uniform highp mat4 u_viewProjection;
uniform highp vec2 u_halfTargetSize; // pixels per unit of normalised device coordinates
uniform highp vec4 u_viewer; // the eye (w = 1), or the direction towards an orthographic viewer
uniform vec3 u_halfExtents;
uniform float u_maxPointSize;
uniform vec4 u_color;
uniform float u_colorPerBox; // 1: each box's colour is its matrix's bottom row (xyz)
uniform float u_lit;
// Line i runs along half axis i through the corner nearest the viewer and, moved to the box's
// centre, halves the pair of hexagon edges parallel to it. Per line: its unit normal in pixels
// (xy), the normal's reach to the box centre (z) and the hexagon's half width across it (w).
flat out highp vec4 v_line[3];
// Face i (the visible face across half axis i): its colour (rgb), and where line i lies from the
// centre along its normal (a), oriented so face (i + 1) % 3 is on the line's positive side.
flat out vec4 v_face[3];

void main() {
    highp vec3 centre = a_model3.xyz;
    highp vec4 clip = u_viewProjection * vec4(centre, 1.0);
    gl_Position = clip;
    highp float w = max(clip.w, 1e-4);
    highp vec2 centrePixel = (clip.xy / w + 1.0) * u_halfTargetSize;
    highp vec3 toViewer = u_viewer.xyz - centre * u_viewer.w;
    highp vec2 axis[3];
    float side[3];
    vec3 normal[3];
    highp vec2 front = vec2(0.0); // the corner nearest the viewer, from the centre
    highp vec2 reach = vec2(0.0);
    float largest = 0.0;
    for (int i = 0; i < 3; ++i) {
        highp vec3 halfAxis = vec3(i == 0 ? a_model0 : i == 1 ? a_model1 : a_model2)
                              * u_halfExtents[i];
        highp vec4 moved = u_viewProjection * vec4(halfAxis, 0.0);
        axis[i] = (moved.xy * w - clip.xy * moved.w) / (w * w) * u_halfTargetSize;
        side[i] = dot(halfAxis, toViewer) >= 0.0 ? 1.0 : -1.0;
        normal[i] = normalize(halfAxis) * side[i];
        front += axis[i] * side[i];
        reach += abs(axis[i]);
        largest = max(largest, length(halfAxis));
    }
    // Half a pixel of margin on each side: pixels whose centres lie that close still get some of
    // the edge's coverage.
    gl_PointSize = min(2.0 * max(reach.x, reach.y) + 1.0, u_maxPointSize);

    vec3 albedo = u_colorPerBox > 0.5 ? vec3(a_model0.w, a_model1.w, a_model2.w) : u_color.rgb;
    float shadow = 1.0;
    if (u_lit > 0.5) {
        // Taken a little towards the light, so the box does not shadow itself.
        shadow = KeyShadow(ShadowCoord(centre + u_keyDirection * (1.5 * largest)), 0.0);
    }
    for (int i = 0; i < 3; ++i) {
        int j = i == 2 ? 0 : i + 1;
        int k = i == 0 ? 2 : i - 1;
        highp vec2 across = vec2(-axis[i].y, axis[i].x);
        highp float length2 = dot(across, across);
        highp vec4 line = vec4(0.0, 0.0, 0.0, 1e6); // seen end on: no edges, no side
        if (length2 > 1e-8) {
            across *= inversesqrt(length2);
            // Face j lies between this line and the edge along axis k leaving the front corner.
            across *= dot(across, axis[k]) * side[k] <= 0.0 ? 1.0 : -1.0;
            line = vec4(across, dot(across, centrePixel),
                        abs(dot(across, axis[j])) + abs(dot(across, axis[k])));
        }
        v_line[i] = line;
        vec3 color = albedo;
        if (u_lit > 0.5) {
            color = Lit(albedo, normal[i], dot(normal[i], u_keyDirection), shadow);
        }
        v_face[i] = vec4(color, dot(line.xy, front));
    }
}
)";

// Distances are in target pixels from gl_FragCoord, so the viewport must start at the target's
// corner, and a capped point size crops the box instead of shrinking it. The nearest edge sets the
// coverage, a ramp one pixel wide: with a half width of 2, a pixel 1.8 from the centre line has
// 0.2 inside and gets 0.7, and one at 2.5 is discarded, leaving colour and depth untouched. A line
// seen end on has a half width of 1e6, so it never limits coverage. The three lines meet at the
// front corner; pairing > with <= gives a pixel on a line exactly one face.
inline constexpr const char* BOX_FRAGMENT = R"(
flat in highp vec4 v_line[3];
flat in vec4 v_face[3];
uniform float u_alpha;
out vec4 o_color;

void main() {
    highp vec2 at = gl_FragCoord.xy;
    highp vec3 along = vec3(dot(v_line[0].xy, at), dot(v_line[1].xy, at), dot(v_line[2].xy, at))
                       - vec3(v_line[0].z, v_line[1].z, v_line[2].z);
    highp vec3 inside = vec3(v_line[0].w, v_line[1].w, v_line[2].w) - abs(along);
    float coverage = clamp(min(inside.x, min(inside.y, inside.z)) + 0.5, 0.0, 1.0);
    if (coverage <= 0.0) {
        discard;
    }
    highp vec3 side = along - vec3(v_face[0].a, v_face[1].a, v_face[2].a);
    vec3 color = side.z > 0.0 && side.y <= 0.0 ? v_face[0].rgb
               : side.x > 0.0 && side.z <= 0.0 ? v_face[1].rgb
                                               : v_face[2].rgb;
    // Alpha carries the edge's coverage: turned into samples, or blended (see DrawBoxBatch).
    o_color = vec4(color, u_alpha * coverage);
}
)";

// Depth comes from the rasterized position, so the colour is a constant that depends on nothing.
// With no texture and no discard, a covered pixel counts as solid whatever the material's alpha.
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

// Across the target v_at runs from 0 to 1, bottom to top, though the triangle itself reaches 2.
// Smoothstep levels the gradient off at both ends. The darkening is centred slightly above the
// middle: a bottom corner has a squared distance of 0.25 + 0.3025 = 0.5525 and keeps about 93% of
// its brightness, a top corner about 95%. The output is opaque, so the alpha of both colours is
// ignored.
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
