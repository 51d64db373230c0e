import type { CSSProperties, ReactNode } from "react";

/** An action that reads as a link: a real button, so Tab reaches it and Enter or Space runs it. */
export function LinkButton({
  onClick,
  children,
  underlined = true,
  className,
  style,
}: {
  onClick: () => void;
  children: ReactNode;
  underlined?: boolean;
  className?: string;
  style?: CSSProperties;
}) {
  const classes = ["link-button", underlined ? "underlined-link" : "", className ?? ""].filter(Boolean).join(" ");
  return (
    <button type="button" className={classes} style={style} onClick={onClick}>
      {children}
    </button>
  );
}
