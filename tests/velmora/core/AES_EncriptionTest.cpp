/*
 * Tests password-based AES-128-CBC encryption against the openssl command-line tool and against
 * its own rules. The interop tests derive key and IV with the tool, then let one side encrypt and
 * the other decrypt, in both directions, so a mistake made alike in both of the class's own
 * methods still shows. The remaining tests need no tool: they cover ciphertext length,
 * repeatability, refused parameters and ciphertext that cannot be decrypted. Errors come back as
 * results whose message text is part of what is tested.
 */
#include "velmora/core/AES_Encription.h"

#include "engine/core/Files.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/TestFolder.h"
#include "tests/support/crypto/OpenSslTool.h"

namespace {

// Copies the characters one to one, without a terminating zero, so the text's length is the
// plaintext's length.
std::vector<uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// Key and IV as an independent implementation derives them: `openssl kdf` PBKDF2 with SHA-1,
// 32 bytes, split 16 + 16.
struct KeyAndIv {
    std::vector<uint8_t> Key;
    std::vector<uint8_t> Iv;
};

// Lets the tool write the derived bytes to a file in the caller's folder and reads them back. A
// failure is recorded without ending the test: the caller gets an empty key and IV and runs on, so
// the first failure in the log is the one to read.
KeyAndIv DeriveWithOpenSslTool(const std::string& password, const std::string& salt, int iterations,
                               const std::filesystem::path& folder) {
    const std::filesystem::path out = folder / "derived.bin";
    const int status = testing_support::RunOpenSsl(
        {"kdf", "-binary", "-out", out.string(), "-keylen", "32", "-kdfopt", "digest:SHA1",
         "-kdfopt", "pass:" + password, "-kdfopt", "salt:" + salt, "-kdfopt",
         "iter:" + std::to_string(iterations), "PBKDF2"});
    EXPECT_EQ(status, 0) << "openssl kdf failed or is missing (tools/install-deps installs it)";
    const auto derived = engine::ReadFileBytes(out);
    // The split below reaches 16 bytes into the data, so any length other than 32 has to be turned
    // away first.
    if (!derived || derived->size() != 32) {
        ADD_FAILURE() << "openssl kdf wrote no 32-byte key";
        return {};
    }
    // The order matters: bytes 0 to 15 are the key and bytes 16 to 31 the IV.
    return {{derived->begin(), derived->begin() + 16}, {derived->begin() + 16, derived->end()}};
}

struct Parameters {
    const char* Name;
    std::string Password;
    std::string Salt;
    int Iterations;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Parameters& c, std::ostream* out) {
    *out << c.Name;
}

// Non-ASCII text checks that both sides take the strings as UTF-8.
const Parameters INTEROP[] = {
    {"Ascii", "correct horse", "saltsalt", 1000},
    {"Utf8", "p\xC3\xA4ssw\xC3\xB6rd \xE2\x9C\x93", "s\xC3\xA4lt-\xE6\x97\xA5\xE6\x9C\xAC", 3},
    {"OneIteration", "x", "12345678", 1},
};

class AesEncriptionInterop : public testing::TestWithParam<Parameters> {};

// Each case gets its own folder, which both the key derivation and the decryption use for their
// files.
TEST_P(AesEncriptionInterop, OpenSslToolDecryptsWhatItEncripts) {
    const Parameters& p = GetParam();
    const testing_support::TestFolder folder;
    const KeyAndIv derived = DeriveWithOpenSslTool(p.Password, p.Salt, p.Iterations, folder.Path());
    const velmora::AES_Encription aes(p.Password, p.Salt, p.Iterations);
    // The lengths cover no input, part of a block, exactly one block, and two blocks plus one
    // byte. With padding they give 16, 16, 32 and 48 bytes of ciphertext.
    for (const size_t length : {0, 5, 16, 33}) {
        SCOPED_TRACE(length);
        // The fill byte depends on the length (0x35 for 5, 0x40 for 16), so output left over from
        // another round would not match.
        const std::vector<uint8_t> plaintext(length, static_cast<uint8_t>(0x30 + length));
        const auto ciphertext = aes.Encript(plaintext);
        ASSERT_TRUE(ciphertext) << ciphertext.Error().Message;
        // With true as its first argument the helper decrypts; the test below passes false to
        // encrypt.
        EXPECT_EQ(testing_support::OpenSslAes128Cbc(true, derived.Key, derived.Iv, *ciphertext,
                                                    folder.Path()),
                  plaintext);
    }
}

// The opposite direction: the 43 bytes of text are padded to 48 by the tool, and Decript has to
// strip those 5 padding bytes again.
TEST_P(AesEncriptionInterop, DecriptsWhatTheOpenSslToolEncrypts) {
    const Parameters& p = GetParam();
    const testing_support::TestFolder folder;
    const KeyAndIv derived = DeriveWithOpenSslTool(p.Password, p.Salt, p.Iterations, folder.Path());
    const std::vector<uint8_t> plaintext = Bytes("The quick brown fox jumps over the lazy dog");
    const std::vector<uint8_t> ciphertext =
        testing_support::OpenSslAes128Cbc(false, derived.Key, derived.Iv, plaintext, folder.Path());
    const auto decripted =
        velmora::AES_Encription(p.Password, p.Salt, p.Iterations).Decript(ciphertext);
    ASSERT_TRUE(decripted) << decripted.Error().Message;
    EXPECT_EQ(*decripted, plaintext);
}

INSTANTIATE_TEST_SUITE_P(Table, AesEncriptionInterop, testing::ValuesIn(INTEROP),
                         [](const auto& tested) { return std::string(tested.param.Name); });

// Padding is added even when the input already fills its blocks, so the size is (n / 16 + 1) * 16
// with whole-number division: 15 bytes give 16, but 16 bytes give 32. Without the extra block,
// decryption could not tell padding from data.
TEST(AesEncription, LengthIsOneBlockMoreThanTheWholeBlocksOfInput) {
    const velmora::AES_Encription aes("password", "saltsalt", 10);

    const struct {
        size_t In;
        size_t Out;
    } cases[] = {{0, 16}, {1, 16}, {15, 16}, {16, 32}, {17, 32}, {32, 48}};

    for (const auto& c : cases) {
        SCOPED_TRACE(c.In);
        const auto ciphertext = aes.Encript(std::vector<uint8_t>(c.In, 0xAB));
        ASSERT_TRUE(ciphertext);
        EXPECT_EQ(ciphertext->size(), c.Out);
        const auto plaintext = aes.Decript(*ciphertext);
        ASSERT_TRUE(plaintext);
        // The round trip shows that the padding is removed completely, also for empty input, where
        // the whole ciphertext is one padding block.
        EXPECT_EQ(*plaintext, std::vector<uint8_t>(c.In, 0xAB));
    }
}

// The IV is derived from the parameters and not drawn at random, so two instances built alike
// produce the same bytes and can read each other's output. Code that relies on this breaks if a
// random IV is introduced.
TEST(AesEncription, EqualParametersGiveEqualCiphertextAcrossInstances) {
    const velmora::AES_Encription first("password", "saltsalt", 10);
    const velmora::AES_Encription second("password", "saltsalt", 10);
    const std::vector<uint8_t> data = Bytes("same input");
    const auto a = first.Encript(data);
    const auto b = second.Encript(data);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    const auto back = second.Decript(*a);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, data);
}

TEST(AesEncription, AnotherIterationCountChangesKeyAndIv) {
    const std::vector<uint8_t> data(32, 0);
    const auto ten = velmora::AES_Encription("password", "saltsalt", 10).Encript(data);
    const auto eleven = velmora::AES_Encription("password", "saltsalt", 11).Encript(data);
    ASSERT_TRUE(ten && eleven);
    // The derived key and IV both change: the first block already differs, and neither side
    // can read the other's output.
    EXPECT_NE(std::vector(ten->begin(), ten->begin() + 16),
              std::vector(eleven->begin(), eleven->begin() + 16));
    // A wrong key shows up through the padding of the last block. Random bytes can form valid
    // padding by chance, about once in 256 keys, so with other parameters or data this expectation
    // might not hold; with these fixed inputs the result is the same on each run.
    EXPECT_FALSE(velmora::AES_Encription("password", "saltsalt", 11).Decript(*ten));
    EXPECT_FALSE(velmora::AES_Encription("password", "saltsalt", 10).Decript(*eleven));
}

struct Refusal {
    const char* Name;
    std::string Password;
    std::string Salt;
    int Iterations;
    const char* Message;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Refusal& c, std::ostream* out) {
    *out << c.Name;
}

// Each row breaks one rule and keeps the others. The byte positions count from 0: "pass" and
// "salt" fill bytes 0 to 3, so the bad sequence starts at byte 4. ED A0 80 would encode the
// surrogate U+D800, which UTF-8 forbids; that salt is 11 bytes long, so its length is not what
// gets refused.
const Refusal BAD_PARAMETERS[] = {
    {"SaltOfSevenBytes", "password", "1234567", 10,
     "AES_Encription: the salt must be at least 8 bytes of UTF-8, got 7"},
    {"ZeroIterations", "password", "saltsalt", 0,
     "AES_Encription: the iteration count must be at least 1, got 0"},
    {"NegativeIterations", "password", "saltsalt", -1,
     "AES_Encription: the iteration count must be at least 1, got -1"},
    {"PasswordNotUtf8", "pass\xFFword", "saltsalt", 10,
     "AES_Encription: the password is not valid UTF-8 (byte 4)"},
    {"SaltIsASurrogate", "password", "salt\xED\xA0\x80salt", 10,
     "AES_Encription: the salt is not valid UTF-8 (byte 4)"},
};

class AesEncriptionRefuses : public testing::TestWithParam<Refusal> {};

// The constructor takes bad parameters without a report. The reason comes back from each later
// call instead, with the same message for both directions.
TEST_P(AesEncriptionRefuses, BothWaysWithTheReason) {
    const Refusal& c = GetParam();
    const velmora::AES_Encription aes(c.Password, c.Salt, c.Iterations);
    const auto encripted = aes.Encript(Bytes("data"));
    ASSERT_FALSE(encripted);
    EXPECT_EQ(encripted.Error().Message, c.Message);
    // Sixteen bytes are a valid ciphertext length, so the parameters are the only thing left to
    // refuse.
    const auto decripted = aes.Decript(std::vector<uint8_t>(16, 0));
    ASSERT_FALSE(decripted);
    EXPECT_EQ(decripted.Error().Message, c.Message);
}

INSTANTIATE_TEST_SUITE_P(Table, AesEncriptionRefuses, testing::ValuesIn(BAD_PARAMETERS),
                         [](const auto& tested) { return std::string(tested.param.Name); });

// The 20 bytes of text become 32 bytes of ciphertext; dropping one leaves 31, which is no whole
// number of blocks and is refused by length.
TEST(AesEncription, DamagedLengthIsAnError) {
    const velmora::AES_Encription aes("password", "saltsalt", 10);
    auto ciphertext = aes.Encript(Bytes("twenty bytes of text"));
    ASSERT_TRUE(ciphertext);
    ciphertext->pop_back();
    const auto plaintext = aes.Decript(*ciphertext);
    ASSERT_FALSE(plaintext);
    EXPECT_EQ(plaintext.Error().Message, "AES-128-CBC decrypt: the ciphertext must be a positive "
                                         "multiple of 16 bytes, got 31");
}

// The passwords differ only in the case of their first letter. The ciphertext length is valid, so
// the error has to come from the padding, and the test looks for that phrase instead of the
// complete message.
TEST(AesEncription, WrongPasswordIsAnError) {
    const auto ciphertext =
        velmora::AES_Encription("password", "saltsalt", 10).Encript(Bytes("secret"));
    ASSERT_TRUE(ciphertext);
    const auto plaintext = velmora::AES_Encription("Password", "saltsalt", 10).Decript(*ciphertext);
    ASSERT_FALSE(plaintext);
    EXPECT_NE(plaintext.Error().Message.find("the padding is wrong"), std::string::npos)
        << plaintext.Error().Message;
}

} // namespace
