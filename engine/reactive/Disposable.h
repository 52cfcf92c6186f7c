#pragma once

#include <memory>

namespace engine {

/// Something that holds on to a resource until it is disposed (a subscription, above all).
/// Disposing twice is harmless.
class IDisposable {
public:
    virtual ~IDisposable() = default;
    virtual void Dispose() = 0;
};

/// Disposables are shared: the code that made one and the owner it is tied to may both end it.
using DisposablePtr = std::shared_ptr<IDisposable>;

} // namespace engine
