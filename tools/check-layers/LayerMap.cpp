/*
 * Reads the layer map into targets, works out what each target may use, and holds the tree's
 * includes and the folder graph against that. The parsed targets go to the LayerMap constructor,
 * which builds the lookups by source and by folder and the set of usable names per target; the
 * later queries only read them. FindCrossings resolves an include to a file, asks OwnersOf about
 * both ends and MayUse about the pairs, while FindFolderCycles draws its graph from the same
 * usable sets. The lookups point into _targets, so its elements must stay in place once they are
 * built.
 */
#include "tools/check-layers/LayerMap.h"

#include "engine/core/Files.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <regex>
#include <sstream>

namespace layers {

namespace {

std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    std::istringstream in{std::string(text)};
    for (std::string word; in >> word;) {
        // A private link of a static library shows in its public list as $<LINK_ONLY:name>.
        if (!word.starts_with("$<LINK_ONLY:")) {
            // Keeping such a name would hand a private dependency on to the users of the library:
            // "a $<LINK_ONLY:b> c" gives a and c.
            words.push_back(word);
        }
    }
    return words;
}

bool IsSourceFile(const std::filesystem::path& path) {
    const std::string extension = path.extension().string();
    // The match is exact, dot and case included, so a file with another extension is not scanned
    // for includes.
    return extension == ".h" || extension == ".cpp";
}

} // namespace

engine::Result<std::vector<Target>> ParseLayerMap(std::string_view text) {
    std::vector<Target> targets;
    std::istringstream in{std::string(text)};
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        // Blank lines count too, so the number in an error message matches the file.
        ++number;
        if (line.empty()) {
            continue;
        }
        const size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        // Only the first space splits, so "source my dir/a.cpp" keeps the path "my dir/a.cpp"
        // whole. A line without a space is all key with an empty value, which makes a bare "links"
        // an empty list.
        const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        if (key == "target") {
            Target target;
            target.Name = value;
            targets.push_back(std::move(target));
            continue;
        }
        // The entries below fill in the latest target, so back() needs one to exist.
        if (targets.empty()) {
            return engine::Error("line {}: '{}' before any target", number, key);
        }
        Target& target = targets.back();
        if (key == "folder") {
            target.Folder = value;
        } else if (key == "links") {
            // A second "links" or "public" line in a block replaces the first, while "source"
            // lines add up.
            target.Links = Words(value);
        } else if (key == "public") {
            target.Public = Words(value);
        } else if (key == "source") {
            target.Sources.push_back(value);
        } else {
            return engine::Error("line {}: unknown entry '{}'", number, key);
        }
    }
    return targets;
}

LayerMap::LayerMap(std::vector<Target> targets)
    : _targets(std::move(targets)) {
    // Walks the member, not the parameter, which has been moved from; the addresses taken here
    // must be those of the stored elements.
    for (const Target& target : _targets) {
        for (const std::string& source : target.Sources) {
            // emplace keeps the first entry, so a file listed by two targets belongs to the one
            // declared earlier.
            _bySource.emplace(source, &target);
        }
        // A target declared at the root (a wrapper of an outside library) owns no folder.
        if (!target.Folder.empty()) {
            _byFolder[target.Folder].push_back(&target);
        }
    }
    // What each target may use: its own links, then the public links of those, onward. A
    // header-only (interface) library has no links of its own, only the ones it hands on.
    for (const Target& target : _targets) {
        std::set<std::string>& usable = _usable[target.Name];
        usable.insert(target.Name);
        // The start holds the target's own links, private ones included; from there on only public
        // links are followed. If a links b, and b links c publicly and d privately, then a may use
        // a, b and c, but not d.
        std::vector<std::string> open = target.Links;
        open.insert(open.end(), target.Public.begin(), target.Public.end());
        while (!open.empty()) {
            const std::string name = open.back();
            open.pop_back();
            const Target* linked = Find(name);
            // A name already in the set is not opened again, which also ends the walk when
            // libraries link each other in a ring.
            if (linked == nullptr || !usable.insert(name).second) {
                continue; // an outside library, or seen
            }
            open.insert(open.end(), linked->Public.begin(), linked->Public.end());
        }
    }
}

const Target* LayerMap::Find(const std::string& name) const {
    // Gives null for a name that no target bears, such as an outside library, so callers test the
    // result. Of two targets with one name, the first is found.
    const auto found = std::find_if(_targets.begin(), _targets.end(),
                                    [&name](const Target& target) { return target.Name == name; });
    return found != _targets.end() ? &*found : nullptr;
}

std::vector<const Target*> LayerMap::OwnersOf(const std::string& path) const {
    if (const auto found = _bySource.find(path); found != _bySource.end()) {
        return {found->second};
    }
    // The path is relative to the project's root: for "a/b/c.h" this tries "a/b", then "a", and
    // stops at the empty path. Targets sharing the folder found are all returned, since a header
    // alone doesn't tell which of them it belongs to.
    for (std::filesystem::path folder = std::filesystem::path(path).parent_path(); !folder.empty();
         folder = folder.parent_path()) {
        if (const auto found = _byFolder.find(folder.generic_string()); found != _byFolder.end()) {
            return found->second;
        }
    }
    return {};
}

bool LayerMap::MayUse(const Target& from, const Target& to) const {
    const auto found = _usable.find(from.Name);
    return found != _usable.end() && found->second.contains(to.Name);
}

std::vector<Crossing> LayerMap::FindCrossings(const std::filesystem::path& root, int& files,
                                              int& includes) const {
    namespace fs = std::filesystem;
    // The set merges files that are both listed and found by walking, and gives the report its
    // path order.
    std::set<std::string> paths;
    std::set<fs::path> folders; // each walked once: targets share folders and nest in others
    for (const Target& target : _targets) {
        for (const std::string& source : target.Sources) {
            if (IsSourceFile(source)) {
                paths.insert(source);
            }
        }
        // Walking a folder that does not exist would throw, so it is left out here.
        if (!target.Folder.empty() && fs::is_directory(root / target.Folder)) {
            folders.insert(fs::path(target.Folder).lexically_normal());
        }
    }
    // Compares whole path components, so "src/ab" does not count as inside "src/a", as it would by
    // comparing the text. The outer path must run out first, with all its components matched.
    const auto within = [](const fs::path& folder, const fs::path& outer) {
        return std::mismatch(outer.begin(), outer.end(), folder.begin(), folder.end()).first
               == outer.end();
    };
    std::optional<fs::path> walked;
    // The skipping rests on fs::path ordering by component: "a", "a/b", "a-b". Plain strings would
    // put "a-b" between the other two, and "a/b" would then be walked again.
    for (const fs::path& folder : folders) {
        // In order, the folders inside one come right after it.
        if (walked && within(folder, *walked)) {
            continue;
        }
        walked = folder;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / folder)) {
            if (entry.is_regular_file() && IsSourceFile(entry.path())) {
                // Written relative to the root with forward slashes, the form the map's own paths
                // are compared in.
                paths.insert(fs::relative(entry.path(), root).generic_string());
            }
        }
    }
    // Only quoted includes match; those in angle brackets are passed over. The re delimiter is
    // needed because the pattern itself contains a bracket followed by a quote, which would end a
    // plain raw string.
    static const std::regex INCLUDE(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<Crossing> crossings;
    files = 0;
    includes = 0;
    for (const std::string& path : paths) {
        const std::vector<const Target*> owners = OwnersOf(path);
        engine::Result<std::string> text = engine::ReadFileText(root / path);
        if (owners.empty() || !text) {
            continue; // not part of any target of ours (or generated and gone)
        }
        ++files;
        std::istringstream in(*text);
        int number = 0;
        for (std::string line; std::getline(in, line);) {
            ++number;
            std::smatch match;
            if (!std::regex_search(line, match, INCLUDE)) {
                continue;
            }
            // Beside the file first, then from the root, as the compiler looks.
            fs::path included = fs::path(path).parent_path() / match[1].str();
            if (!fs::is_regular_file(root / included)) {
                included = match[1].str();
            }
            if (!fs::is_regular_file(root / included)) {
                continue; // an outside library's header
            }
            // Without normalising, "a/b/../c/x.h" would miss the entry for "a/c", and the climb in
            // OwnersOf could settle on "a/b" instead.
            const std::string name = included.lexically_normal().generic_string();
            const std::vector<const Target*> theirs = OwnersOf(name);
            if (theirs.empty()) {
                continue;
            }
            ++includes;
            // One permitted pair of owners is enough, because a file in a shared folder may belong
            // to several targets. A crossing is therefore reported only if no pair is allowed, and
            // it names the first owner on each side.
            const bool allowed = std::any_of(owners.begin(), owners.end(), [&](const Target* a) {
                return std::any_of(theirs.begin(), theirs.end(),
                                   [&](const Target* b) { return MayUse(*a, *b); });
            });
            if (!allowed) {
                crossings.push_back(
                    {path, number, name, owners.front()->Name, theirs.front()->Name});
            }
        }
    }
    return crossings;
}

std::vector<FolderCycle> LayerMap::FindFolderCycles() const {
    // A link between two targets of ours in different folders, for each pair of folders.
    std::map<std::pair<std::string, std::string>, std::string> links;
    for (const Target& from : _targets) {
        // The constructor made an entry for each target's name, so at() finds one.
        for (const std::string& name : _usable.at(from.Name)) {
            const Target* to = Find(name);
            if (to != nullptr && !from.Folder.empty() && !to->Folder.empty()
                && from.Folder != to->Folder) {
                // The first link found for a pair of folders is kept as the example shown in the
                // report.
                links.emplace(std::pair{from.Folder, to->Folder},
                              fmt::format("{} -> {}", from.Name, to->Name));
            }
        }
    }
    // Through a target's usable set the links are already transitive, but a folder holds several
    // targets: close the folder graph too.
    std::map<std::string, std::set<std::string>> reach;
    for (const auto& [pair, link] : links) {
        reach[pair.first].insert(pair.second);
    }
    // Passes repeat until one adds nothing. With x to y and y to z, x gains z; the sets only grow
    // and the folders are finite, so this ends.
    for (bool grew = true; grew;) {
        grew = false;
        for (auto& [folder, reached] : reach) {
            // The copy fixes the names visited in this round, while the set itself grows below.
            for (const std::string& next : std::set<std::string>(reached)) {
                if (const auto onward = reach.find(next); onward != reach.end()) {
                    for (const std::string& far : onward->second) {
                        // The insert stands before the "or" so that it still runs once grew is
                        // true.
                        grew = reached.insert(far).second || grew;
                    }
                }
            }
        }
    }
    std::vector<FolderCycle> cycles;
    for (const auto& [folder, reached] : reach) {
        for (const std::string& other : reached) {
            // The name order reports a pair once and leaves out a folder that reaches itself.
            if (folder < other && reach.contains(other) && reach.at(other).contains(folder)) {
                // A pair may be joined only by the closure above. If separate targets link a to b,
                // b to c and c to a, then a and b form a cycle, but the way back has no single
                // link to show.
                const auto down = links.find({folder, other});
                const auto up = links.find({other, folder});
                cycles.push_back({folder, other,
                                  down != links.end() ? down->second : "(through others)",
                                  up != links.end() ? up->second : "(through others)"});
            }
        }
    }
    return cycles;
}

} // namespace layers
