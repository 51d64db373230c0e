import { DynamicIcon, iconNames, type IconName } from "lucide-react/dynamic";

const known = new Set<string>(iconNames);

/** A Lucide icon by name, loaded on demand; unknown names draw nothing. */
export function ToolIcon({ name, size, strokeWidth }: { name: string; size: number; strokeWidth: number }) {
  if (!known.has(name)) return <span style={{ width: size, height: size, flex: "none" }} />;
  return (
    <span style={{ width: size, height: size, marginTop: 2, flex: "none", display: "inline-flex" }}>
      <DynamicIcon name={name as IconName} size={size} strokeWidth={strokeWidth} fallback={() => null} />
    </span>
  );
}
