#include "platform/text_case.h"

#include <windows.h>

#include <algorithm>

#include "platform/windows/wide_text.h"

namespace ostrel::platform {

namespace {

constexpr wchar_t kCapitalIWithDot = 0x0130;
constexpr wchar_t kCapitalSigma = 0x03A3;
constexpr wchar_t kFinalSigma = 0x03C2;

// Unicode lower-cases these to letters that do not upper-case back to them; the system's table
// keeps only mappings that go both ways and leaves them as they are.
wchar_t one_way_lower(wchar_t c) {
  switch (c) {
    case 0x01C5:
      return 0x01C6;  // title-case Dž
    case 0x01C8:
      return 0x01C9;  // Lj
    case 0x01CB:
      return 0x01CC;  // Nj
    case 0x01F2:
      return 0x01F3;  // Dz
    case 0x03F4:
      return 0x03B8;  // capital theta symbol
    case 0x1E9E:
      return 0x00DF;  // capital sharp s
    case 0x2126:
      return 0x03C9;  // ohm sign
    case 0x212A:
      return 0x006B;  // kelvin sign
    case 0x212B:
      return 0x00E5;  // angstrom sign
    default:
      return 0;
  }
}

WORD char_type(DWORD kind, wchar_t c) {
  WORD type = 0;
  GetStringTypeW(kind, &c, 1, &type);
  return type;
}

bool is_cased(wchar_t c) { return (char_type(CT_CTYPE1, c) & (C1_UPPER | C1_LOWER)) != 0; }

// Marks, format characters and the in-word punctuation that casing looks through.
bool is_case_ignorable(wchar_t c) {
  switch (c) {
    case 0x0027:
    case 0x002E:
    case 0x003A:
    case 0x005E:
    case 0x0060:
    case 0x00A8:
    case 0x00AD:
    case 0x00AF:
    case 0x00B4:
    case 0x00B7:
    case 0x00B8:
    case 0x2018:
    case 0x2019:
    case 0x2024:
    case 0x2027:
      return true;
    default:
      break;
  }
  if (c >= 0x200B && c <= 0x200F) return true;
  return (char_type(CT_CTYPE3, c) & (C3_NONSPACING | C3_DIACRITIC)) != 0 && !is_cased(c);
}

// A capital sigma ends a word when a cased letter comes before it and none after it, looking
// through case-ignorable characters either way.
bool ends_word(const std::wstring& text, std::size_t at) {
  std::size_t i = at;
  bool cased_before = false;
  while (i > 0) {
    const wchar_t c = text[--i];
    if (is_case_ignorable(c)) continue;
    cased_before = is_cased(c);
    break;
  }
  if (!cased_before) return false;
  for (std::size_t j = at + 1; j < text.size(); ++j) {
    if (is_case_ignorable(text[j])) continue;
    return !is_cased(text[j]);
  }
  return true;
}

}  // namespace

// The system's simple mapping, completed by the one-way mappings above, then Unicode's special
// casing that holds in every language: the dotted capital I becomes i and a combining dot, and a
// word-final capital sigma becomes ς.
std::string lowercase_text(std::string_view utf8) {
  // File name extensions are nearly always ASCII, which needs no tables.
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return (c & 0x80) == 0; })) {
    std::string out(utf8);
    for (auto& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  const std::wstring text = to_wide(utf8);
  const int n = static_cast<int>(text.size());
  // The invariant locale: no language-specific rules such as the Turkish dotless i.
  std::wstring simple(text.size(), L'\0');
  if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, text.data(), n, simple.data(), n,
                    nullptr, nullptr, 0) != n) {
    return std::string(utf8);
  }
  std::wstring out;
  out.reserve(text.size() + 4);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == kCapitalIWithDot) {
      out += L"i\u0307";
    } else if (text[i] == kCapitalSigma && ends_word(text, i)) {
      out += kFinalSigma;
    } else if (const wchar_t lower = one_way_lower(text[i]); lower != 0) {
      out += lower;
    } else {
      out += simple[i];
    }
  }
  return to_utf8(out);
}

}  // namespace ostrel::platform
