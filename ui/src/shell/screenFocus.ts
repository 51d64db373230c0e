import { useEffect, type RefObject } from "react";
import { candidates, shown } from "./focusWrap";

function nothingFocused(doc: Document): boolean {
  const at = doc.activeElement;
  return at === null || at === doc.body || at === doc.documentElement;
}

/**
 * Gives the focus to the first field of `screen` (when not given, the shown screen: the element
 * marked `data-screen`), so typing goes where the user looks. A first field that is disabled gets
 * none, and no other control gets it instead. With `onlyIfNone`, a control that holds the focus
 * keeps it.
 */
export function focusScreen(screen?: Element | null, onlyIfNone = false): void {
  const root = screen === undefined ? document.querySelector("[data-screen]") : screen;
  if (!root || (onlyIfNone && !nothingFocused(root.ownerDocument))) return;
  const first = [...root.querySelectorAll<HTMLElement>(candidates)].find((el) => el.tabIndex >= 0 && shown(el));
  first?.focus();
}

/** Each time `step` changes, and when the screen first shows, its first field takes the focus. */
export function useScreenFocus(screen: RefObject<HTMLElement | null>, step: unknown): void {
  useEffect(() => focusScreen(screen.current), [screen, step]);
}
