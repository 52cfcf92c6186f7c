#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

/// A TrueType font small enough to damage one field at a time: glyph 0 empty, glyph 1 a square,
/// glyph 2 a composite holding glyph 1; 'A' maps to glyph 1 and 'B' to glyph 2 through one
/// character map (Windows Unicode, format 4). Cases change its glyphs or tables, then Build.
struct TinyFont {
    using Bytes = std::vector<uint8_t>;

    static void Put16(Bytes& out, uint32_t value) {
        out.push_back(static_cast<uint8_t>(value >> 8));
        out.push_back(static_cast<uint8_t>(value));
    }

    static void Put32(Bytes& out, uint32_t value) {
        Put16(out, value >> 16);
        Put16(out, value & 0xFFFF);
    }

    static void Set16(Bytes& out, size_t at, uint32_t value) {
        out[at] = static_cast<uint8_t>(value >> 8);
        out[at + 1] = static_cast<uint8_t>(value);
    }

    /// One closed square of four on-curve points, 100..500 x 0..700.
    static Bytes Square() {
        Bytes glyph;
        for (const uint32_t v : {1u, 100u, 0u, 500u, 700u}) { // contours, bounding box
            Put16(glyph, v);
        }
        Put16(glyph, 3);                    // the contour ends at point 3
        Put16(glyph, 0);                    // no instructions
        glyph.insert(glyph.end(), 4, 0x01); // on curve, coordinates as 16-bit deltas
        for (const int dx : {100, 400, 0, -400}) {
            Put16(glyph, static_cast<uint16_t>(dx));
        }
        for (const int dy : {0, 0, 700, 0}) {
            Put16(glyph, static_cast<uint16_t>(dy));
        }
        return glyph;
    }

    /// A composite of the given parts, each placed at (0, 0) by 16-bit offsets.
    static Bytes Composite(const std::vector<int>& parts, uint16_t flags = 0x0003) {
        Bytes glyph;
        Put16(glyph, 0xFFFF); // -1 contours: a composite
        for (const uint32_t v : {100u, 0u, 500u, 700u}) {
            Put16(glyph, v);
        }
        for (size_t i = 0; i < parts.size(); ++i) {
            Put16(glyph, flags | (i + 1 < parts.size() ? 0x0020 : 0)); // more components follow
            Put16(glyph, static_cast<uint16_t>(parts[i]));
            Put32(glyph, 0); // dx, dy
        }
        return glyph;
    }

    std::vector<Bytes> Glyphs = {{}, Square(), Composite({1})};
    uint16_t UnitsPerEm = 1000;
    int LongMetrics = -1;                  // -1: one per glyph
    std::map<std::string, Bytes> Replaced; // tables to use as given instead of the built ones
    std::vector<std::string> Dropped;      // tables to leave out

    /// The format 4 map: 'A'..'B' to glyphs 1..2, and the closing 0xFFFF segment.
    static Bytes CharacterMap() {
        Bytes map;
        Put16(map, 0); // version
        Put16(map, 1); // one encoding record
        Put16(map, 3); // Windows
        Put16(map, 1); // Unicode BMP
        Put32(map, 12);
        const size_t subtable = map.size();
        for (const uint32_t v : {4u, 0u, 0u, 4u, 4u, 1u, 0u}) { // format, length, language, ...
            Put16(map, v); // 2 segments: search range 4, entry selector 1, range shift 0
        }
        Put16(map, 'B');
        Put16(map, 0xFFFF); // ends
        Put16(map, 0);      // pad
        Put16(map, 'A');
        Put16(map, 0xFFFF); // starts
        Put16(map, static_cast<uint16_t>(1 - 'A'));
        Put16(map, 1); // deltas
        Put16(map, 0);
        Put16(map, 0); // range offsets
        Set16(map, subtable + 2, static_cast<uint32_t>(map.size() - subtable));
        return map;
    }

    Bytes Build() const {
        std::map<std::string, Bytes> tables = BuiltTables();
        for (const auto& [tag, bytes] : Replaced) {
            tables[tag] = bytes;
        }
        for (const std::string& tag : Dropped) {
            tables.erase(tag);
        }
        Bytes font;
        Put32(font, 0x00010000);
        Put16(font, static_cast<uint32_t>(tables.size()));
        Put16(font, 0);
        Put16(font, 0);
        Put16(font, 0);
        size_t offset = 12 + 16 * tables.size();
        Bytes data;
        for (const auto& [tag, bytes] : tables) {
            font.insert(font.end(), tag.begin(), tag.end());
            Put32(font, 0); // checksum: not read
            Put32(font, static_cast<uint32_t>(offset + data.size()));
            Put32(font, static_cast<uint32_t>(bytes.size()));
            data.insert(data.end(), bytes.begin(), bytes.end());
            data.resize((data.size() + 3) / 4 * 4);
        }
        font.insert(font.end(), data.begin(), data.end());
        return font;
    }

private:
    std::map<std::string, Bytes> BuiltTables() const {
        const auto count = static_cast<uint32_t>(Glyphs.size());
        std::map<std::string, Bytes> tables;
        Bytes head(54, 0);
        Set16(head, 0, 1);
        Set16(head, 18, UnitsPerEm);
        Set16(head, 50, 1); // long glyph locations
        tables["head"] = head;
        Bytes hhea(36, 0);
        Set16(hhea, 0, 1);
        Set16(hhea, 4, 800);
        Set16(hhea, 6, static_cast<uint16_t>(-200));
        Set16(hhea, 34, LongMetrics < 0 ? count : static_cast<uint32_t>(LongMetrics));
        tables["hhea"] = hhea;
        Bytes maxp;
        Put32(maxp, 0x00005000);
        Put16(maxp, count);
        tables["maxp"] = maxp;
        Bytes hmtx;
        Bytes loca;
        Bytes glyf;
        for (const Bytes& glyph : Glyphs) {
            Put16(hmtx, 600);
            Put16(hmtx, 0);
            Put32(loca, static_cast<uint32_t>(glyf.size()));
            glyf.insert(glyf.end(), glyph.begin(), glyph.end());
            glyf.resize((glyf.size() + 3) / 4 * 4);
        }
        Put32(loca, static_cast<uint32_t>(glyf.size()));
        tables["hmtx"] = hmtx;
        tables["loca"] = loca;
        tables["glyf"] = glyf;
        tables["cmap"] = CharacterMap();
        return tables;
    }
};

} // namespace testing_support
