import { readFileSync } from "node:fs";

// Values shared with the native build. The native configure step writes them to
// build_settings.json; OSTREL_BUILD_SETTINGS points the page build at that file.
export interface BuildSettings {
  api_origin: string;
  website_origin: string;
  docs_origin: string;
  store_name: string;
  store_domain: string;
  support_email: string;
  ownership_notice: string;
}

export const defaultSettings: BuildSettings = {
  api_origin: "https://api.ostrel.studio",
  website_origin: "https://ostrel.studio",
  docs_origin: "https://docs.ostrel.studio",
  store_name: "Frameyard",
  store_domain: "frameyard.net",
  support_email: "support@ostrel.studio",
  ownership_notice: "© 2021-{year} Ostrel. All rights reserved.",
};

export function loadBuildSettings(env: NodeJS.ProcessEnv = process.env): BuildSettings {
  const file = env.OSTREL_BUILD_SETTINGS;
  if (!file) return defaultSettings;
  const read = JSON.parse(readFileSync(file, "utf8")) as Partial<BuildSettings>;
  const merged = { ...defaultSettings };
  for (const key of Object.keys(defaultSettings) as (keyof BuildSettings)[]) {
    if (typeof read[key] === "string") merged[key] = read[key];
  }
  merged.api_origin = merged.api_origin.replace(/\/+$/, "");
  return merged;
}
