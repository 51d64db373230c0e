import { useCallback, useEffect, useState } from "react";

export const COUNTDOWN_START = 60;

/** Seconds before "Resend" is offered. Starting keeps the value; resetting stops and refills it. */
export function useCountdown() {
  const [seconds, setSeconds] = useState(COUNTDOWN_START);
  const [running, setRunning] = useState(false);

  useEffect(() => {
    if (!running) return;
    if (seconds <= 0) {
      setRunning(false);
      return;
    }
    const timer = setTimeout(() => setSeconds((s) => s - 1), 1000);
    return () => clearTimeout(timer);
  }, [running, seconds]);

  const start = useCallback(() => setRunning(true), []);
  const reset = useCallback(() => {
    setRunning(false);
    setSeconds(COUNTDOWN_START);
  }, []);
  return { seconds, start, reset };
}
