import { describe, expect, it } from "vitest";
import type { ReleaseEntry } from "../tools/types";
import { bulletIcon, installedIndex, itemTitle, notesText } from "./timeline";
import { qualifies } from "./updateCard";

const rel = (version: string, latest = false, notes: unknown = ""): ReleaseEntry => ({ version, latest, notes, releasedAt: null });
const list = [rel("1.2.0", true), rel("1.1.0"), rel("1.0.0"), rel("0.9.0")];

function draw(releases: ReleaseEntry[], installed: string | null) {
  const at = installedIndex(releases, installed);
  return {
    at,
    icons: releases.map((r, i) => bulletIcon(r, i, at, installed)),
    titles: releases.map((r) => itemTitle(r, installed)),
  };
}

describe("release timeline", () => {
  it.each([
    {
      installed: "1.0.0",
      releases: list,
      at: 2,
      icons: ["star", "loader", "check", "clock-fading"],
      titles: ["1.2.0 [latest]", "1.1.0", "1.0.0 [installed]", "0.9.0"],
    },
    {
      installed: "1.2.0",
      releases: list,
      at: 0,
      icons: ["star", "clock-fading", "clock-fading", "clock-fading"],
      titles: ["1.2.0 [latest] [installed]", "1.1.0", "1.0.0", "0.9.0"],
    },
    {
      installed: "3.0.0",
      releases: list,
      at: -1,
      icons: ["star", "loader", "loader", "loader"],
      titles: ["1.2.0 [latest]", "1.1.0", "1.0.0", "0.9.0"],
    },
  ])("installed $installed", ({ installed, releases, at, icons, titles }) => {
    expect(draw(releases, installed)).toEqual({ at, icons, titles });
  });

  it.each([
    [["Faster", "Smaller"], "- Faster\n- Smaller"],
    ["One change", "- One change"],
    [[], ""],
    [null, "- null"],
    [3, "- 3"],
  ])("notes %j", (notes, text) => expect(notesText(notes)).toBe(text));
});

describe("update card qualification", () => {
  it.each([
    ["tsl", { installed: "1.0.0", loading: false }, true],
    ["tsl", { installed: "", loading: false }, false],
    ["tsl", { installed: null, loading: false }, false],
    // Checked again by a refresh: the card stays while the check runs.
    ["tsl", { installed: "1.0.0", loading: true }, true],
    ["tsl", undefined, false],
    ["", { installed: "1.0.0", loading: false }, false],
  ])("prefix %j state %j -> %s", (prefix, state, out) => expect(qualifies(prefix, state)).toBe(out));
});
