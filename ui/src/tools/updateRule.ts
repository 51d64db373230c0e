import type { ReleaseEntry } from "./types";

export function latestRelease(releases: ReleaseEntry[] | undefined): ReleaseEntry | undefined {
  return releases?.find((r) => r.latest === true);
}

/** Installed (even as an empty text) and the first latest release's version differs exactly. */
export function hasUpdate(installed: string | null | undefined, releases: ReleaseEntry[] | undefined): boolean {
  if (installed === null || installed === undefined) return false;
  const latest = latestRelease(releases);
  return latest !== undefined && latest.version !== installed;
}
