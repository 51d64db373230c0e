import type { AppContextValue } from "../tools/AppContext";

// A settled, empty tool context; tests override what they look at.
export function appContextValue(over: Partial<AppContextValue> = {}): AppContextValue {
  return {
    tools: [],
    toolsLoading: false,
    refreshing: false,
    toolsError: null,
    toolStates: {},
    releases: {},
    hasUpdates: {},
    sessionData: null,
    updateToolState: () => {},
    refreshAll: () => {},
    busyTools: new Set(),
    runToolAction: (_name, work) => work(),
    ...over,
  };
}
