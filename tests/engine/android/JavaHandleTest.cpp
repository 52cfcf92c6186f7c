/*
 * Checks the bridge's count of live handles while JavaClass and JavaObject values are made,
 * released, moved, refused and destroyed. Each test notes the count at its start and compares
 * against that, so handles held elsewhere do not disturb it.
 */
#include "engine/android/JavaHandle.h"

#include "engine/android/JavaBridge.h"
#include "engine/android/JavaClass.h"
#include "engine/android/JavaObject.h"

#include <gtest/gtest.h>

#include <utility>

#include "tests/support/android/AndroidStandInsTest.h"

namespace {

using engine::JavaBridge;
using engine::JavaClass;
using engine::JavaObject;

class JavaHandles : public testing_support::AndroidStandInsTest {};

TEST_F(JavaHandles, CountEachReferenceUntilReleasedOrDestroyed) {
    const int before = JavaBridge::CountLiveHandles();
    {
        engine::Result<JavaClass> intentClass = JavaClass::Find("android.content.Intent");
        ASSERT_TRUE(intentClass);
        engine::Result<JavaObject> intent = intentClass->New();
        ASSERT_TRUE(intent);
        // One for the class and one for the object made from it.
        EXPECT_EQ(JavaBridge::CountLiveHandles(), before + 2);
        intentClass->Release();
        EXPECT_TRUE(intentClass->IsNull());
        EXPECT_EQ(JavaBridge::CountLiveHandles(), before + 1);
        intentClass->Release(); // twice is harmless
        EXPECT_EQ(JavaBridge::CountLiveHandles(), before + 1);
        // A released class handle fails calls instead of touching a dead reference.
        EXPECT_FALSE(intentClass->New());
    }
    // Leaving the block destroyed the intent. The class handle was already released, so its
    // destructor must not lower the count again.
    EXPECT_EQ(JavaBridge::CountLiveHandles(), before);
}

TEST_F(JavaHandles, MovesTransferTheReference) {
    const int before = JavaBridge::CountLiveHandles();
    engine::Result<JavaObject> first = JavaObject::New("android.content.Intent");
    engine::Result<JavaObject> second = JavaObject::New("android.content.Intent");
    ASSERT_TRUE(first && second);
    JavaObject moved(std::move(*first));
    // The Result still counts as a success after the move; the object inside it is what became
    // null.
    EXPECT_TRUE(first->IsNull());
    EXPECT_FALSE(moved.IsNull());
    EXPECT_EQ(JavaBridge::CountLiveHandles(), before + 2);
    moved = std::move(*second); // the reference moved over is released
    // From two to one: the first intent is gone, and moved now owns the second.
    EXPECT_EQ(JavaBridge::CountLiveHandles(), before + 1);
    EXPECT_TRUE(moved.CallObject("setType", {"text/plain"}));
}

TEST_F(JavaHandles, NullObjectsAreNotCountedAndRefuseCalls) {
    const int before = JavaBridge::CountLiveHandles();
    const JavaObject none;
    // The handle refuses the call itself, and its message gives the method's name but no Java
    // class, as there is no object to ask.
    const engine::Result<void> called = none.CallVoid("startActivity");
    ASSERT_FALSE(called);
    EXPECT_EQ(called.Error().Message, "Java bridge: call of startActivity on Java null (a null, "
                                      "released or moved-from handle)");
    const JavaClass noClass;
    EXPECT_FALSE(noClass.CallStaticVoid("reset"));
    EXPECT_EQ(JavaBridge::CountLiveHandles(), before);
}

TEST_F(JavaHandles, FailedCallsMakeNone) {
    const int before = JavaBridge::CountLiveHandles();
    EXPECT_FALSE(JavaClass::Find("android.os.NoSuchThing"));
    EXPECT_FALSE(JavaObject::New("android.content.Intent", {int64_t{1}}));
    engine::Result<JavaClass> uri = JavaClass::Find("android.net.Uri");
    ASSERT_TRUE(uri);
    // This one fails inside Java with an exception, the next one already at the overload lookup,
    // as parse takes one argument. Neither path may leave a handle behind.
    EXPECT_FALSE(uri->CallStaticObject("fromFile", {nullptr}));
    EXPECT_FALSE(uri->CallStaticObject("parse", {nullptr, nullptr}));
    // The Uri class is the one handle successfully made here, and it would still be counted below.
    uri->Release();
    EXPECT_EQ(JavaBridge::CountLiveHandles(), before);
}

} // namespace
