#include "engine/render/ui/TrueTypeCheck.h"

#include "engine/core/Excerpt.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

namespace {

constexpr std::string_view NOT_A_FONT = "not a TrueType or OpenType font file";
constexpr int MAX_COMPONENT_DEPTH = 16;
// The most outline points one glyph may expand to, components included: a few composites that
// each repeat the one below a hundred times would otherwise ask for billions.
constexpr uint64_t MAX_GLYPH_POINTS = uint64_t{1} << 20;

// Glyph flags and composite flags, as the TrueType format defines them.
constexpr uint8_t REPEAT = 0x08;
constexpr uint16_t ARGS_ARE_WORDS = 0x0001;
constexpr uint16_t ARGS_ARE_XY_VALUES = 0x0002;
constexpr uint16_t HAS_SCALE = 0x0008;
constexpr uint16_t MORE_COMPONENTS = 0x0020;
constexpr uint16_t HAS_XY_SCALE = 0x0040;
constexpr uint16_t HAS_TWO_BY_TWO = 0x0080;

struct Table {
    uint32_t Offset = 0;
    uint32_t Length = 0;
};

// Reads big-endian values; callers check the range first.
class Bytes {
public:
    explicit Bytes(std::span<const uint8_t> data)
        : _data(data) {}

    bool Holds(uint64_t offset, uint64_t length) const {
        return offset <= _data.size() && length <= _data.size() - offset;
    }

    uint8_t U8(uint64_t at) const { return _data[at]; }

    uint16_t U16(uint64_t at) const {
        return static_cast<uint16_t>(_data[at] << 8 | _data[at + 1]);
    }

    int16_t S16(uint64_t at) const { return static_cast<int16_t>(U16(at)); }

    uint32_t U32(uint64_t at) const { return uint32_t{U16(at)} << 16 | U16(at + 2); }

private:
    std::span<const uint8_t> _data;
};

Error Damaged(std::string_view what) {
    return Error("a damaged or unsupported font file: {}", what);
}

// What the glyph checks need of the tables.
struct Font {
    explicit Font(std::span<const uint8_t> bytes)
        : Data(bytes) {}

    Bytes Data;
    std::map<std::string, Table> Tables;
    int GlyphCount = 0;
    int LongMetrics = 0;
    bool LongLocations = false;

    const Table& Get(const char* tag) const { return Tables.at(tag); }
};

Result<std::map<std::string, Table>> ReadDirectory(const Bytes& data) {
    if (!data.Holds(0, 12)) {
        return Error("{}", NOT_A_FONT);
    }
    // TrueType outlines only: 'OTTO' (CFF outlines) and collections are not read.
    const uint32_t version = data.U32(0);
    if (version != 0x00010000 && version != 0x74727565) { // 'true'
        return Error("{}", NOT_A_FONT);
    }
    const uint16_t count = data.U16(4);
    if (!data.Holds(12, uint64_t{count} * 16)) {
        return Damaged("its table directory runs past the end of the file");
    }
    std::map<std::string, Table> tables;
    for (uint16_t i = 0; i < count; ++i) {
        const uint64_t record = 12 + uint64_t{i} * 16;
        std::string tag(4, ' ');
        for (int k = 0; k < 4; ++k) {
            tag[static_cast<size_t>(k)] = static_cast<char>(data.U8(record + k));
        }
        const Table table{data.U32(record + 8), data.U32(record + 12)};
        if (!data.Holds(table.Offset, table.Length)) {
            return Damaged(fmt::format("table '{}' runs past the end of the file", Excerpt(tag)));
        }
        tables.emplace(tag, table); // the first of a tag is the one the rasteriser finds
    }
    return tables;
}

Result<void> NeedTables(const std::map<std::string, Table>& tables) {
    constexpr std::pair<const char*, uint32_t> NEEDED[] = {
        {"cmap", 4}, {"head", 54}, {"hhea", 36}, {"hmtx", 4}, {"loca", 4}, {"glyf", 0}, {"maxp", 6},
    };
    for (const auto& [tag, smallest] : NEEDED) {
        const auto found = tables.find(tag);
        if (found == tables.end()) {
            return Damaged(
                fmt::format("it has no '{}' table (only TrueType outlines are drawn)", tag));
        }
        if (found->second.Length < smallest) {
            return Damaged(fmt::format("its '{}' table is too short", tag));
        }
    }
    return Ok();
}

Result<void> ReadHeaders(Font& font) {
    const Bytes& data = font.Data;
    const uint32_t head = font.Get("head").Offset;
    const uint16_t unitsPerEm = data.U16(head + 18);
    if (unitsPerEm < 16 || unitsPerEm > 16384) {
        return Damaged(fmt::format("its em square of {} units is outside 16 to 16384", unitsPerEm));
    }
    const int16_t locationFormat = data.S16(head + 50);
    if (locationFormat != 0 && locationFormat != 1) {
        return Damaged("its glyph locations have an unknown format");
    }
    font.LongLocations = locationFormat == 1;
    font.GlyphCount = data.U16(font.Get("maxp").Offset + 4);
    font.LongMetrics = data.U16(font.Get("hhea").Offset + 34);
    if (font.GlyphCount == 0 || font.LongMetrics == 0 || font.LongMetrics > font.GlyphCount) {
        return Damaged("its glyph count or metrics count is out of range");
    }
    const uint64_t metricsBytes = uint64_t{4} * static_cast<uint64_t>(font.LongMetrics)
                                  + 2 * static_cast<uint64_t>(font.GlyphCount - font.LongMetrics);
    if (font.Get("hmtx").Length < metricsBytes) {
        return Damaged("its 'hmtx' table is shorter than its glyphs need");
    }
    return Ok();
}

// Where each glyph's outline lies in 'glyf': GlyphCount + 1 offsets, never decreasing, none past
// the table.
Result<std::vector<uint32_t>> ReadLocations(const Font& font) {
    const Table& loca = font.Get("loca");
    const uint64_t entry = font.LongLocations ? 4 : 2;
    if (loca.Length < entry * (static_cast<uint64_t>(font.GlyphCount) + 1)) {
        return Damaged("its 'loca' table is shorter than its glyphs need");
    }
    std::vector<uint32_t> locations;
    for (int i = 0; i <= font.GlyphCount; ++i) {
        const uint64_t at = loca.Offset + entry * static_cast<uint64_t>(i);
        const uint64_t location =
            font.LongLocations ? font.Data.U32(at) : uint64_t{font.Data.U16(at)} * 2;
        if (location > font.Get("glyf").Length
            || (!locations.empty() && location < locations.back())) {
            return Damaged(fmt::format("glyph {} lies outside the 'glyf' table", i));
        }
        locations.push_back(static_cast<uint32_t>(location));
    }
    return locations;
}

// [Glyphs]

// Where a glyph's drawn points lie, in the rasteriser's own units: every one of them must fit the
// 16-bit coordinates it stores them in.
struct Extent {
    bool Empty = true;
    double MinX = 0.0;
    double MinY = 0.0;
    double MaxX = 0.0;
    double MaxY = 0.0;

    void Add(double x, double y) {
        MinX = Empty ? x : std::min(MinX, x);
        MaxX = Empty ? x : std::max(MaxX, x);
        MinY = Empty ? y : std::min(MinY, y);
        MaxY = Empty ? y : std::max(MaxY, y);
        Empty = false;
    }
};

// One part of a composite glyph and the matrix the rasteriser places it with:
// x' = m (a x + c y + e), y' = n (b x + d y + f), m and n the lengths of (a, b) and (c, d).
struct Part {
    int Glyph = 0;
    double A = 1.0;
    double B = 0.0;
    double C = 0.0;
    double D = 1.0;
    double E = 0.0;
    double F = 0.0;
};

struct SimpleOutline {
    uint64_t Points = 0; // the room the rasteriser sets aside
    Extent Where;
};

// The coordinates of a simple glyph, decoded as the rasteriser decodes them: deltas summed, each
// point then kept in 16 bits.
Extent PointExtent(const Bytes& data, uint64_t at, const std::vector<uint8_t>& flags) {
    std::vector<int16_t> xs(flags.size());
    int32_t x = 0;
    for (size_t i = 0; i < flags.size(); ++i) {
        if ((flags[i] & 0x02) != 0) {
            const int delta = data.U8(at++);
            x += (flags[i] & 0x10) != 0 ? delta : -delta;
        } else if ((flags[i] & 0x10) == 0) {
            x += data.S16(at);
            at += 2;
        }
        xs[i] = static_cast<int16_t>(x);
    }
    Extent extent;
    int32_t y = 0;
    for (size_t i = 0; i < flags.size(); ++i) {
        if ((flags[i] & 0x04) != 0) {
            const int delta = data.U8(at++);
            y += (flags[i] & 0x20) != 0 ? delta : -delta;
        } else if ((flags[i] & 0x20) == 0) {
            y += data.S16(at);
            at += 2;
        }
        extent.Add(xs[i], static_cast<int16_t>(y));
    }
    return extent;
}

// An outline of points: its contours, instructions, flags and coordinates must all fit in the
// glyph's bytes.
Result<SimpleOutline> CheckSimpleGlyph(const Bytes& data, uint64_t start, uint64_t length,
                                       int contours, int glyph) {
    const auto damaged = [glyph] {
        return Damaged(fmt::format("the outline of glyph {} runs past its end", glyph));
    };
    uint64_t at = 10 + 2 * static_cast<uint64_t>(contours);
    if (at + 2 > length) {
        return damaged();
    }
    const uint64_t points = uint64_t{data.U16(start + at - 2)} + 1;
    at += 2 + data.U16(start + at);
    std::vector<uint8_t> flags(points);
    uint64_t coordinateBytes = 0;
    int repeats = 0;
    for (uint64_t i = 0; i < points; ++i) {
        if (repeats == 0) {
            if (at >= length) {
                return damaged();
            }
            flags[i] = data.U8(start + at++);
            if ((flags[i] & REPEAT) != 0) {
                if (at >= length) {
                    return damaged();
                }
                repeats = data.U8(start + at++);
            }
        } else {
            flags[i] = flags[i - 1];
            --repeats;
        }
        coordinateBytes += (flags[i] & 0x02) != 0 ? 1 : (flags[i] & 0x10) != 0 ? 0 : 2;
        coordinateBytes += (flags[i] & 0x04) != 0 ? 1 : (flags[i] & 0x20) != 0 ? 0 : 2;
    }
    if (at + coordinateBytes > length) {
        return damaged();
    }
    // Walking the contours as the rasteriser does: where one starts off the curve it reads the
    // point after it, which must exist (found by the font fuzzer).
    uint64_t nextStart = 0;
    for (uint64_t i = 0, contour = 0; i < points && contour < static_cast<uint64_t>(contours);
         ++i) {
        if (i != nextStart) {
            continue;
        }
        if ((flags[i] & 0x01) == 0) {
            if (i + 1 >= points) {
                return Damaged(fmt::format("the outline of glyph {} ends on a contour that starts "
                                           "off the curve",
                                           glyph));
            }
            i += (flags[i + 1] & 0x01) != 0 ? 1 : 0;
        }
        nextStart = 1 + uint64_t{data.U16(start + 10 + 2 * contour++)};
    }
    return SimpleOutline{points + 2 * static_cast<uint64_t>(contours),
                         PointExtent(data, start + at, flags)};
}

double Fixed2Dot14(const Bytes& data, uint64_t at) {
    return data.S16(at) / 16384.0;
}

// A glyph built from others: each part must be a real glyph placed by an offset (the rasteriser
// cannot match points), and every part's fields must fit in the glyph's bytes.
Result<std::vector<Part>> ReadComponents(const Font& font, uint64_t start, uint64_t length,
                                         int glyph) {
    const Bytes& data = font.Data;
    std::vector<Part> parts;
    uint64_t at = 10;
    uint16_t flags = MORE_COMPONENTS;
    while ((flags & MORE_COMPONENTS) != 0) {
        if (at + 4 > length) {
            return Damaged(fmt::format("composite glyph {} runs past its end", glyph));
        }
        flags = data.U16(start + at);
        Part part;
        part.Glyph = data.U16(start + at + 2);
        if ((flags & ARGS_ARE_XY_VALUES) == 0) {
            return Damaged(
                fmt::format("composite glyph {} places a part by matching points", glyph));
        }
        if (part.Glyph >= font.GlyphCount) {
            return Damaged(fmt::format("composite glyph {} names glyph {}, which it does not have",
                                       glyph, part.Glyph));
        }
        const bool words = (flags & ARGS_ARE_WORDS) != 0;
        const uint64_t scaleBytes = (flags & HAS_SCALE) != 0        ? 2
                                    : (flags & HAS_XY_SCALE) != 0   ? 4
                                    : (flags & HAS_TWO_BY_TWO) != 0 ? 8
                                                                    : 0;
        at += 4;
        if (at + (words ? 4 : 2) + scaleBytes > length) {
            return Damaged(fmt::format("composite glyph {} runs past its end", glyph));
        }
        part.E = words ? data.S16(start + at) : static_cast<int8_t>(data.U8(start + at));
        part.F = words ? data.S16(start + at + 2) : static_cast<int8_t>(data.U8(start + at + 1));
        at += words ? 4 : 2;
        if ((flags & HAS_SCALE) != 0) {
            part.A = part.D = Fixed2Dot14(data, start + at);
        } else if ((flags & HAS_XY_SCALE) != 0) {
            part.A = Fixed2Dot14(data, start + at);
            part.D = Fixed2Dot14(data, start + at + 2);
        } else if ((flags & HAS_TWO_BY_TWO) != 0) {
            part.A = Fixed2Dot14(data, start + at);
            part.B = Fixed2Dot14(data, start + at + 2);
            part.C = Fixed2Dot14(data, start + at + 4);
            part.D = Fixed2Dot14(data, start + at + 6);
        }
        at += scaleBytes;
        parts.push_back(part);
    }
    return parts;
}

struct Outlines {
    std::vector<SimpleOutline> Own;            // of a simple glyph, else none
    std::vector<std::vector<Part>> Components; // of a composite glyph, else empty
};

Result<Outlines> CheckGlyphs(const Font& font, const std::vector<uint32_t>& locations) {
    Outlines outlines;
    outlines.Own.resize(static_cast<size_t>(font.GlyphCount));
    outlines.Components.resize(static_cast<size_t>(font.GlyphCount));
    const uint32_t glyf = font.Get("glyf").Offset;
    for (int glyph = 0; glyph < font.GlyphCount; ++glyph) {
        const uint64_t start = uint64_t{glyf} + locations[static_cast<size_t>(glyph)];
        const uint64_t length =
            locations[static_cast<size_t>(glyph) + 1] - locations[static_cast<size_t>(glyph)];
        if (length == 0) {
            continue; // an empty glyph (a space)
        }
        if (length < 10) {
            return Damaged(fmt::format("glyph {} is shorter than its header", glyph));
        }
        // The rasteriser sizes the glyph's bitmap from this box: turned inside out, it clears a
        // row of negative length (found by the font fuzzer).
        if (font.Data.S16(start + 2) > font.Data.S16(start + 6)
            || font.Data.S16(start + 4) > font.Data.S16(start + 8)) {
            return Damaged(fmt::format("glyph {} has a bounding box turned inside out", glyph));
        }
        const int contours = font.Data.S16(start);
        if (contours > 0) {
            Result<SimpleOutline> own = CheckSimpleGlyph(font.Data, start, length, contours, glyph);
            if (!own) {
                return own.Error();
            }
            outlines.Own[static_cast<size_t>(glyph)] = *own;
        } else if (contours < 0) {
            Result<std::vector<Part>> parts = ReadComponents(font, start, length, glyph);
            if (!parts) {
                return parts.Error();
            }
            outlines.Components[static_cast<size_t>(glyph)] = std::move(*parts);
        }
    }
    return outlines;
}

// Where a part's points land, as the rasteriser moves them (in single precision, then cut to a
// whole number), or nothing when one lands beyond what its 16-bit coordinates hold.
std::optional<Extent> Placed(const Extent& part, const Part& how) {
    Extent placed;
    if (part.Empty) {
        return placed;
    }
    const double m = std::sqrt(how.A * how.A + how.B * how.B);
    const double n = std::sqrt(how.C * how.C + how.D * how.D);
    // A unit of slack: the rasteriser's float arithmetic may round a little either way.
    constexpr double LOWEST = -32767.0;
    constexpr double HIGHEST = 32766.0;
    for (const double x : {part.MinX, part.MaxX}) {
        for (const double y : {part.MinY, part.MaxY}) {
            const double px = m * (how.A * x + how.C * y + how.E);
            const double py = n * (how.B * x + how.D * y + how.F);
            if (!(px >= LOWEST && px <= HIGHEST && py >= LOWEST && py <= HIGHEST)) {
                return std::nullopt;
            }
            placed.Add(std::trunc(px), std::trunc(py));
        }
    }
    return placed;
}

// [Composite trees]

// The rasteriser draws a composite by drawing its parts, recursively: a cycle would never end, a
// deep or wide tree could need more points than memory holds, and a part moved or scaled too far
// lands beyond its coordinates. Each glyph is worked out once, walking the parts with a stack.
Result<void> CheckCompositeTrees(const Outlines& outlines) {
    const size_t count = outlines.Own.size();
    enum class State : uint8_t {
        New,
        Open,
        Done
    };
    std::vector<State> state(count, State::New);
    std::vector<uint64_t> total(count, 0);
    std::vector<Extent> extent(count);
    for (size_t root = 0; root < count; ++root) {
        if (state[root] != State::New) {
            continue;
        }
        std::vector<std::pair<size_t, size_t>> stack = {{root, 0}}; // glyph, next part
        state[root] = State::Open;
        while (!stack.empty()) {
            auto& [glyph, next] = stack.back();
            const std::vector<Part>& parts = outlines.Components[glyph];
            if (next < parts.size()) {
                const auto part = static_cast<size_t>(parts[next++].Glyph);
                if (state[part] == State::Open) {
                    return Damaged(fmt::format("composite glyph {} contains itself", part));
                }
                if (state[part] == State::New) {
                    if (stack.size() >= MAX_COMPONENT_DEPTH) {
                        return Damaged(fmt::format("composite glyph {} nests deeper than {} levels",
                                                   root, MAX_COMPONENT_DEPTH));
                    }
                    state[part] = State::Open;
                    stack.emplace_back(part, 0);
                }
                continue;
            }
            uint64_t points = outlines.Own[glyph].Points;
            Extent where = outlines.Own[glyph].Where;
            for (const Part& part : parts) {
                const auto index = static_cast<size_t>(part.Glyph);
                points += total[index];
                if (points > MAX_GLYPH_POINTS) {
                    return Damaged(fmt::format("glyph {} expands to more than {} points", glyph,
                                               MAX_GLYPH_POINTS));
                }
                const std::optional<Extent> placed = Placed(extent[index], part);
                if (!placed) {
                    return Damaged(fmt::format("composite glyph {} places glyph {} beyond the "
                                               "coordinates an outline can hold",
                                               glyph, part.Glyph));
                }
                if (!placed->Empty) {
                    where.Add(placed->MinX, placed->MinY);
                    where.Add(placed->MaxX, placed->MaxY);
                }
            }
            total[glyph] = points;
            extent[glyph] = where;
            state[glyph] = State::Done;
            stack.pop_back();
        }
    }
    return Ok();
}

// [Character map]

// Format 4, segments of code points. The lookup binary-searches with the search fields the file
// gives, so they must be the ones its segment count implies; a segment that reads its glyph ids
// from an array must find that array inside the table for every code point it covers.
Result<void> CheckSegmentMap(const Bytes& data, uint64_t start, uint64_t room) {
    if (room < 16) {
        return Damaged("its character map runs past the 'cmap' table");
    }
    const uint16_t doubled = data.U16(start + 6);
    const uint64_t segments = doubled / 2;
    if (segments == 0 || doubled % 2 != 0) {
        return Damaged("its character map has no segments");
    }
    if (16 + 8 * segments > room) {
        return Damaged("its character map runs past the 'cmap' table");
    }
    uint64_t power = 1;
    uint16_t log = 0;
    while (power * 2 <= segments) {
        power *= 2;
        ++log;
    }
    if (data.U16(start + 8) != 2 * power || data.U16(start + 10) != log
        || data.U16(start + 12) != 2 * (segments - power)) {
        return Damaged("its character map's search fields do not match its segments");
    }
    for (uint64_t i = 0; i < segments; ++i) {
        const uint16_t last = data.U16(start + 14 + 2 * i);
        const uint16_t first = data.U16(start + 16 + 2 * segments + 2 * i);
        const uint64_t rangeOffsetAt = 16 + 6 * segments + 2 * i;
        const uint16_t rangeOffset = data.U16(start + rangeOffsetAt);
        if (rangeOffset != 0 && first <= last
            && rangeOffsetAt + rangeOffset + 2 * uint64_t{uint16_t(last - first)} + 2 > room) {
            return Damaged("its character map points past the 'cmap' table");
        }
    }
    return Ok();
}

// The character map the rasteriser picks (the last Unicode one), and every array its lookup
// reads within the 'cmap' table.
Result<void> CheckCharacterMap(const Font& font) {
    const Bytes& data = font.Data;
    const Table& cmap = font.Get("cmap");
    const uint16_t maps = data.U16(cmap.Offset + 2);
    if (uint64_t{4} + uint64_t{maps} * 8 > cmap.Length) {
        return Damaged("its character maps run past the 'cmap' table");
    }
    std::optional<uint32_t> chosen;
    for (uint16_t i = 0; i < maps; ++i) {
        const uint64_t record = cmap.Offset + 4 + uint64_t{i} * 8;
        const uint16_t platform = data.U16(record);
        const uint16_t encoding = data.U16(record + 2);
        if (platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10))) {
            chosen = data.U32(record + 4);
        }
    }
    if (!chosen) {
        return Damaged("it has no Unicode character map");
    }
    const uint64_t start = uint64_t{cmap.Offset} + *chosen;
    const uint64_t room = *chosen < cmap.Length ? cmap.Length - *chosen : 0;
    const auto fits = [room](uint64_t bytes) {
        return bytes <= room;
    };
    if (!fits(4)) {
        return Damaged("its character map lies outside the 'cmap' table");
    }
    const uint16_t format = data.U16(start);
    bool inside = false;
    if (format == 0) {
        const uint16_t length = data.U16(start + 2);
        inside = fits(length) && length >= 6;
    } else if (format == 6) {
        inside = fits(10) && fits(10 + uint64_t{data.U16(start + 8)} * 2);
    } else if (format == 12 || format == 13) {
        inside = fits(16) && fits(16 + uint64_t{data.U32(start + 12)} * 12);
    } else if (format == 4) {
        return CheckSegmentMap(data, start, room);
    } else {
        return Damaged(fmt::format("its character map has format {}, which is not read", format));
    }
    if (!inside) {
        return Damaged("its character map runs past the 'cmap' table");
    }
    return Ok();
}

} // namespace

Result<TrueTypeFacts> CheckTrueTypeFont(std::span<const uint8_t> bytes) {
    Font font(bytes);
    Result<std::map<std::string, Table>> tables = ReadDirectory(font.Data);
    if (!tables) {
        return tables.Error();
    }
    font.Tables = std::move(*tables);
    if (Result<void> needed = NeedTables(font.Tables); !needed) {
        return needed.Error();
    }
    if (Result<void> headers = ReadHeaders(font); !headers) {
        return headers.Error();
    }
    Result<std::vector<uint32_t>> locations = ReadLocations(font);
    if (!locations) {
        return locations.Error();
    }
    Result<Outlines> outlines = CheckGlyphs(font, *locations);
    if (!outlines) {
        return outlines.Error();
    }
    if (Result<void> trees = CheckCompositeTrees(*outlines); !trees) {
        return trees.Error();
    }
    if (Result<void> map = CheckCharacterMap(font); !map) {
        return map.Error();
    }
    return TrueTypeFacts{font.GlyphCount};
}

} // namespace engine
