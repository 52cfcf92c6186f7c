#pragma once

#include "engine/core/Result.h"

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace layers {

/// One target of ours as the build declares it: where its CMake file is, the libraries it links
/// (all, and the public ones its users get too), and its sources, paths from the project's root.
struct Target {
    std::string Name;
    std::string Folder;
    std::vector<std::string> Links;
    std::vector<std::string> Public;
    std::vector<std::string> Sources;
};

/// Reads the layer map the build writes (build/<preset>/layers.txt): blocks of lines
/// "target NAME", "folder PATH", "links ...", "public ...", "source PATH".
engine::Result<std::vector<Target>> ParseLayerMap(std::string_view text);

/// An include that reaches into a target its own target does not link.
struct Crossing {
    std::string File;
    int Line = 0;
    std::string Included;
    std::string From; // the including file's target
    std::string To;   // the included file's target
};

/// Two folders whose targets link each other's.
struct FolderCycle {
    std::string Lower; // the two folders in name order
    std::string Upper;
    std::string Down; // a link from a target of Lower to one of Upper: "a -> b"
    std::string Up;   // and one back
};

/// Which target each file of the tree belongs to, and which targets each may use.
class LayerMap {
public:
    explicit LayerMap(std::vector<Target> targets);

    /// The target that lists the file as a source; else those declared in the deepest folder
    /// above it (a header belongs to its folder's target); none for a file outside them.
    std::vector<const Target*> OwnersOf(const std::string& path) const;

    /// Whether from may include what to declares: to is from itself, a library from links, or one
    /// that those link publicly, onward.
    bool MayUse(const Target& from, const Target& to) const;

    /// Every include in the tree at root that crosses into a target its file's target may not
    /// use, in path order. files counts the files read, includes the includes of ours resolved.
    std::vector<Crossing> FindCrossings(const std::filesystem::path& root, int& files,
                                        int& includes) const;

    /// The folders that depend on each other through what their targets link (a target of each
    /// links, directly or through others, a target of the other), each pair once, with a link
    /// that makes it: folders are the layers, and dependencies go one way.
    std::vector<FolderCycle> FindFolderCycles() const;

private:
    const Target* Find(const std::string& name) const;

    std::vector<Target> _targets;
    std::map<std::string, const Target*> _bySource;
    std::map<std::string, std::vector<const Target*>> _byFolder;
    std::map<std::string, std::set<std::string>> _usable;
};

} // namespace layers
