import type { ToolState } from "../tools/types";

/**
 * A card draws only for a listed prefix with a non-empty version. A version being checked again
 * (a refresh) keeps its card; on the first load no version is known yet.
 */
export function qualifies(prefix: string, state: ToolState | undefined): boolean {
  return prefix !== "" && !!state && state.installed !== null && state.installed !== "";
}
