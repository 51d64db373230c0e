import { invoke } from "../native";
import type { ReleaseEntry } from "./types";

export async function checkInstalled(prefix: string): Promise<string | null> {
  try {
    const version = await invoke<string | null>("check_tool_installed_command", { request: { prefix } });
    console.log(version !== null ? `Extension ${prefix} installed (version ${version})` : `Extension ${prefix} not installed`);
    return version ?? null;
  } catch (e) {
    console.error("Failed to check if extension is installed:", e);
    return null;
  }
}

export async function fetchReleases(prefix: string): Promise<ReleaseEntry[]> {
  console.log(`Fetching releases for ${prefix}...`);
  try {
    const answer = await invoke<{ data?: ReleaseEntry[] | null } | null>("get_releases_command", {
      request: { prefix },
    });
    const list = answer?.data ?? [];
    console.log(`Fetched releases for ${prefix}:`, list);
    return list;
  } catch (e) {
    console.error(`Failed to fetch releases for ${prefix}:`, e);
    return [];
  }
}
