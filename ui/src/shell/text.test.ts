import { describe, expect, it } from "vitest";
import { sanitizeName } from "./sanitizeName";
import { initials } from "./initials";
import { slugify } from "../tools/slug";

describe("sanitizeName", () => {
  it.each([
    ["Rock-n' Roll 42!", "Rock-n' Roll "],
    ["Café Über", "Café Über"],
    ["Анна Σοφία 李", "Анна Σοφία 李"],
    ["tab\there_new\nline", "tabherenewline"],
    ["", ""],
  ])("%j -> %j", (input, out) => expect(sanitizeName(input)).toBe(out));
});

describe("initials", () => {
  it.each([
    ["Ada Lovelace", "AL"],
    ["ada", "AD"],
    ["grace brewster hopper", "GB"],
    ["é", "É"],
  ])("%j -> %j", (name, out) => expect(initials(name)).toBe(out));
});

describe("slug", () => {
  it.each([
    ["My Tool 2.0", "my-tool-2-0"],
    ["  Padded  ", "padded"],
    ["Café", "caf"],
    ["Über Cut", "ber-cut"],
    ["!!!", ""],
    ["--a--b--", "a-b"],
  ])("%j -> %j", (name, out) => expect(slugify(name)).toBe(out));
});
