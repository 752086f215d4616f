/*
 * Checks the digest helpers against fixed hex results: MD5 and SHA-256 of empty, short, UTF-8 and
 * long inputs, HMAC-SHA-256 with short, long and empty keys, and lower_hex on its own. Each digest
 * passes through lower_hex before the comparison, so a fault in either shows up. One test repeats
 * two digests on four threads at once to check that they give the same answers there.
 */
#include "platform/digest.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace yz {
namespace {

struct DigestCase {
  const char* name;
  // Takes the input and returns the raw digest bytes, which lower_hex then turns into text.
  std::string (*digest)(std::string_view);
  std::string input;
  const char* hex;
};

TEST(DigestTest, KnownVectors) {
  // The length-given constructor keeps the zero byte inside "a\0b", and the million 'a' input
  // spans many blocks.
  const DigestCase cases[] = {
      {"md5 empty", md5_digest, "", "d41d8cd98f00b204e9800998ecf8427e"},
      {"md5 abc", md5_digest, "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"md5 utf-8", md5_digest, "砚舟", "19cf039a9ecb0e10f44f41b50918527c"},
      {"md5 zero byte inside", md5_digest, std::string("a\0b", 3), "70350f6027bce3713f6b76473084309b"},
      {"sha256 empty", sha256_digest, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"sha256 abc", sha256_digest, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"sha256 utf-8", sha256_digest, "砚舟", "a0aeb85d5e8c060c4c1593b79972a9c1f742cc602dec11a2ded86a02fa3b7140"},
      {"sha256 million a", sha256_digest, std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const DigestCase& c : cases) {
    EXPECT_EQ(lower_hex(c.digest(c.input)), c.hex) << c.name;
  }
}

TEST(DigestTest, HmacSha256Vectors) {
  struct Case {
    const char* name;
    std::string key;
    std::string message;
    const char* hex;
  };
  // The empty key and message case checks that nothing needs a non-empty input.
  const Case cases[] = {
      // RFC 4231, test case 2.
      {"short key", "Jefe", "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      // RFC 4231, test case 6: a key longer than the block is hashed first.
      {"key over a block", std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {"empty key and message", "", "", "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lower_hex(hmac_sha256_digest(c.key, c.message)), c.hex) << c.name;
  }
}

// Request signing runs on several worker threads at once.
TEST(DigestTest, ThreadsGetTheSameDigests) {
  std::vector<std::thread> threads;
  // Each thread adds only to its own slot, so no two threads write the same int and no lock is
  // needed.
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &wrong] {
      for (int i = 0; i < 200; ++i) {
        if (lower_hex(md5_digest("abc")) != "900150983cd24fb0d6963f7d28e17f72") ++wrong[t];
        if (lower_hex(hmac_sha256_digest("Jefe", "what do ya want for nothing?")) !=
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843") {
          ++wrong[t];
        }
      }
    });
  }
  // All threads are joined before wrong is read.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

TEST(DigestTest, LowerHex) {
  // Each byte gives two lower-case digits, high half first: 0x0f gives "0f" and 0xf0 gives "f0".
  EXPECT_EQ(lower_hex(std::string("\x00\x0f\xf0\xff", 4)), "000ff0ff");
  EXPECT_EQ(lower_hex(""), "");
}

}  // namespace
}  // namespace yz
