import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { defaultSettings, loadBuildSettings } from "../build-settings";

function settingsFile(content: object): string {
  const file = join(mkdtempSync(join(tmpdir(), "ostrel-settings-")), "build_settings.json");
  writeFileSync(file, JSON.stringify(content));
  return file;
}

describe("build settings", () => {
  it("falls back to the defaults without a file", () => {
    expect(loadBuildSettings({})).toEqual(defaultSettings);
  });

  it("takes the file's texts, ignores other keys and values, trims the origin's slashes", () => {
    const file = settingsFile({ api_origin: "http://127.0.0.1:9/", store_name: "Shop", app_version: "1.0.4", docs_origin: 7 });
    expect(loadBuildSettings({ OSTREL_BUILD_SETTINGS: file })).toEqual({
      ...defaultSettings,
      api_origin: "http://127.0.0.1:9",
      store_name: "Shop",
    });
  });
});
