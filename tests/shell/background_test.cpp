// Which colour a window shows before its page paints, and the colour texts the page sends.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shell/background.h"
#ifndef _WIN32
#include "shell/gtk/system_scheme.h"
#endif

using namespace ostrel::shell;

namespace {

// The three colours differ from one another, so a case that takes its colour from the wrong source
// cannot pass by accident.
constexpr Colour kLight{0xea, 0xe9, 0xe5};
constexpr Colour kDark{0x21, 0x20, 0x1f};
constexpr Colour kChosen{0x12, 0x34, 0x56};

TEST(WindowBackground, AChosenColourWinsOverTheSystemsMode) {
  struct Case {
    const char* what;
    std::optional<Colour> chosen;
    bool with_scheme_colours;
    bool system_dark;
    // Empty means the function itself must give no colour, not some default one.
    std::optional<Colour> expected;
  };
  const Case cases[] = {
      {"nothing chosen, system light", std::nullopt, true, false, kLight},
      {"nothing chosen, system dark", std::nullopt, true, true, kDark},
      {"chosen, system light", kChosen, true, false, kChosen},
      {"chosen, system dark", kChosen, true, true, kChosen},
      {"chosen dark, system light", kDark, true, false, kDark},
      {"no scheme colours: the toolkit's", std::nullopt, false, true, std::nullopt},
      {"no scheme colours, chosen", kChosen, false, false, kChosen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WindowSpec spec;
    spec.background = c.chosen;
    // The last two cases skip this, so the spec keeps the scheme colours it was constructed with.
    if (c.with_scheme_colours) spec.scheme_backgrounds = SchemeColours{kLight, kDark};
    EXPECT_EQ(window_background(spec, c.system_dark), c.expected);
  }
}

TEST(WindowBackground, ColourTexts) {
  EXPECT_EQ(parse_colour("#21201f"), kDark);
  // Upper-case digits name the same colour: EA, E9, E5 are read as 0xea, 0xe9, 0xe5.
  EXPECT_EQ(parse_colour("#EAE9E5"), kLight);
  EXPECT_EQ(parse_colour("#000000"), (Colour{0, 0, 0}));
  EXPECT_EQ(parse_colour("#ffFFff"), (Colour{255, 255, 255}));
  // Near misses around the one accepted form: no leading #, a digit too few or too many, a space
  // or g among the digits, and a good text with a line end after it.
  for (const char* bad : {"", "#", "21201f", "#21201", "#21201f0", "#2120 f", "#g0201f", "red",
                          "rgb(1,2,3)", "#21201f\n"}) {
    EXPECT_EQ(parse_colour(bad), std::nullopt) << bad;
  }
  EXPECT_EQ(colour_text(kLight), "#eae9e5");
  // Small values need padding to two digits: 10 becomes "0a", and 0 becomes "00".
  EXPECT_EQ(colour_text(Colour{0, 10, 255}), "#000aff");
}

TEST(WindowBackground, TextOnTheSchemeColoursReadsBest) {
  EXPECT_TRUE(is_dark(kDark));
  EXPECT_FALSE(is_dark(kLight));
  // Pure blue is dark to the eye, pure green light.
  EXPECT_TRUE(is_dark(Colour{0, 0, 255}));
  // Blue and green both have channels adding up to 255, so a plain average could not tell them
  // apart; the channels must weigh differently.
  EXPECT_FALSE(is_dark(Colour{0, 255, 0}));
}

#ifndef _WIN32
// As the web view decides whether a page that follows the system shows its dark scheme.
TEST(SystemScheme, DarkAsTheWebViewReadsGtksSettings) {
  struct Case {
    bool prefer_dark;
    const char* theme_name;
    const char* gtk_theme;
    bool dark;
  };
  // The two texts mark dark differently: "-dark" counts in theme_name and ":dark" in gtk_theme.
  // The same marks swapped between them give false.
  const Case cases[] = {
      {false, "Adwaita", "", false},
      {true, "Adwaita", "", true},
      {false, "Adwaita-dark", "", true},
      {false, "Adwaita", "Adwaita:dark", true},
      // Forms the web view does not take for dark.
      {false, "Adwaita:dark", "", false},
      {false, "Adwaita", "Adwaita-dark", false},
      {false, "Darkly", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.theme_name) + " / " + c.gtk_theme);
    EXPECT_EQ(gtk::prefers_dark(c.prefer_dark, c.theme_name, c.gtk_theme), c.dark);
  }
}
#endif

}  // namespace
