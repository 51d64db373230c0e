import {
  createTheme,
  localStorageColorSchemeManager,
  type CSSVariablesResolver,
  type MantineColorsTuple,
} from "@mantine/core";

export const voidPalette: MantineColorsTuple = [
  "#0a0a09", "#141312", "#1b1a19", "#21201f", "#262523",
  "#2f2d2a", "#42403d", "#4f4c48", "#5f5c57", "#6f6b66",
];
export const duvuvPalette: MantineColorsTuple = [
  "#eae9e5", "#e2e0dc", "#dddbd6", "#d5d2cd", "#cfcbc5",
  "#c6c2bb", "#b7b3ac", "#a9a59d", "#9a968f", "#8b867f",
];
export const emberPalette: MantineColorsTuple = [
  "#3a0b05", "#5a140a", "#7a1d10", "#9c2615", "#c53019",
  "#ed3f1c", "#f05f3f", "#f37f66", "#f7a99a", "#fbd6cf",
];

const inputOff = {
  autoComplete: "off",
  autoCorrect: "off",
  autoCapitalize: "off",
  spellCheck: false,
};

export const theme = createTheme({
  // A ring for keyboard focus only (:focus-visible); a click shows none.
  focusRing: "auto",
  cursorType: "pointer",
  autoContrast: true,
  defaultRadius: 0,
  activeClassName: "",
  primaryColor: "ember",
  primaryShade: 6,
  white: "#eae9e5",
  black: "#0a0a09",
  colors: { void: voidPalette, duvuv: duvuvPalette, ember: emberPalette },
  fontFamily: '"ITC Garamond Narrow", "EB Garamond", Garamond, serif',
  fontFamilyMonospace: '"DM Mono", monospace',
  headings: { fontFamily: '"ITC Garamond Narrow", "EB Garamond", Garamond, serif' },
  fontSizes: { xs: "0.8rem", sm: "0.9rem", md: "1rem", lg: "1.25rem", xl: "1.5rem" },
  components: {
    Tooltip: { defaultProps: { radius: "sm", position: "bottom", offset: 0 } },
    Avatar: { defaultProps: { size: "sm" } },
    Timeline: { defaultProps: { bulletSize: 30, lineWidth: 1, radius: "xs" } },
    ScrollArea: {
      defaultProps: {
        type: "hover",
        scrollbars: "y",
        scrollbarSize: 7,
        scrollHideDelay: 0,
        overscrollBehavior: "none",
      },
    },
    Switch: { defaultProps: { radius: "sm", withThumbIndicator: false } },
    Checkbox: { defaultProps: { size: 12 as unknown as "xs", radius: "xs" } },
    Button: { defaultProps: { radius: "xl", size: "sm", justify: "space-between" } },
    TextInput: { defaultProps: { size: "xs", ...inputOff } },
    NumberInput: { defaultProps: { size: "xs", ...inputOff } },
    PinInput: { defaultProps: inputOff },
  },
});

export const cssVariablesResolver: CSSVariablesResolver = () => ({
  variables: {
    "--border-thickness": "1px",
    "--menu-icon-thickness": "1.5px",
    "--button-icon-thickness": "1px",
  },
  light: {
    "--mantine-color-body": duvuvPalette[0],
    "--mantine-color-text": voidPalette[0],
  },
  dark: {
    "--mantine-color-body": voidPalette[3],
    "--mantine-color-text": duvuvPalette[0],
  },
});

export const colorSchemeManager = localStorageColorSchemeManager({ key: "ostrel-color-scheme" });

/** Stroke widths given as CSS lengths, for icon props that take numbers. */
export const buttonIconStroke = 1;
