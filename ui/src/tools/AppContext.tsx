import { createContext, useContext, type ReactNode } from "react";
import type { SessionData } from "../auth/authClient";
import type { ReleaseEntry, Tool, ToolState } from "./types";
import { useBusyTools } from "./useBusyTools";
import { useTools, type Prefixed } from "./useTools";

export interface AppContextValue {
  tools: Tool[];
  toolsLoading: boolean;
  /** Loading again after a first load: the panels keep what they show meanwhile. */
  refreshing: boolean;
  toolsError: string | null;
  toolStates: Prefixed<ToolState>;
  releases: Prefixed<ReleaseEntry[]>;
  hasUpdates: Prefixed<boolean>;
  sessionData: SessionData | null;
  updateToolState: (prefix: string, fields: Partial<ToolState>) => void;
  refreshAll: () => void;
  /** Names of the tools whose install, update or uninstall runs. */
  busyTools: ReadonlySet<string>;
  /** Runs one action of a tool, unless one of that tool runs already. */
  runToolAction: (name: string, work: () => Promise<void>) => Promise<void>;
}

export const AppContext = createContext<AppContextValue | null>(null);

export function AppProvider({ sessionData, children }: { sessionData: SessionData | null; children: ReactNode }) {
  const t = useTools();
  const { busy, runToolAction } = useBusyTools();
  const loading = t.toolsLoading || t.toolsStatesLoading;
  const value: AppContextValue = {
    tools: t.tools,
    toolsLoading: loading,
    refreshing: loading && t.loadedOnce,
    toolsError: t.toolsError,
    toolStates: t.toolStates,
    releases: t.releases,
    hasUpdates: t.hasUpdates,
    sessionData,
    updateToolState: t.updateToolState,
    refreshAll: t.refreshData,
    busyTools: busy,
    runToolAction,
  };
  return <AppContext.Provider value={value}>{children}</AppContext.Provider>;
}

export function useAppContext(): AppContextValue {
  const value = useContext(AppContext);
  if (!value) throw new Error("useAppContext must be used within an AppProvider");
  return value;
}
