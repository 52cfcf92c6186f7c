#pragma once

namespace engine {

/// Owns one reference to a Java object or class (a JNI global reference) and keeps the object
/// alive on the Java side until it is released. Release() gives it back early and explicitly; the
/// destructor releases what is still held. Move-only. Usable from any thread.
class JavaHandle {
public:
    JavaHandle() = default;
    ~JavaHandle();
    JavaHandle(JavaHandle&& other) noexcept;
    JavaHandle& operator=(JavaHandle&& other) noexcept;
    JavaHandle(const JavaHandle&) = delete;
    JavaHandle& operator=(const JavaHandle&) = delete;

    /// Gives the reference back; afterwards the handle is null. Releasing twice does nothing.
    void Release();

    /// True for Java null and for released or moved-from handles.
    bool IsNull() const { return _reference == nullptr; }

    /// How many handles hold a reference now, over the whole process (leak checks in tests).
    static int CountLive();

    /// The JNI global reference, still owned by this handle (for the bridge's own code).
    void* GetReference() const { return _reference; }

protected:
    /// Takes ownership of a JNI global reference (null makes a null handle).
    explicit JavaHandle(void* globalReference);

private:
    void* _reference = nullptr;
};

} // namespace engine
