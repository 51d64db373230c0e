import type { ReleaseEntry } from "../tools/types";

export type BulletIcon = "star" | "check" | "clock-fading" | "loader";

export function installedIndex(releases: ReleaseEntry[], installed: string | null): number {
  return releases.findIndex((r) => r.version === installed);
}

export function bulletIcon(entry: ReleaseEntry, index: number, installedAt: number, installed: string | null): BulletIcon {
  if (entry.latest === true) return "star";
  if (entry.version === installed) return "check";
  if (installedAt >= 0 && index > installedAt) return "clock-fading";
  return "loader";
}

export function itemTitle(entry: ReleaseEntry, installed: string | null): string {
  return `${entry.version}${entry.latest === true ? " [latest]" : ""}${entry.version === installed ? " [installed]" : ""}`;
}

export function notesText(notes: unknown): string {
  if (Array.isArray(notes)) return notes.map((n) => `- ${String(n)}`).join("\n");
  return `- ${String(notes)}`;
}
