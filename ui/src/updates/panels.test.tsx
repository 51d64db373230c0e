import { act, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { StandInBridge } from "../test/standInBridge";
import { appContextValue } from "../test/appContext";
import { renderWithTheme } from "../test/render";
import { AppContext, type AppContextValue } from "../tools/AppContext";
import { ToolsPanel } from "../tools/ToolsPanel";
import type { Tool, ToolState } from "../tools/types";
import { UpdatesPanel } from "./UpdatesPanel";

let bridge: StandInBridge;
beforeEach(() => {
  bridge = new StandInBridge();
});
afterEach(() => bridge.detach());

const tool = (name: string, prefix: string): Tool => ({
  purchased: true, id: name, name, description: "", icon: "box", price: 1, version: "1.0.0", latestReleaseDate: null, prefix,
});

const value = appContextValue;

const text = () => document.querySelector(".message-view")?.textContent;
const loaded = (installed: string | null): ToolState => ({ installed, loading: false });

describe("panel messages", () => {
  it.each<[string, Partial<AppContextValue>, string, string]>([
    ["loading", { toolsLoading: true }, "Loading tools...", "Loading updates..."],
    [
      "error",
      { toolsError: "RATE_LIMITED" },
      "Error loading tools.\nPlease try refreshing or restarting the app.",
      "Error loading updates.\nPlease try refreshing or restarting the app.",
    ],
    ["empty list", {}, "No tools found.", "No tools installed.\nWhat are you waiting for?"],
    [
      "only empty prefixes",
      { tools: [tool("A", ""), tool("B", "")] },
      "",
      "No tools installed.\nWhat are you waiting for?",
    ],
    [
      "installed with an empty version",
      { tools: [tool("A", "a")], toolStates: { a: loaded("") } },
      "",
      "No tools installed.\nWhat are you waiting for?",
    ],
    [
      "a tool still checking",
      { tools: [tool("A", "a")], toolStates: { a: { installed: null, loading: true } } },
      "",
      "Loading updates...",
    ],
  ])("%s", (_, over, tools, updates) => {
    const v = value(over);
    const a = renderWithTheme(<AppContext.Provider value={v}><ToolsPanel /></AppContext.Provider>);
    expect(text() ?? "").toBe(tools);
    a.unmount();
    renderWithTheme(<AppContext.Provider value={v}><UpdatesPanel /></AppContext.Provider>);
    expect(text()).toBe(updates);
  });
});

describe("while refreshing", () => {
  it("both tabs keep what they show; a first load shows the loading text", async () => {
    const releases = { a: [{ version: "1.1.0", latest: true, notes: "x", releasedAt: null }] };
    const checking = { a: { installed: "1.0.0", loading: true } };
    const shown = (over: Partial<AppContextValue>) => {
      const v = value({ tools: [tool("A", "a")], toolStates: checking, releases, toolsLoading: true, ...over });
      const view = renderWithTheme(
        <AppContext.Provider value={v}>
          <ToolsPanel />
          <UpdatesPanel />
        </AppContext.Provider>,
      );
      const out = [...document.querySelectorAll(".tool-card, .message-view")].map(
        (e) => e.querySelector(".mantine-Button-label")?.textContent ?? e.textContent,
      );
      view.unmount();
      return out;
    };
    expect(shown({ refreshing: true })).toEqual(["Uninstall", "Changelog"]);
    expect(shown({ refreshing: false })).toEqual(["Loading tools...", "Loading updates..."]);
  });
});

describe("update cards", () => {
  it("draw only qualifying tools, and one card is open at a time", async () => {
    const releases = [{ version: "1.0.0", latest: true, notes: "x", releasedAt: null }];
    renderWithTheme(
      <AppContext.Provider
        value={value({
          tools: [tool("A", "a"), tool("B", "b"), tool("C", "c"), tool("D", "")],
          toolStates: { a: loaded("1.0.0"), b: loaded("0.9.0"), c: loaded(null) },
          releases: { a: releases, b: releases },
          hasUpdates: { b: true },
        })}
      >
        <UpdatesPanel />
      </AppContext.Provider>,
    );
    const cards = [...document.querySelectorAll<HTMLElement>(".tool-card")];
    expect(cards.map((c) => c.dataset.tool)).toEqual(["A", "B"]);
    const arrow = (i: number) => cards[i].querySelector("[data-icon^=circle-arrow-]")?.getAttribute("data-icon");
    const changelog = (i: number) => within(cards[i]).getByRole("button", { name: "Changelog" });
    expect(within(cards[0]).getByText("Up to date")).toBeInTheDocument();
    expect(within(cards[1]).getByText("Update available")).toBeInTheDocument();
    expect(within(cards[1]).getByRole("button", { name: "Update to 1.0.0" })).toBeInTheDocument();
    expect(within(cards[0]).queryByRole("button", { name: /Update to/ })).toBeNull();

    await act(async () => fireEvent.click(changelog(0)));
    expect([arrow(0), arrow(1)]).toEqual(["circle-arrow-up", "circle-arrow-down"]);
    await act(async () => fireEvent.click(changelog(1)));
    expect([arrow(0), arrow(1)]).toEqual(["circle-arrow-down", "circle-arrow-up"]);
    await act(async () => fireEvent.click(changelog(1)));
    expect([arrow(0), arrow(1)]).toEqual(["circle-arrow-down", "circle-arrow-down"]);
    expect(screen.queryAllByText("1.0.0 [latest] [installed]")).toHaveLength(0);
  });
});
