import type { AppContextValue } from "../tools/AppContext";

// A settled, empty tool context; tests override what they look at.
export function appContextValue(over: Partial<AppContextValue> = {}): AppContextValue {
  return {
    tools: [],
    toolsLoading: false,
    toolsError: null,
    toolStates: {},
    releases: {},
    hasUpdates: {},
    sessionData: null,
    updateToolState: () => {},
    refreshAll: () => {},
    ...over,
  };
}
