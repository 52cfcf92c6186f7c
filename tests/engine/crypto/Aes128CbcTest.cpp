/*
 * Checks AES-128-CBC encryption and decryption against a published vector and against the OpenSSL
 * tool, one direction at a time, so that an error shared by both directions of the engine's code
 * cannot cancel itself out. A table of damaged inputs then checks that Decrypt reports an error
 * instead of returning bytes. The tests share one key and IV, and their plaintexts are fixed or
 * come from seeded draws, so a failure can be repeated.
 */
#include "engine/crypto/Aes128Cbc.h"

#include "engine/core/Random.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/TestFolder.h"
#include "tests/support/crypto/OpenSslTool.h"

namespace {

// The NIST test expects its ciphertext for exactly this key and IV, so changing either breaks it.
const engine::Aes128Cbc::Block KEY = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                                      0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
const engine::Aes128Cbc::Block IV = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                     0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};

// Lengths around the block size, where padding mistakes show.
const size_t LENGTHS[] = {0, 1, 15, 16, 17, 31, 32, 100};

// The same count and seed give the same bytes, so a failing length can be run again with identical
// input.
std::vector<uint8_t> RandomBytes(size_t count, uint64_t seed) {
    engine::RandomGenerator random(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& byte : bytes) {
        byte = static_cast<uint8_t>(random.NextBelow(256));
    }
    return bytes;
}

TEST(Aes128Cbc, MatchesTheNistCbcVector) {
    // NIST SP 800-38A, F.2.1 (CBC-AES128.Encrypt), first block; our output adds one padding block.
    const std::vector<uint8_t> plaintext = {0x6b, 0xc1, 0xbe, 0xe2, 0x2e, 0x40, 0x9f, 0x96,
                                            0xe9, 0x3d, 0x7e, 0x11, 0x73, 0x93, 0x17, 0x2a};
    const auto ciphertext = engine::Aes128Cbc(KEY, IV).Encrypt(plaintext);
    ASSERT_TRUE(ciphertext);
    ASSERT_EQ(ciphertext->size(), 32U);
    // Only the first block is compared: the second holds nothing but padding, because the
    // plaintext already fills its block.
    EXPECT_EQ(testing_support::ToHex(std::span(*ciphertext).first(16)),
              "7649abac8119b246cee98e9b12e9197d");
}

TEST(Aes128Cbc, OpenSslToolDecryptsWhatItEncrypts) {
    const testing_support::TestFolder folder;
    for (const size_t length : LENGTHS) {
        SCOPED_TRACE(length);
        const std::vector<uint8_t> plaintext = RandomBytes(length, 7 + length);
        const auto ciphertext = engine::Aes128Cbc(KEY, IV).Encrypt(plaintext);
        ASSERT_TRUE(ciphertext);
        // Padding adds 1 to 16 bytes, so a full block still grows by one: 0 gives 16, 15 gives 16,
        // 16 gives 32 and 100 gives 112.
        EXPECT_EQ(ciphertext->size(), 16 * (length / 16 + 1));
        // The first argument selects the direction: true decrypts, and false, in the next test,
        // encrypts.
        EXPECT_EQ(testing_support::OpenSslAes128Cbc(true, KEY, IV, *ciphertext, folder.Path()),
                  plaintext);
    }
}

TEST(Aes128Cbc, DecryptsWhatTheOpenSslToolEncrypts) {
    const testing_support::TestFolder folder;
    for (const size_t length : LENGTHS) {
        SCOPED_TRACE(length);
        const std::vector<uint8_t> plaintext = RandomBytes(length, 99 + length);
        const std::vector<uint8_t> ciphertext =
            testing_support::OpenSslAes128Cbc(false, KEY, IV, plaintext, folder.Path());
        const auto decrypted = engine::Aes128Cbc(KEY, IV).Decrypt(ciphertext);
        ASSERT_TRUE(decrypted) << decrypted.Error().Message;
        EXPECT_EQ(*decrypted, plaintext);
    }
}

// One way to spoil a valid message. Keep is applied before FlipByte, so a FlipByte that is not -1
// must be below Keep.
struct BadCiphertext {
    const char* Name;
    size_t Keep;       // bytes of a 48-byte ciphertext to keep
    int FlipByte;      // index of a byte to invert, or -1
    bool OtherKey;     // decrypt with a different key
    const char* Start; // how the message begins
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const BadCiphertext& c, std::ostream* out) {
    *out << c.Name;
}

// The last two rows rely on the garbled final block not ending in valid padding by chance, which
// happens about once in 256 tries. The inputs are fixed, so the outcome is stable, but a new key,
// IV or plaintext could change it.
const BadCiphertext BAD_CIPHERTEXTS[] = {
    {"OneByteShort", 47, -1, false,
     "AES-128-CBC decrypt: the ciphertext must be a positive multiple of 16 bytes, got 47"},
    {"Empty", 0, -1, false,
     "AES-128-CBC decrypt: the ciphertext must be a positive multiple of 16 bytes, got 0"},
    {"LastBlockDamaged", 48, 47, false, "AES-128-CBC decrypt: the padding is wrong"},
    {"WrongKey", 48, -1, true, "AES-128-CBC decrypt: the padding is wrong"},
};

class Aes128CbcRefuses : public testing::TestWithParam<BadCiphertext> {};

TEST_P(Aes128CbcRefuses, InsteadOfReturningBytes) {
    const BadCiphertext& c = GetParam();
    const std::vector<uint8_t> plaintext(40, 0x41);
    auto ciphertext = engine::Aes128Cbc(KEY, IV).Encrypt(plaintext);
    ASSERT_TRUE(ciphertext);
    // 40 bytes are two full blocks and 8 more, which 8 bytes of padding fill up to 48. The Keep
    // and FlipByte values in the table count on this size.
    ASSERT_EQ(ciphertext->size(), 48U);
    ciphertext->resize(c.Keep);
    if (c.FlipByte >= 0) {
        (*ciphertext)[static_cast<size_t>(c.FlipByte)] ^= 0xFF;
    }
    engine::Aes128Cbc::Block key = KEY;
    if (c.OtherKey) {
        key[0] ^= 0x01;
    }
    const auto decrypted = engine::Aes128Cbc(key, IV).Decrypt(*ciphertext);
    ASSERT_FALSE(decrypted);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // and the message may go on after it.
    EXPECT_EQ(decrypted.Error().Message.rfind(c.Start, 0), 0U) << decrypted.Error().Message;
}

// The row's name becomes part of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Table, Aes128CbcRefuses, testing::ValuesIn(BAD_CIPHERTEXTS),
                         [](const auto& tested) { return std::string(tested.param.Name); });

} // namespace
