import { act, render, renderHook } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiServer } from "../test/apiServer";
import { StandInBridge } from "../test/standInBridge";
import { AuthClient } from "../auth/authClient";
import { useAppContext } from "./AppContext";
import type { ReleaseEntry, Tool } from "./types";
import { useTools } from "./useTools";

const server = new ApiServer();
let origin: string;
let bridge: StandInBridge;
let reloads: number;

const tool = (name: string, prefix: string, version = "1.0.0"): Tool => ({
  purchased: true, id: name, name, description: "", icon: "box", price: 10, version, latestReleaseDate: null, prefix,
});
const rel = (version: string, latest: boolean): ReleaseEntry => ({ version, latest, notes: null, releasedAt: null });

beforeAll(async () => {
  origin = await server.start();
});
afterAll(() => server.stop());
beforeEach(() => {
  reloads = 0;
  server.seen = [];
  server.reply("GET /auth/get-session", { status: 200, body: { session: { token: "t" }, user: { id: "u1", email: "a@b" } } });
  server.reply("POST /auth/sign-out", { status: 200, body: { success: true } });
  bridge = new StandInBridge()
    .on("read_user_identity_command", () => ({ user_id: "u1", email: "a@b", token: "t" }))
    .on("check_tool_installed_command", () => null)
    .on("get_releases_command", () => ({ data: [], error: null }));
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  bridge.detach();
  vi.restoreAllMocks();
});

async function mountTools() {
  const client = new AuthClient(`${origin}/auth`);
  const hook = renderHook(() => useTools(client, () => reloads++));
  await vi.waitFor(() => expect(hook.result.current.toolsLoading || hook.result.current.toolsStatesLoading || Object.keys(hook.result.current.hasUpdates).length === 0).toBe(false), {
    timeout: 3000,
  });
  return hook;
}

describe("list load", () => {
  it("gives empty-prefix tools no state and no calls", async () => {
    bridge.on("get_tools_command", () => [tool("A", "a"), tool("Blank", ""), tool("C", "c")]);
    const { result } = await mountTools();
    expect(Object.keys(result.current.toolStates).sort()).toEqual(["a", "c"]);
    expect(Object.keys(result.current.releases).sort()).toEqual(["a", "c"]);
    const prefixes = bridge.calls.filter((c) => c.cmd !== "get_tools_command" && c.cmd !== "read_user_identity_command");
    expect(prefixes.map((c) => (c.args.request as { prefix: string }).prefix).sort()).toEqual(["a", "a", "c", "c"]);
  });

  it.each<[string, unknown, boolean, string | null]>([
    ["UNAUTHORIZED", "UNAUTHORIZED", true, null],
    ["a text holding 401", "server answered 401 Unauthorized", true, null],
    ["an address holding 401", "error sending request for url (https://h/4017)", true, null],
    ["RATE_LIMITED", "RATE_LIMITED", false, "RATE_LIMITED"],
    ["not a text", { status: 500 }, false, "Failed to fetch tools"],
  ])("rejection %s", async (_, reason, signsOut, error) => {
    bridge.on("get_tools_command", () => {
      throw reason;
    });
    const client = new AuthClient(`${origin}/auth`);
    const { result } = renderHook(() => useTools(client, () => reloads++));
    await vi.waitFor(() => expect(signsOut ? reloads : Number(!result.current.toolsLoading)).toBe(1), { timeout: 3000 });
    expect(result.current.toolsError).toBe(error);
    expect(result.current.toolsLoading).toBe(signsOut);
    expect(server.seen.some((s) => s.path === "/auth/sign-out")).toBe(signsOut);
    expect(bridge.commands()).not.toContain("delete_user_identity_command");
  });

  it("an empty list ends loading and keeps the per-tool maps", async () => {
    let list = [tool("A", "a")];
    bridge.on("get_tools_command", () => list);
    bridge.on("check_tool_installed_command", () => "1.0.0");
    const { result } = await mountTools();
    const before = result.current.toolStates;
    list = [];
    act(() => result.current.refreshData());
    await vi.waitFor(() => expect(result.current.tools).toEqual([]));
    expect(result.current.toolsLoading).toBe(false);
    expect(result.current.toolStates).toBe(before);
  });

  it("a refresh keeps each known version while it is checked again", async () => {
    bridge.on("get_tools_command", () => [tool("A", "a")]);
    bridge.on("check_tool_installed_command", () => "1.0.0");
    const { result } = await mountTools();
    expect(result.current.loadedOnce).toBe(true);
    let answer!: (v: string) => void;
    bridge.on("check_tool_installed_command", () => new Promise((r) => (answer = r)));
    act(() => result.current.refreshData());
    await vi.waitFor(() => expect(result.current.toolStates.a.loading).toBe(true));
    expect(result.current.toolStates.a.installed).toBe("1.0.0");
    act(() => answer("1.1.0"));
    await vi.waitFor(() => expect(result.current.toolStates.a).toEqual({ installed: "1.1.0", loading: false }));
  });

  it("a refresh after a failed list keeps the failure shown until the answer", async () => {
    let fails = true;
    bridge.on("get_tools_command", () => {
      if (fails) throw "RATE_LIMITED";
      return [];
    });
    const client = new AuthClient(`${origin}/auth`);
    const { result } = renderHook(() => useTools(client, () => reloads++));
    await vi.waitFor(() => expect(result.current.toolsError).toBe("RATE_LIMITED"));
    fails = false;
    act(() => result.current.refreshData());
    expect(result.current.toolsLoading).toBe(true);
    expect(result.current.toolsError).toBe("RATE_LIMITED");
    await vi.waitFor(() => expect(result.current.toolsLoading).toBe(false));
    expect(result.current.toolsError).toBeNull();
  });

  it("a refresh reloads the list, every installed version and every release list", async () => {
    bridge.on("get_tools_command", () => [tool("A", "a")]);
    const { result } = await mountTools();
    const count = () => bridge.commands().filter((c) => c !== "read_user_identity_command").length;
    expect(count()).toBe(3);
    act(() => result.current.refreshData());
    await vi.waitFor(() => expect(count()).toBe(6));
  });
});

describe("update flags", () => {
  it.each<[string, string | null, ReleaseEntry[] | "fails", boolean]>([
    ["older installed", "1.0.0", [rel("1.1.0", true)], true],
    ["latest installed", "1.1.0", [rel("1.1.0", true)], false],
    ["newer installed", "2.0.0", [rel("1.1.0", true)], true],
    ["nothing latest", "1.0.0", [rel("1.1.0", false)], false],
    ["releases fail", "1.0.0", "fails", false],
  ])("%s", async (_, installed, releases, flag) => {
    bridge.on("get_tools_command", () => [tool("A", "a")]);
    bridge.on("check_tool_installed_command", () => installed);
    bridge.on("get_releases_command", () => {
      if (releases === "fails") throw "SERVER_ERROR";
      return { data: releases, error: null };
    });
    const { result } = await mountTools();
    expect(result.current.toolStates.a).toEqual({ installed, loading: false });
    expect(result.current.hasUpdates.a).toBe(flag);
  });

  it.each<[string, ReleaseEntry[], { installed: string | null }, boolean]>([
    ["update to the latest clears the flag", [rel("1.1.0", true)], { installed: "1.1.0" }, false],
    ["uninstall clears the flag", [rel("1.1.0", true)], { installed: null }, false],
    ["no latest keeps the flag as it was", [rel("1.1.0", false)], { installed: "0.1.0" }, false],
  ])("updateToolState: %s", async (_, releases, fields, flag) => {
    bridge.on("get_tools_command", () => [tool("A", "a"), tool("B", "b")]);
    bridge.on("check_tool_installed_command", () => "1.0.0");
    bridge.on("get_releases_command", (args) =>
      (args.request as { prefix: string }).prefix === "a" ? { data: releases } : { data: [rel("2.0.0", true)] },
    );
    const { result } = await mountTools();
    act(() => result.current.updateToolState("a", fields));
    expect(result.current.toolStates.a).toEqual({ installed: fields.installed, loading: false });
    expect(result.current.hasUpdates).toEqual({ a: flag, b: true });
    expect(bridge.commands().filter((c) => c === "check_tool_installed_command")).toHaveLength(2);
  });
});

describe("useAppContext", () => {
  it("throws outside its provider", () => {
    function Reader() {
      useAppContext();
      return null;
    }
    expect(() => render(<Reader />)).toThrow("useAppContext must be used within an AppProvider");
  });
});
