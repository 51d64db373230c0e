import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { StandInBridge } from "../test/standInBridge";
import { installTool, uninstallTool } from "./toolActions";

const toasts = vi.hoisted(() => [] as string[]);
vi.mock("../theme/toast", () => ({
  notify: {
    success: (m: string) => toasts.push(`success: ${m}`),
    error: (m: string) => toasts.push(`error: ${m}`),
  },
}));

let bridge: StandInBridge;
let updates: [string, object][];
const record = (prefix: string, fields: object) => updates.push([prefix, fields]);
const fail = (text: string) => () => {
  throw text;
};

beforeEach(() => {
  toasts.length = 0;
  updates = [];
  bridge = new StandInBridge();
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  bridge.detach();
  vi.restoreAllMocks();
});

describe("install", () => {
  it("records the listed version after a success", async () => {
    bridge.on("install_from_server_command", () => null);
    await installTool({ name: "Nimbus", prefix: "nmb", version: "2.1.0" }, record);
    expect(toasts).toEqual(["success: Nimbus successfully installed."]);
    expect(updates).toEqual([["nmb", { installed: "2.1.0" }]]);
  });

  it.each<[string, () => unknown, () => unknown, string[]]>([
    ["partial copy found and removed", () => "1.0.0", () => null, ["install_from_server_command", "check_tool_installed_command", "uninstall_tool_command"]],
    ["partial removal fails", () => "1.0.0", fail("Access is denied. (os error 5)"), ["install_from_server_command", "check_tool_installed_command", "uninstall_tool_command"]],
    ["nothing found", () => null, () => null, ["install_from_server_command", "check_tool_installed_command"]],
    ["check fails", fail("Unknown extension prefix: nmb"), () => null, ["install_from_server_command", "check_tool_installed_command"]],
  ])("after a failure, %s", async (_, check, uninstall, calls) => {
    bridge
      .on("install_from_server_command", fail("Download failed"))
      .on("check_tool_installed_command", check)
      .on("uninstall_tool_command", uninstall);
    await installTool({ name: "Nimbus", prefix: "nmb", version: "2.1.0" }, record);
    expect(bridge.commands()).toEqual(calls);
    expect(toasts).toEqual(["error: Failed to install Nimbus\nDownload failed"]);
    expect(updates).toEqual([["nmb", { installed: null }]]);
  });

  it("sends the empty prefix and records nothing for it", async () => {
    bridge.on("install_from_server_command", fail("Unknown extension prefix: ")).on("check_tool_installed_command", () => null);
    await installTool({ name: "Blank", prefix: "", version: "1.0.0" }, record);
    expect(bridge.calls[0].args).toEqual({ request: { prefix: "" } });
    expect(updates).toEqual([]);
  });
});

describe("uninstall", () => {
  it.each<[string, () => unknown, string[], [string, object][]]>([
    ["success", () => null, ["success: Nimbus successfully uninstalled."], [["nmb", { installed: null }]]],
    ["failure", fail("Access is denied. (os error 5)"), ["error: Failed to uninstall Nimbus\nAccess is denied. (os error 5)"], []],
  ])("%s", async (_, answer, toastList, updateList) => {
    bridge.on("uninstall_tool_command", answer);
    await uninstallTool({ name: "Nimbus", prefix: "nmb", version: "2.1.0" }, record);
    expect(toasts).toEqual(toastList);
    expect(updates).toEqual(updateList);
  });
});
