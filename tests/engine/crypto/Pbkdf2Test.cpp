#include "engine/crypto/Pbkdf2.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/support/crypto/OpenSslTool.h"

namespace {

using namespace std::string_literals;

std::span<const uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

struct Vector {
    const char* Name;
    std::string Password;
    std::string Salt;
    int Iterations;
    const char* DerivedHex;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Vector& c, std::ostream* out) {
    *out << c.Name;
}

// RFC 6070, section 2 (the byte strings hold NULs, hence the std::string literals).
const Vector RFC6070[] = {
    {"OneIteration", "password"s, "salt"s, 1, "0c60c80f961f0e71f3a9b524af6012062fe037a6"},
    {"TwoIterations", "password"s, "salt"s, 2, "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957"},
    {"ManyIterations", "password"s, "salt"s, 4096, "4b007901b765489abead49d926f721d065a429c1"},
    {"LongerThanOneBlock", "passwordPASSWORDpassword"s, "saltSALTsaltSALTsaltSALTsaltSALTsalt"s,
     4096, "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
    {"EmbeddedNuls", "pass\0word"s, "sa\0lt"s, 4096, "56fa6aa75548099dcc37d7f03425e0c3"},
};

class Pbkdf2Rfc6070 : public testing::TestWithParam<Vector> {};

TEST_P(Pbkdf2Rfc6070, DerivesTheVector) {
    const Vector& v = GetParam();
    const size_t length = std::string_view(v.DerivedHex).size() / 2;
    const auto derived =
        engine::Pbkdf2HmacSha1(Bytes(v.Password), Bytes(v.Salt), v.Iterations, length);
    ASSERT_TRUE(derived) << derived.Error().Message;
    EXPECT_EQ(testing_support::ToHex(*derived), v.DerivedHex);
}

INSTANTIATE_TEST_SUITE_P(Table, Pbkdf2Rfc6070, testing::ValuesIn(RFC6070),
                         [](const auto& tested) { return std::string(tested.param.Name); });

// The RFC's 16777216-iteration vector: a few seconds of work, kept because it is the one vector
// that would catch an iteration counter that wraps or stops early.
TEST(Pbkdf2HmacSha1, DerivesTheLongRfc6070Vector) {
    const auto derived = engine::Pbkdf2HmacSha1(Bytes("password"s), Bytes("salt"s), 16777216, 20);
    ASSERT_TRUE(derived) << derived.Error().Message;
    EXPECT_EQ(testing_support::ToHex(*derived), "eefe3d61cd4da4e4e9945b3d6ba2158c2634e984");
}

TEST(Pbkdf2HmacSha1, ALongerOutputExtendsTheShorterOne) {
    // Key and IV are cut from one output: its first bytes must not depend on its length.
    const auto shorter = engine::Pbkdf2HmacSha1(Bytes("pw"s), Bytes("saltsalt"s), 3, 16);
    const auto longer = engine::Pbkdf2HmacSha1(Bytes("pw"s), Bytes("saltsalt"s), 3, 32);
    ASSERT_TRUE(shorter && longer);
    EXPECT_TRUE(std::equal(shorter->begin(), shorter->end(), longer->begin()));
}

struct BadRequest {
    const char* Name;
    int Iterations;
    size_t Length;
    const char* Message;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const BadRequest& c, std::ostream* out) {
    *out << c.Name;
}

const BadRequest BAD_REQUESTS[] = {
    {"ZeroIterations", 0, 20, "PBKDF2: the iteration count must be at least 1, got 0"},
    {"NegativeIterations", -5, 20, "PBKDF2: the iteration count must be at least 1, got -5"},
    {"ZeroLength", 1, 0, "PBKDF2: the derived length must be in [1, 2147483647] bytes, got 0"},
};

class Pbkdf2Refuses : public testing::TestWithParam<BadRequest> {};

TEST_P(Pbkdf2Refuses, WithAMessageNamingTheValue) {
    const BadRequest& c = GetParam();
    const auto derived =
        engine::Pbkdf2HmacSha1(Bytes("password"s), Bytes("saltsalt"s), c.Iterations, c.Length);
    ASSERT_FALSE(derived);
    EXPECT_EQ(derived.Error().Message, c.Message);
}

INSTANTIATE_TEST_SUITE_P(Table, Pbkdf2Refuses, testing::ValuesIn(BAD_REQUESTS),
                         [](const auto& tested) { return std::string(tested.param.Name); });

} // namespace
