import { createContext, useContext, type ReactNode } from "react";
import type { SessionData } from "../auth/authClient";
import type { ReleaseEntry, Tool, ToolState } from "./types";
import { useTools, type Prefixed } from "./useTools";

export interface AppContextValue {
  tools: Tool[];
  toolsLoading: boolean;
  toolsError: string | null;
  toolStates: Prefixed<ToolState>;
  releases: Prefixed<ReleaseEntry[]>;
  hasUpdates: Prefixed<boolean>;
  sessionData: SessionData | null;
  updateToolState: (prefix: string, fields: Partial<ToolState>) => void;
  refreshAll: () => void;
}

export const AppContext = createContext<AppContextValue | null>(null);

export function AppProvider({ sessionData, children }: { sessionData: SessionData | null; children: ReactNode }) {
  const t = useTools();
  const value: AppContextValue = {
    tools: t.tools,
    toolsLoading: t.toolsLoading || t.toolsStatesLoading,
    toolsError: t.toolsError,
    toolStates: t.toolStates,
    releases: t.releases,
    hasUpdates: t.hasUpdates,
    sessionData,
    updateToolState: t.updateToolState,
    refreshAll: t.refreshData,
  };
  return <AppContext.Provider value={value}>{children}</AppContext.Provider>;
}

export function useAppContext(): AppContextValue {
  const value = useContext(AppContext);
  if (!value) throw new Error("useAppContext must be used within an AppProvider");
  return value;
}
