import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { StandInBridge } from "../test/standInBridge";
import { CHECK_FAILED_MESSAGE, LATEST_MESSAGE, useAppUpdater } from "./useAppUpdater";

const toasts = vi.hoisted(() => [] as string[]);
vi.mock("../theme/toast", () => ({
  notify: {
    success: (m: string) => toasts.push(`success: ${m}`),
    error: (m: string) => toasts.push(`error: ${m}`),
  },
}));

const MINUTE = 60_000;
let bridge: StandInBridge;
let checks: number;
let checkAnswer: () => unknown;

function emitCheckForUpdates() {
  window.__ostrel_ipc!.emit("check-for-updates", null);
}

async function settle() {
  for (let i = 0; i < 5; i++) await act(async () => {});
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "setInterval", "clearInterval", "clearTimeout", "Date"] });
  toasts.length = 0;
  checks = 0;
  checkAnswer = () => null;
  bridge = new StandInBridge()
    .on("plugin:updater|check", () => {
      checks++;
      return checkAnswer();
    })
    .on("plugin:updater|download", () => null)
    .on("plugin:updater|install", () => null)
    .on("plugin:process|restart", () => null);
});

afterEach(() => {
  bridge.detach();
  vi.useRealTimers();
});

describe("useAppUpdater", () => {
  it("checks at start, skips focus within five minutes, checks on focus after them", async () => {
    renderHook(() => useAppUpdater());
    await settle();
    expect(checks).toBe(1);
    window.dispatchEvent(new Event("focus"));
    await settle();
    expect(checks).toBe(1);
    vi.setSystemTime(Date.now() + 5 * MINUTE);
    window.dispatchEvent(new Event("focus"));
    await settle();
    expect(checks).toBe(2);
    expect(toasts).toEqual([]);
  });

  it("checks every hour", async () => {
    renderHook(() => useAppUpdater());
    await settle();
    await act(async () => vi.advanceTimersByTime(60 * MINUTE));
    await settle();
    expect(checks).toBe(2);
  });

  it("a forced check ignores the gap and says when nothing was found", async () => {
    renderHook(() => useAppUpdater());
    await settle();
    emitCheckForUpdates();
    await settle();
    expect(checks).toBe(2);
    expect(toasts).toEqual([`success: ${LATEST_MESSAGE}`]);
  });

  it("a forced check joins the check in flight and toasts once", async () => {
    let release!: (v: unknown) => void;
    checkAnswer = () => new Promise((r) => (release = r));
    renderHook(() => useAppUpdater());
    await settle();
    emitCheckForUpdates();
    await settle();
    expect(toasts).toEqual([]);
    release(null);
    await settle();
    expect(checks).toBe(1);
    expect(toasts).toEqual([`success: ${LATEST_MESSAGE}`]);
  });

  it("failures are silent unless forced, and leave the last check time alone", async () => {
    checkAnswer = () => {
      throw "error sending request";
    };
    renderHook(() => useAppUpdater());
    await settle();
    expect(toasts).toEqual([]);
    window.dispatchEvent(new Event("focus"));
    await settle();
    expect(checks).toBe(2);
    emitCheckForUpdates();
    await settle();
    expect(toasts).toEqual([`error: ${CHECK_FAILED_MESSAGE}`]);
  });

  it("a found release is downloaded, shows no toast, and restart installs it", async () => {
    const { result } = renderHook(() => useAppUpdater());
    await settle();
    expect(result.current.updateReady).toBe(false);
    checkAnswer = () => ({ rid: 3, version: "1.1.0", currentVersion: "1.0.4" });
    emitCheckForUpdates();
    await settle();
    expect(result.current.updateReady).toBe(true);
    expect(toasts).toEqual([]);
    await act(() => result.current.installAndRelaunch());
    expect(bridge.calls.filter((c) => c.cmd !== "plugin:updater|check")).toEqual([
      { cmd: "plugin:updater|download", args: { rid: 3 } },
      { cmd: "plugin:updater|install", args: { rid: 3 } },
      { cmd: "plugin:process|restart", args: {} },
    ]);
  });

  it("restarts even when the install fails, and without a held release", async () => {
    bridge.on("plugin:updater|install", () => {
      throw "installer failed";
    });
    checkAnswer = () => null;
    const { result } = renderHook(() => useAppUpdater());
    await settle();
    await act(() => result.current.installAndRelaunch());
    expect(bridge.commands().filter((c) => c !== "plugin:updater|check")).toEqual(["plugin:process|restart"]);

    checkAnswer = () => ({ rid: 4, version: "1.1.0", currentVersion: "1.0.4" });
    emitCheckForUpdates();
    await settle();
    await act(() => result.current.installAndRelaunch());
    expect(bridge.commands().slice(-2)).toEqual(["plugin:updater|install", "plugin:process|restart"]);
  });

  it("stops listening when unmounted", async () => {
    const { unmount } = renderHook(() => useAppUpdater());
    await settle();
    unmount();
    emitCheckForUpdates();
    window.dispatchEvent(new Event("focus"));
    await act(async () => vi.advanceTimersByTime(120 * MINUTE));
    await settle();
    expect(checks).toBe(1);
  });
});
