/*
 * Draws the random fractions that salts are cut from and hashes text for signing. Each thread owns
 * a Mersenne Twister engine seeded once. draw_fraction_rendering() writes "0." and fifteen uniform
 * digits, and random_fraction_text() loops over such draws.
 */
#include "translate/signing.h"

#include <cstdint>
#include <random>

#include "http/pending_input.h"
#include "platform/digest.h"

namespace yz {

namespace {

std::mt19937_64& thread_engine() {
  thread_local std::mt19937_64 engine = [] {
    std::random_device device;
    // Four values from random_device seed the 64-bit engine through seed_seq. Being thread_local,
    // each engine is used by one thread only, so no lock is needed.
    std::seed_seq seed{device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }();
  return engine;
}

std::string draw_fraction_rendering() {
  std::uniform_int_distribution<int> digit(0, 9);
  std::string text = "0.";
  auto& engine = thread_engine();
  while (text.size() < kFractionTextLength) {
    text.push_back(static_cast<char>('0' + digit(engine)));
  }
  return text;
}

}  // namespace

std::string random_fraction_text() { return random_fraction_text(draw_fraction_rendering); }

std::string random_fraction_text(const std::function<std::string()>& draw) {
  std::string text;
  while (text.size() != kFractionTextLength) {
    text = draw();
    if (text.empty() || text.front() != '0') text.insert(text.begin(), '0');
    // Called after every draw, including the last, so waiting input is handled even when the first
    // draw fits.
    process_pending_input();
  }
  return text;
}

std::string md5_lower_hex(std::string_view bytes) {
  const std::string digest = md5_digest(bytes);
  // A digest that is unavailable stays empty instead of becoming hex.
  return digest.empty() ? std::string() : lower_hex(digest);
}

}  // namespace yz
