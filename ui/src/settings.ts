import type { BuildSettings } from "../build-settings";

declare const __OSTREL_SETTINGS__: BuildSettings;

export const settings = __OSTREL_SETTINGS__;

export function ownershipNotice(year: number): string {
  return settings.ownership_notice.replace("{year}", String(year));
}
