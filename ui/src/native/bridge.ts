import { currentTransport } from "./transport";

type Pending = { resolve(value: unknown): void; reject(reason: unknown): void };
type Handler = (payload: unknown) => void;

/** What the native side calls in the page. */
export interface IpcReceiver {
  resolve(id: number, value: unknown): void;
  reject(id: number, error: unknown): void;
  emit(name: string, payload: unknown): void;
}

/**
 * A bridge script that the host injected at document start. It owns `window.__ostrel_ipc` and its
 * listeners are registered with the native side, which hands them {event, id, payload}.
 */
interface HostBridge extends IpcReceiver {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(name: string, handler: (e: { payload: unknown }) => void): Promise<() => void>;
}

declare global {
  interface Window {
    __ostrel_ipc?: IpcReceiver | HostBridge;
  }
}

function hostBridge(): HostBridge | null {
  const ipc = window.__ostrel_ipc as Partial<HostBridge> | undefined;
  return ipc && typeof ipc.invoke === "function" && typeof ipc.listen === "function" ? (ipc as HostBridge) : null;
}

// Our own receiver, for hosts that only carry messages (and for tests).
const pending = new Map<number, Pending>();
const handlers = new Map<string, Set<Handler>>();
let nextId = 1;

const receiver: IpcReceiver = {
  resolve(id, value) {
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    call.resolve(value === undefined ? null : value);
  },
  reject(id, error) {
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    call.reject(error);
  },
  emit(name, payload) {
    for (const h of [...(handlers.get(name) ?? [])]) {
      try {
        h(payload);
      } catch (e) {
        console.error(`Listener of ${name} failed:`, e);
      }
    }
  },
};

if (!hostBridge()) window.__ostrel_ipc = receiver;

export function hasHostBridge(): boolean {
  return hostBridge() !== null;
}

/** Calls a native command. Rejects with the native error text. */
export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const host = hostBridge();
  if (host) return host.invoke(cmd, args) as Promise<T>;
  return new Promise<T>((resolve, reject) => {
    const id = nextId++;
    pending.set(id, { resolve: resolve as (v: unknown) => void, reject });
    try {
      currentTransport().post(JSON.stringify({ id, cmd, args }));
    } catch (e) {
      pending.delete(id);
      reject(e instanceof Error ? e.message : String(e));
    }
  });
}

/** Listens to a native event; returns the function that stops listening. */
export function listen(name: string, handler: Handler): () => void {
  const host = hostBridge();
  if (host) {
    let stopped = false;
    let stop: (() => void) | null = null;
    host.listen(name, (e) => handler(e.payload)).then(
      (unlisten) => {
        if (stopped) unlisten();
        else stop = unlisten;
      },
      (e) => console.error(`Failed to listen to ${name}:`, e),
    );
    return () => {
      stopped = true;
      stop?.();
    };
  }
  let set = handlers.get(name);
  if (!set) {
    set = new Set();
    handlers.set(name, set);
  }
  set.add(handler);
  return () => {
    set.delete(handler);
  };
}
