#pragma once

#include "engine/core/Assert.h"
#include "velmora/core/IHasID.h"
#include "velmora/core/Log.h"
#include "velmora/core/Result.h"

#include <fmt/format.h>

#include <concepts>
#include <cstddef>
#include <optional>
#include <span>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velmora {

/// The identifier type of an element type that implements IHasID.
template <class H>
using IdTypeOf = std::remove_cvref_t<decltype(std::declval<const H&>().ID())>;

/// Dictionaries and lists built from objects with identifiers; the elements are borrowed.
// The overloads that take a field of the caller build into it once: while the field holds a value
// they return it untouched, even if the source list has changed since; to rebuild, the caller
// resets the field. Where H cannot be deduced from the field, name it: ToIDList<Item>(...).
class HasIDExtension {
public:
    /// A dictionary from each element's ID to it; an error on a null element or a shared ID.
    template <class H, class T = IdTypeOf<H>>
    static Result<std::unordered_map<T, H*>>
    ToDictionary(std::span<H* const> list) requires std::derived_from<H, IHasID<T>> {
        std::unordered_map<T, H*> dict;
        dict.reserve(list.size());
        for (size_t i = 0; i < list.size(); ++i) {
            H* const element = list[i];
            if (element == nullptr) {
                return Error("ToDictionary: element {} of {} is null", i, list.size());
            }
            if (!dict.try_emplace(element->ID(), element).second) {
                return DuplicateIdError<H, T>(list, i);
            }
        }
        return dict;
    }

    /// Builds into the caller's empty field and points at it; on failure the field stays empty.
    template <class H, class T>
    static Result<std::unordered_map<T, H*>*> ToDictionary(
        std::span<std::type_identity_t<H>* const> list,
        std::optional<std::unordered_map<T, H*>>& dict) requires std::derived_from<H, IHasID<T>> {
        if (!dict.has_value()) {
            Result<std::unordered_map<T, H*>> built = ToDictionary<H, T>(list);
            if (!built) {
                return built.Error();
            }
            dict = std::move(*built);
        }
        return &*dict;
    }

    /// Fills the caller's empty field with the same elements, in order, seen as IHasID over T.
    template <class H, class T>
    static std::optional<std::vector<IHasID<T>*>>& ToIHasIDList(
        std::span<H* const> list,
        std::optional<std::vector<IHasID<T>*>>& refList) requires std::derived_from<H, IHasID<T>> {
        if (!refList.has_value()) {
            refList.emplace(list.begin(), list.end());
        }
        return refList;
    }

    /// Fills the caller's empty field with the elements' IDs in list order.
    // A null element is the caller's bug: asserted, and skipped where asserts are off.
    template <class H, class T>
    static std::optional<std::vector<T>>&
    ToIDList(std::span<H* const> list,
             std::optional<std::vector<T>>& refList) requires std::derived_from<H, IHasID<T>> {
        if (!refList.has_value()) {
            std::vector<T> ids;
            ids.reserve(list.size());
            for (H* const element : list) {
                engine::Expect(element != nullptr, "ToIDList: the list holds a null element");
                if (element != nullptr) {
                    ids.push_back(element->ID());
                }
            }
            refList = std::move(ids);
        }
        return refList;
    }

private:
    // Names both elements, and the ID itself when it can be printed, so the author of the data
    // can find the clash.
    template <class H, class T>
    static Error DuplicateIdError(std::span<H* const> list, size_t second) {
        const T id = list[second]->ID();
        size_t first = 0;
        while (first < second && !(list[first]->ID() == id)) {
            ++first;
        }
        if constexpr (fmt::is_formattable<T>::value) {
            return Error("ToDictionary: elements {} and {} share the id {}", first, second, id);
        } else {
            return Error("ToDictionary: elements {} and {} share an id", first, second);
        }
    }
};

} // namespace velmora
