import type { ToolState } from "../tools/types";

/** A card draws only for a listed prefix whose state is loaded with a non-empty version. */
export function qualifies(prefix: string, state: ToolState | undefined): boolean {
  return prefix !== "" && !!state && !state.loading && state.installed !== null && state.installed !== "";
}
