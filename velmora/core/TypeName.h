#pragma once

#include <string>
#include <typeinfo>

namespace velmora {

/// The full, readable name of a type as the compiler spells it ("velmora::RangeFloat").
std::string FullTypeName(const std::type_info& type);

template <class T>
std::string FullTypeName() {
    return FullTypeName(typeid(T));
}

} // namespace velmora
