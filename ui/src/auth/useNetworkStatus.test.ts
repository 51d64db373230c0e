import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { StandInBridge } from "../test/standInBridge";
import { PROBE_INTERVAL_MS, useNetworkStatus } from "./useNetworkStatus";

let bridge: StandInBridge;
let probes: number;
const flush = async () => {
  for (let i = 0; i < 4; i++) await act(async () => {});
};

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
  probes = 0;
  bridge = new StandInBridge().on("check_server_health_command", () => {
    probes++;
    return { serverUp: true, error: null };
  });
});
afterEach(() => {
  bridge.detach();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("network probe", () => {
  it("probes at mount, then 5 s after each answer, and stops when unmounted", async () => {
    const { result, unmount } = renderHook(() => useNetworkStatus());
    expect(result.current).toBeNull();
    await flush();
    expect(result.current).toEqual({ online: true, serverUp: true, error: null });
    expect(probes).toBe(1);
    await act(async () => vi.advanceTimersByTime(PROBE_INTERVAL_MS - 1));
    expect(probes).toBe(1);
    await act(async () => vi.advanceTimersByTime(1));
    await flush();
    expect(probes).toBe(2);
    unmount();
    await act(async () => vi.advanceTimersByTime(5 * PROBE_INTERVAL_MS));
    expect(probes).toBe(2);
  });

  it.each<[string, boolean, () => unknown, object, number]>([
    ["server up", true, () => ({ serverUp: true, error: null }), { online: true, serverUp: true, error: null }, 1],
    ["server down", true, () => ({ serverUp: false, error: "timed out" }), { online: true, serverUp: false, error: "timed out" }, 1],
    [
      "command rejected",
      true,
      () => {
        throw "Command check_server_health_command not found";
      },
      { online: true, serverUp: null, error: "Command check_server_health_command not found" },
      1,
    ],
    ["no network", false, () => ({ serverUp: true, error: null }), { online: false, serverUp: null, error: "NO_NETWORK" }, 0],
  ])("%s", async (_, online, answer, status, calls) => {
    vi.spyOn(navigator, "onLine", "get").mockReturnValue(online);
    bridge.on("check_server_health_command", answer);
    const { result } = renderHook(() => useNetworkStatus());
    await flush();
    expect(result.current).toEqual(status);
    expect(bridge.commands().length).toBe(calls);
  });

  it("keeps the 5 s rhythm while offline", async () => {
    vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
    const { result } = renderHook(() => useNetworkStatus());
    await flush();
    vi.spyOn(navigator, "onLine", "get").mockReturnValue(true);
    await act(async () => vi.advanceTimersByTime(PROBE_INTERVAL_MS));
    await flush();
    expect(result.current?.online).toBe(true);
  });
});
