import { useState } from "react";
import { act, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { StandInBridge } from "../test/standInBridge";
import { appContextValue } from "../test/appContext";
import { renderWithTheme } from "../test/render";
import { UpdatesPanel } from "../updates/UpdatesPanel";
import { SETTLE_MS } from "./ActionButton";
import { AppContext } from "./AppContext";
import { ToolsPanel } from "./ToolsPanel";
import type { ReleaseEntry, Tool, ToolState } from "./types";
import { useBusyTools } from "./useBusyTools";

vi.mock("../theme/toast", () => ({ notify: { success: () => {}, error: () => {}, failure: () => {} } }));

const gather: Tool = {
  purchased: true, id: "g", name: "Gather", description: "", icon: "box", price: 1, version: "1.2.0", latestReleaseDate: null, prefix: "GATHR",
};
const releases: ReleaseEntry[] = [
  { version: "1.2.0", latest: true, notes: "", releasedAt: null },
  { version: "1.1.0", latest: false, notes: "", releasedAt: null },
];

// The real busy state over a tool state that actions change, as the provider holds them.
function Harness({ installed }: { installed: string | null }) {
  const { busy, runToolAction } = useBusyTools();
  const [toolStates, setToolStates] = useState<Record<string, ToolState>>({ GATHR: { installed, loading: false } });
  const value = appContextValue({
    tools: [gather],
    toolStates,
    releases: { GATHR: releases },
    hasUpdates: { GATHR: toolStates.GATHR.installed !== null && toolStates.GATHR.installed !== "1.2.0" },
    busyTools: busy,
    runToolAction,
    updateToolState: (prefix, fields) =>
      setToolStates((old) => ({ ...old, [prefix]: { ...old[prefix], ...fields } })),
  });
  return (
    <AppContext.Provider value={value}>
      <div data-testid="tools">
        <ToolsPanel />
      </div>
      <div data-testid="updates">
        <UpdatesPanel />
      </div>
    </AppContext.Provider>
  );
}

let bridge: StandInBridge;
let disk: string | null;
let pending: (() => void)[];
let now: number;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  now = 1_000_000;
  vi.setSystemTime(now);
  disk = null;
  pending = [];
  // Installs and uninstalls finish when the test says so.
  const held = (effect: () => void) => () =>
    new Promise<null>((resolve) =>
      pending.push(() => {
        effect();
        resolve(null);
      }),
    );
  bridge = new StandInBridge()
    .on("install_from_server_command", held(() => (disk = "1.2.0")))
    .on("uninstall_tool_command", held(() => (disk = null)))
    .on("check_tool_installed_command", () => disk);
  vi.spyOn(console, "log").mockImplementation(() => {});
});
afterEach(() => {
  bridge.detach();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const flush = async () => {
  for (let i = 0; i < 6; i++) await act(async () => {});
};
const later = (ms: number) => {
  now += ms;
  vi.setSystemTime(now);
};
const finishAll = async () => {
  while (pending.length > 0) {
    pending.shift()!();
    await flush();
  }
};
const toolButton = () => within(screen.getByTestId("tools")).getAllByRole("button")[0];
const actions = () => bridge.commands().filter((c) => c !== "check_tool_installed_command");

describe("a second click on a tool's button", () => {
  it.each<[string, number, "running" | "done", string[], string]>([
    ["a true double click", 120, "running", ["install_from_server_command"], "Uninstall"],
    ["a click during the running install", 250, "running", ["install_from_server_command"], "Uninstall"],
    ["a click on the new button within a moment", 250, "done", ["install_from_server_command"], "Uninstall"],
    ["a click on the new button after the moment", SETTLE_MS + 100, "done", ["install_from_server_command", "uninstall_tool_command"], "Install"],
  ])("%s (%i ms, install %s)", async (_, gap, at, calls, label) => {
    renderWithTheme(<Harness installed={null} />);
    fireEvent.click(toolButton());
    await flush();
    expect(toolButton()).toHaveTextContent("Install");
    expect(toolButton()).toHaveAttribute("aria-busy", "true");
    expect(within(toolButton()).getByTestId("busy")).toBeInTheDocument();
    if (at === "done") await finishAll();
    later(gap);
    fireEvent.click(toolButton());
    await flush();
    await finishAll();
    expect(actions()).toEqual(calls);
    expect(toolButton()).toHaveTextContent(label);
    expect(toolButton()).not.toHaveAttribute("aria-busy");
  });

  it("two clicks in the same frame start one install", async () => {
    renderWithTheme(<Harness installed={null} />);
    const button = toolButton();
    fireEvent.click(button);
    fireEvent.click(button);
    await flush();
    await finishAll();
    expect(actions()).toEqual(["install_from_server_command"]);
  });
});

describe("an update", () => {
  it("shows busy on both tabs, and the Changelog that moves into its place ignores a click meant for it", async () => {
    disk = "1.1.0";
    renderWithTheme(<Harness installed="1.1.0" />);
    const updates = within(screen.getByTestId("updates"));
    fireEvent.click(updates.getByRole("button", { name: /Update to 1.2.0/ }));
    await flush();
    expect(updates.getByRole("button", { name: /Update to 1.2.0/ })).toHaveAttribute("aria-busy", "true");
    // The same tool's Uninstall on the Tools tab waits too.
    expect(toolButton()).toHaveAttribute("aria-busy", "true");
    fireEvent.click(toolButton());
    await flush();
    await finishAll();
    expect(actions()).toEqual(["install_from_server_command"]);
    expect(updates.queryByRole("button", { name: /Update to/ })).toBeNull();
    expect(updates.getByText("Up to date")).toBeInTheDocument();

    const changelog = updates.getByRole("button", { name: "Changelog" });
    later(200);
    fireEvent.click(changelog);
    await flush();
    expect(changelog.querySelector("[data-icon]")).toHaveAttribute("data-icon", "circle-arrow-down");
    later(SETTLE_MS);
    fireEvent.click(changelog);
    await flush();
    expect(changelog.querySelector("[data-icon]")).toHaveAttribute("data-icon", "circle-arrow-up");
  });
});
