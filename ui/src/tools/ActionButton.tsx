import { useLayoutEffect, useRef, type CSSProperties, type ReactNode } from "react";
import { Button, Loader } from "@mantine/core";

// In the icon's 20 px box, so the button keeps its width.
function BusyMark() {
  return (
    <span className="busy-mark" data-testid="busy">
      <Loader size={14} color="currentColor" />
    </span>
  );
}

/** How long a button that just changed (its label, its place) ignores clicks. */
export const SETTLE_MS = 600;

export interface ActionButtonProps {
  onClick: () => void;
  /** Its action runs: the icon turns into a loader and clicks are ignored. */
  busy?: boolean;
  /** What the button does or where it stands; a change starts the settling moment. */
  changeKey: unknown;
  icon: ReactNode;
  children: ReactNode;
  style?: CSSProperties;
}

/**
 * A button whose click is ignored while its action runs and for a moment after it changed, so a
 * second click meant for the old button (a double click, a quick repeat) does not start what
 * the new one does. It stays focusable while busy, so keyboard focus is not lost.
 */
export function ActionButton({ onClick, busy = false, changeKey, icon, children, style }: ActionButtonProps) {
  const seen = useRef(changeKey);
  const changedAt = useRef(Number.NEGATIVE_INFINITY);
  useLayoutEffect(() => {
    if (Object.is(seen.current, changeKey)) return;
    seen.current = changeKey;
    changedAt.current = Date.now();
  }, [changeKey]);

  return (
    <Button
      style={{ flex: "none", ...style }}
      data-busy={busy || undefined}
      aria-busy={busy || undefined}
      aria-disabled={busy || undefined}
      rightSection={busy ? <BusyMark /> : icon}
      onClick={() => {
        if (busy || Date.now() - changedAt.current < SETTLE_MS) return;
        onClick();
      }}
    >
      {children}
    </Button>
  );
}
