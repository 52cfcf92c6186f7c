#pragma once

namespace velmora {

/// An object that carries an identifier of type T (an int, a string...).
template <class T>
class IHasID {
public:
    virtual ~IHasID() = default;

    /// This object's identifier.
    virtual T ID() const = 0;
};

} // namespace velmora
