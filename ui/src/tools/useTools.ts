import { useCallback, useEffect, useRef, useState } from "react";
import { invoke } from "../native";
import { authClient as defaultClient, useSession, type AuthClient } from "../auth/authClient";
import { checkInstalled, fetchReleases } from "./toolCommands";
import { hasUpdate, latestRelease } from "./updateRule";
import type { ReleaseEntry, Tool, ToolState } from "./types";

export type Prefixed<T> = Record<string, T>;

export function isSignOutRejection(reason: unknown): boolean {
  return typeof reason === "string" && (reason === "UNAUTHORIZED" || reason.includes("401"));
}

const reloadPage = () => window.location.reload();

export function useTools(client: AuthClient = defaultClient, reload: () => void = reloadPage) {
  const session = useSession(client);
  const userId = session?.user?.id;
  const [tools, setTools] = useState<Tool[]>([]);
  const [toolsLoading, setToolsLoading] = useState(true);
  const [toolsStatesLoading, setToolsStatesLoading] = useState(false);
  const [toolsError, setToolsError] = useState<string | null>(null);
  const [toolStates, setToolStates] = useState<Prefixed<ToolState>>({});
  const [releases, setReleases] = useState<Prefixed<ReleaseEntry[]>>({});
  const [hasUpdates, setHasUpdates] = useState<Prefixed<boolean>>({});
  const [refreshCounter, setRefreshCounter] = useState(0);
  // Once something was shown, a reload keeps it on screen until the new answers replace it.
  const [loadedOnce, setLoadedOnce] = useState(false);
  const reloadRef = useRef(reload);
  reloadRef.current = reload;

  useEffect(() => {
    if (!userId) {
      setTools([]);
      return;
    }
    setToolsLoading(true);
    invoke<Tool[]>("get_tools_command", { request: {} }).then(
      (list) => {
        console.log("Fetched tools:", list);
        // Mark the per-tool load in the same render, so no frame shows the list as settled.
        if (list.length > 0) setToolsStatesLoading(true);
        else setLoadedOnce(true);
        setTools(list);
        setToolsError(null);
        setToolsLoading(false);
      },
      (reason: unknown) => {
        console.error("Failed to load tools:", reason);
        if (isSignOutRejection(reason)) {
          client.signOut().then(
            () => reloadRef.current(),
            (e) => console.error("Sign-out failed:", e),
          );
          return;
        }
        setTools([]);
        setToolsError(typeof reason === "string" ? reason : "Failed to fetch tools");
        setToolsLoading(false);
        setLoadedOnce(true);
      },
    );
  }, [userId, refreshCounter, client]);

  useEffect(() => {
    if (tools.length === 0) return;
    console.log("Tools changed, fetching states and releases...");
    setToolsStatesLoading(true);
    const prefixes = tools.map((t) => t.prefix).filter((p) => p !== "");
    // Versions already known stay shown while they are checked again.
    setToolStates((old) =>
      Object.fromEntries(prefixes.map((p) => [p, { installed: old[p]?.installed ?? null, loading: true }])),
    );
    void Promise.all(
      prefixes.map((p) => Promise.all([checkInstalled(p), fetchReleases(p)]).then(([i, r]) => [p, i, r] as const)),
    ).then((results) => {
      const states: Prefixed<ToolState> = {};
      const rel: Prefixed<ReleaseEntry[]> = {};
      const flags: Prefixed<boolean> = {};
      for (const [p, installed, list] of results) {
        states[p] = { installed, loading: false };
        rel[p] = list;
        flags[p] = hasUpdate(installed, list);
      }
      setToolStates(states);
      setReleases(rel);
      setHasUpdates(flags);
      setToolsStatesLoading(false);
      setLoadedOnce(true);
    });
  }, [tools]);

  const updateToolState = useCallback(
    (prefix: string, fields: Partial<ToolState>) => {
      setToolStates((old) => ({
        ...old,
        [prefix]: { ...({ installed: null, loading: false } as ToolState), ...old[prefix], ...fields },
      }));
      if ("installed" in fields) {
        const latest = latestRelease(releases[prefix]);
        if (latest) {
          setHasUpdates((old) => ({ ...old, [prefix]: hasUpdate(fields.installed, releases[prefix]) }));
        }
      }
    },
    [releases],
  );

  const refreshData = useCallback(() => setRefreshCounter((c) => c + 1), []);

  return {
    tools,
    toolsLoading,
    toolsStatesLoading,
    toolsError,
    toolStates,
    releases,
    hasUpdates,
    loadedOnce,
    updateToolState,
    refreshData,
  };
}
