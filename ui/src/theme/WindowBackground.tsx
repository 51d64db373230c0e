import { useEffect } from "react";
import { useMantineColorScheme } from "@mantine/core";
import { setWindowBackground } from "../native";
import { duvuvPalette, voidPalette } from "./theme";

/** The body colour of a scheme the user chose; null while the page follows the system. */
export function chosenBackground(scheme: "light" | "dark" | "auto"): string | null {
  if (scheme === "dark") return voidPalette[3];
  if (scheme === "light") return duvuvPalette[0];
  return null;
}

/**
 * Tells the native side the page's background whenever the chosen scheme changes (and once at
 * start): the scheme lives in the page's storage, which the native side cannot read before the
 * page runs, and it keeps this colour so the window opens in it next time instead of flashing.
 */
export function WindowBackground() {
  const { colorScheme } = useMantineColorScheme();
  useEffect(() => {
    setWindowBackground(chosenBackground(colorScheme)).catch((e) =>
      console.warn("Failed to set the window background:", e),
    );
  }, [colorScheme]);
  return null;
}
