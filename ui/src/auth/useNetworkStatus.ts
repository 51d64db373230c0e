import { useEffect, useState } from "react";
import { invoke } from "../native";

export interface NetworkStatus {
  online: boolean;
  serverUp: boolean | null;
  error: string | null;
}

export const PROBE_INTERVAL_MS = 5000;

export async function probeNetwork(): Promise<NetworkStatus> {
  if (!navigator.onLine) return { online: false, serverUp: null, error: "NO_NETWORK" };
  try {
    const health = await invoke<{ serverUp: boolean; error: string | null }>(
      "check_server_health_command",
    );
    return { online: true, serverUp: health.serverUp, error: health.error };
  } catch (e) {
    return { online: true, serverUp: null, error: String(e) };
  }
}

export function useNetworkStatus(): NetworkStatus | null {
  const [status, setStatus] = useState<NetworkStatus | null>(null);
  useEffect(() => {
    let mounted = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const run = async () => {
      const result = await probeNetwork();
      if (!mounted) return;
      setStatus(result);
      clearTimeout(timer);
      timer = setTimeout(run, PROBE_INTERVAL_MS);
    };
    void run();
    return () => {
      mounted = false;
      clearTimeout(timer);
    };
  }, []);
  return status;
}

export function isOnline(status: NetworkStatus | null): boolean {
  return status === null || status.online;
}
