import { describe, expect, it } from "vitest";
import { chooseAction } from "./actionChoice";
import { hasUpdate } from "./updateRule";
import type { ReleaseEntry } from "./types";

const rel = (version: string, latest: boolean): ReleaseEntry => ({ version, latest, notes: null });

describe("update flag", () => {
  const latest110 = [rel("1.1.0", true), rel("1.0.0", false)];
  it.each([
    ["1.0.0", latest110, true],
    ["1.1.0", latest110, false],
    ["2.0.0", latest110, true],
    ["", latest110, true],
    [null, latest110, false],
    ["1.0.0", [rel("1.1.0", false)], false],
    ["1.0.0", [], false],
    ["1.2.0", [rel("1.2.0", true), rel("1.3.0", true)], false],
    ["1.3.0", [rel("1.2.0", true), rel("1.3.0", true)], true],
    ["1.1.0", [rel("1.1.0-RC", true)], true],
  ])("installed %j with %j -> %s", (installed, releases, out) => expect(hasUpdate(installed, releases)).toBe(out));
});

describe("tool card action", () => {
  it.each([
    [false, 29, "1.0.0", "buy", "Buy $29"],
    [false, 19.5, null, "buy", "Buy $19.5"],
    [false, 0, null, "buy", "Buy $0"],
    [false, 1200, null, "buy", "Buy $1200"],
    [true, 29, null, "install", "Install"],
    [true, 29, "", "install", "Install"],
    [true, 29, "1.0.0", "uninstall", "Uninstall"],
  ])("purchased %s price %s installed %j -> %s", (purchased, price, installed, kind, label) =>
    expect(chooseAction(purchased, price, installed)).toEqual({ kind, label }),
  );
});
