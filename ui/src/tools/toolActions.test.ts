import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { StandInBridge } from "../test/standInBridge";
import { installTool, uninstallTool, updateTool } from "./toolActions";

const toasts = vi.hoisted(() => [] as string[]);
vi.mock("../theme/toast", () => ({
  notify: {
    success: (m: string) => toasts.push(`success: ${m}`),
    error: (m: string) => toasts.push(`error: ${m}`),
    failure: (m: string, detail: string) => toasts.push(`error: ${m} [${detail}]`),
  },
}));

let bridge: StandInBridge;
let updates: [string, object][];
const record = (prefix: string, fields: object) => updates.push([prefix, fields]);
const fail = (text: string) => () => {
  throw text;
};
const nimbus = { name: "Nimbus", prefix: "nmb", version: "2.1.0" };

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
  // What the check finds once the install has ended is what the tabs show; a kind of
  // installation the check cannot see keeps the listed version.
  it.each<[string, string | null, string]>([
    ["the listed version", "2.1.0", "2.1.0"],
    ["an older package than listed", "2.0.0", "2.0.0"],
    ["nothing the check can see", null, "2.1.0"],
  ])("success with %s on disk", async (_, onDisk, shown) => {
    bridge.on("install_from_server_command", () => null).on("check_tool_installed_command", () => onDisk);
    await installTool(nimbus, record);
    expect(bridge.commands()).toEqual(["install_from_server_command", "check_tool_installed_command"]);
    expect(toasts).toEqual(["success: Nimbus successfully installed."]);
    expect(updates).toEqual([["nmb", { installed: shown }]]);
  });

  it.each<[string, (string | null)[], () => unknown, string[], string | null]>([
    [
      "partial copy found and removed",
      ["1.0.0", null],
      () => null,
      ["install_from_server_command", "check_tool_installed_command", "uninstall_tool_command", "check_tool_installed_command"],
      null,
    ],
    [
      "partial removal fails: the copy shows as installed",
      ["1.0.0", "1.0.0"],
      fail("Access is denied. (os error 5)"),
      ["install_from_server_command", "check_tool_installed_command", "uninstall_tool_command", "check_tool_installed_command"],
      "1.0.0",
    ],
    ["nothing found", [null], () => null, ["install_from_server_command", "check_tool_installed_command"], null],
  ])("after a failure, %s", async (_, checks, uninstall, calls, shown) => {
    const answers = [...checks];
    bridge
      .on("install_from_server_command", fail("Download failed. If this keeps happening, please contact support."))
      .on("check_tool_installed_command", () => answers.shift())
      .on("uninstall_tool_command", uninstall);
    await installTool(nimbus, record);
    expect(bridge.commands()).toEqual(calls);
    // Short, with the back end's text behind the details.
    expect(toasts).toEqual(["error: Failed to install Nimbus. [Download failed. If this keeps happening, please contact support.]"]);
    expect(updates).toEqual([["nmb", { installed: shown }]]);
  });

  it("after a failure whose check fails, records not installed", async () => {
    bridge.on("install_from_server_command", fail("Download failed")).on("check_tool_installed_command", fail("Unknown extension prefix: nmb"));
    await installTool(nimbus, record);
    expect(bridge.commands()).toEqual(["install_from_server_command", "check_tool_installed_command"]);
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
  it.each<[string, () => unknown, string | null, string[], string | null]>([
    ["success", () => null, null, ["success: Nimbus successfully uninstalled."], null],
    // One call removes the extension folder; a plug-in file of the tool is still there.
    ["success with a second installation left", () => null, "1.9.0", ["success: Nimbus successfully uninstalled."], "1.9.0"],
    [
      "failure",
      fail("Access is denied. (os error 5)"),
      "2.1.0",
      ["error: Failed to uninstall Nimbus. [Access is denied. (os error 5)]"],
      "2.1.0",
    ],
  ])("%s", async (_, answer, onDisk, toastList, shown) => {
    bridge.on("uninstall_tool_command", answer).on("check_tool_installed_command", () => onDisk);
    await uninstallTool(nimbus, record);
    expect(bridge.commands()).toEqual(["uninstall_tool_command", "check_tool_installed_command"]);
    expect(toasts).toEqual(toastList);
    expect(updates).toEqual([["nmb", { installed: shown }]]);
  });
});

describe("update", () => {
  it.each<[string, () => unknown, string | null, string[], string | null]>([
    ["success", () => null, "1.2.0", ["success: Tessellate updated to v1.2.0."], "1.2.0"],
    ["success the check cannot see", () => null, null, ["success: Tessellate updated to v1.2.0."], "1.2.0"],
    ["failure leaving the old version", fail("Download failed"), "1.1.0", ["error: Failed to install Tessellate. [Download failed]"], "1.1.0"],
    ["failure that removed the old version", fail("Download failed"), null, ["error: Failed to install Tessellate. [Download failed]"], null],
  ])("%s", async (_, answer, onDisk, toastList, shown) => {
    bridge.on("install_from_server_command", answer).on("check_tool_installed_command", () => onDisk);
    await updateTool({ name: "Tessellate", prefix: "tsl" }, "1.2.0", record);
    expect(bridge.commands()).toEqual(["install_from_server_command", "check_tool_installed_command"]);
    expect(toasts).toEqual(toastList);
    expect(updates).toEqual([["tsl", { installed: shown }]]);
  });
});
