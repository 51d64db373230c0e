#include <gtest/gtest.h>

#include <utility>

#include "platform/text_case.h"

namespace ostrel::platform {
namespace {

// The full Unicode lower-case mapping, the same on every system.
TEST(TextCase, FullLowerCaseMapping) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"PNG", "png"},
      {"Exr", "exr"},
      {"I", "i"},                                                     // never the Turkish dotless i
      {"\xC3\x89XR", "\xC3\xA9xr"},                                   // ÉXR
      {"\xC4\xB0", "i\xCC\x87"},                                      // İ maps to two code points
      {"GRO\xC3\x9F", "gro\xC3\x9F"},                                 // ß stays
      {"\xE1\xBA\x9E", "\xC3\x9F"},                                   // capital sharp s
      {"\xC7\x85", "\xC7\x86"},                                       // title-case Dž
      {"\xE2\x84\xA6\xE2\x84\xAA\xE2\x84\xAB", "\xCF\x89k\xC3\xA5"},  // ohm, kelvin, angstrom
      {"\xCF\xB4", "\xCE\xB8"},                                       // capital theta symbol
      {"\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2",
       "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},  // ПРИВЕТ
      {"\xE2\x85\xAB\xE2\x92\xB6\xEF\xBC\xA1",
       "\xE2\x85\xBB\xE2\x93\x90\xEF\xBD\x81"},  // Roman twelve, circled and full-width A
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},  // Deseret, beyond the 16-bit range
      {"\xE1\xB2\x90", "\xE1\x83\x90"},          // Georgian Mtavruli
      {"\xE1\x8E\xA0", "\xEA\xAD\xB0"},          // Cherokee
      // Sigma: final at the end of a word, also before in-word punctuation or a blank.
      {"\xCE\xA3", "\xCF\x83"},
      {"\xCE\xA3\xCE\xA3", "\xCF\x83\xCF\x82"},
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3.", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82."},
      {"\xCE\x91\xCE\xA3'", "\xCE\xB1\xCF\x82'"},
      {"\xCE\x91\xCE\xA3.\xCE\x91", "\xCE\xB1\xCF\x83.\xCE\xB1"},
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 \xCE\x91\xCE\x98\xCE\x97\xCE\x9D\xCE\xA9\xCE\x9D",
       "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82 \xCE\xB1\xCE\xB8\xCE\xB7\xCE\xBD\xCF\x89\xCE\xBD"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(lowercase_text(in), out) << in;
}

}  // namespace
}  // namespace ostrel::platform
