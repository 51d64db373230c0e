import { useCallback, useEffect, useRef, useState } from "react";
import { checkForUpdate, listen, onWindowFocus, relaunch, type Update } from "../native";
import { notify } from "../theme/toast";

export const UPDATE_CHECK_INTERVAL_MS = 3_600_000;
export const UPDATE_MIN_GAP_MS = 300_000;

export const LATEST_MESSAGE = "You\u2019re on the latest version.";
export const CHECK_FAILED_MESSAGE = "Couldn\u2019t check for updates.";

export function useAppUpdater() {
  const [updateReady, setUpdateReady] = useState(false);
  const held = useRef<Update | null>(null);
  const lastCheck = useRef(0);
  const inFlight = useRef<Promise<Update | null> | null>(null);

  const checkAndDownload = useCallback(async (): Promise<Update | null> => {
    const update = await checkForUpdate();
    lastCheck.current = Date.now();
    if (update) {
      await update.download();
      held.current = update;
      setUpdateReady(true);
    }
    return update;
  }, []);

  const requestUpdateCheck = useCallback(
    async (force = false): Promise<void> => {
      if (!force && Date.now() - lastCheck.current < UPDATE_MIN_GAP_MS) return;
      if (!inFlight.current) {
        const running = checkAndDownload();
        inFlight.current = running;
        const clear = () => {
          if (inFlight.current === running) inFlight.current = null;
        };
        running.then(clear, clear);
      }
      const check = inFlight.current;
      if (!force) {
        check.catch(() => {});
        return;
      }
      try {
        const found = await check;
        if (!found) notify.success(LATEST_MESSAGE);
      } catch {
        notify.error(CHECK_FAILED_MESSAGE);
      }
    },
    [checkAndDownload],
  );

  useEffect(() => {
    void requestUpdateCheck();
    const timer = setInterval(() => void requestUpdateCheck(), UPDATE_CHECK_INTERVAL_MS);
    const stopFocus = onWindowFocus(() => void requestUpdateCheck());
    const stopEvent = listen("check-for-updates", () => void requestUpdateCheck(true));
    return () => {
      clearInterval(timer);
      stopFocus();
      stopEvent();
    };
  }, [requestUpdateCheck]);

  const installAndRelaunch = useCallback(async (): Promise<void> => {
    if (held.current) {
      try {
        await held.current.install();
      } catch {
        // The restart below brings back the old version.
      }
    }
    await relaunch();
  }, []);

  return { updateReady, installAndRelaunch };
}
