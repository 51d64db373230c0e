import { useCallback, useRef, useState } from "react";

/**
 * Which tools have an install, update or uninstall running. A tool runs one action at a time:
 * a second request while one runs is dropped, checked synchronously so that two clicks in the
 * same frame cannot both start.
 */
export function useBusyTools() {
  const running = useRef(new Set<string>());
  const [busy, setBusy] = useState<ReadonlySet<string>>(() => new Set());

  const runToolAction = useCallback(async (name: string, work: () => Promise<void>): Promise<void> => {
    if (running.current.has(name)) return;
    running.current.add(name);
    setBusy(new Set(running.current));
    try {
      await work();
    } finally {
      running.current.delete(name);
      setBusy(new Set(running.current));
    }
  }, []);

  return { busy, runToolAction };
}
