import { currentTransport } from "./transport";

type Pending = { resolve(value: unknown): void; reject(reason: unknown): void };
type Handler = (payload: unknown) => void;

const pending = new Map<number, Pending>();
const handlers = new Map<string, Set<Handler>>();
let nextId = 1;

export interface IpcReceiver {
  resolve(id: number, value: unknown): void;
  reject(id: number, error: unknown): void;
  emit(name: string, payload: unknown): void;
}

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

declare global {
  interface Window {
    __ostrel_ipc?: IpcReceiver;
  }
}

window.__ostrel_ipc = receiver;

/** Calls a native command. Rejects with the native error text. */
export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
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
