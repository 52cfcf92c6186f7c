/*
 * Builds arguments from handles by storing only their reference, here because the header merely
 * forward-declares both classes.
 */
#include "engine/android/JavaArg.h"

#include "engine/android/JavaClass.h"
#include "engine/android/JavaObject.h"

namespace engine {

JavaArg::JavaArg(const JavaObject& object)
    : _value(ObjectRef{object.GetReference()}) {}

JavaArg::JavaArg(const JavaClass& javaClass)
    : _value(ObjectRef{javaClass.GetReference()}) {}

} // namespace engine
