import { describe, expect, it, vi } from "vitest";

// A host that injected its own bridge script before the page loaded, as the desktop shell does.
const hostListeners = new Map<number, { event: string; handler: (e: { event: string; id: number; payload: unknown }) => void }>();
const unlistened: number[] = [];
let nextId = 1;
const host = {
  invoke: vi.fn(async (cmd: string, args: object) => ({ cmd, args })),
  async listen(event: string, handler: (e: { event: string; id: number; payload: unknown }) => void) {
    const id = nextId++;
    hostListeners.set(id, { event, handler });
    return () => {
      unlistened.push(id);
      hostListeners.delete(id);
    };
  },
  emit(event: string, payload: unknown) {
    for (const [id, l] of hostListeners) if (l.event === event) l.handler({ event, id, payload });
  },
  resolve() {},
  reject() {},
};
Object.defineProperty(window, "__ostrel_ipc", { value: Object.freeze(host) });

const native = await import("./index");

describe("with the host's own bridge script", () => {
  it("leaves the host's receiver in place and calls through it", async () => {
    expect(window.__ostrel_ipc).toBe(host);
    expect(await native.invoke("get_tools_command", { request: {} })).toEqual({
      cmd: "get_tools_command",
      args: { request: {} },
    });
  });

  it("hands listeners the payload and unregisters them", async () => {
    const seen: unknown[] = [];
    const stop = native.listen("check-for-updates", (p) => seen.push(p));
    await Promise.resolve();
    host.emit("check-for-updates", null);
    stop();
    host.emit("check-for-updates", 1);
    expect(seen).toEqual([null]);
  });

  it("a listener stopped before the host confirmed it is removed once confirmed", async () => {
    const before = unlistened.length;
    native.listen("x", () => {})();
    await new Promise((r) => setTimeout(r, 0));
    expect(unlistened.length).toBe(before + 1);
  });

  it("window focus comes from the host's focus event, gains only", async () => {
    let count = 0;
    const stop = native.onWindowFocus(() => count++);
    await Promise.resolve();
    host.emit("window:focus-changed", false);
    host.emit("window:focus-changed", true);
    window.dispatchEvent(new Event("focus"));
    stop();
    expect(count).toBe(1);
  });
});
