import { act, fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { StandInBridge } from "../test/standInBridge";
import { appContextValue } from "../test/appContext";
import { renderWithTheme } from "../test/render";
import { authClient, type SessionData } from "../auth/authClient";
import { AppContext, type AppContextValue } from "../tools/AppContext";
import { MainPanel, type TabValue } from "./MainPanel";

let bridge: StandInBridge;
let version: () => unknown;

beforeEach(() => {
  version = () => "1.0.4";
  bridge = new StandInBridge().on("plugin:app|version", () => version());
  localStorage.clear();
});
afterEach(() => {
  bridge.detach();
  vi.restoreAllMocks();
});

const flush = async () => {
  for (let i = 0; i < 4; i++) await act(async () => {});
};

function context(user: Partial<SessionData["user"]>, hasUpdates: Record<string, boolean> = {}): AppContextValue {
  return appContextValue({
    hasUpdates,
    sessionData: { session: { token: "t" }, user: { id: "u", email: "e", ...user } },
  });
}

function show(value: AppContextValue, tab: TabValue = "tools", onTab = () => {}) {
  return renderWithTheme(
    <AppContext.Provider value={value}>
      <MainPanel activeTab={tab} onTabChange={onTab} updateReady={false} onInstall={() => {}} />
    </AppContext.Provider>,
  );
}

const avatar = () => screen.getByTestId("avatar");
const avatarIcon = () => avatar().querySelector("[data-icon]")?.getAttribute("data-icon") ?? avatar().textContent;

describe("updates dot", () => {
  it.each([
    [{}, false],
    [{ a: false, b: false }, false],
    [{ a: false, b: true }, true],
  ])("%j -> %s", async (flags, shown) => {
    show(context({}, flags));
    await flush();
    expect(screen.queryByTestId("updates-dot") !== null).toBe(shown);
  });
});

describe("avatar", () => {
  it.each<[string, Partial<SessionData["user"]>, string, string]>([
    ["custom name first", { customerName: "Ada Lovelace", name: "Augusta" }, "AL", "pen"],
    ["account name", { name: "grace" }, "GR", "pen"],
    ["no names", { name: "", customerName: "" }, "user", "user-pen"],
  ])("%s", async (_, user, resting, hovered) => {
    show(context(user));
    await flush();
    expect(avatarIcon()).toBe(resting);
    fireEvent.mouseEnter(avatar());
    expect(avatarIcon()).toBe(hovered);
    fireEvent.click(avatar());
    expect(avatarIcon()).toBe("x");
  });
});

describe("name editor", () => {
  it("opens with the focus in its labelled field; a name that sanitises to nothing closes it and sends nothing", async () => {
    const update = vi.spyOn(authClient, "updateUser");
    show(context({ name: "Ada" }));
    await flush();
    fireEvent.click(avatar());
    const field = screen.getByRole("textbox", { name: "Display name" });
    expect(document.activeElement).toBe(field);
    fireEvent.change(field, { target: { value: "42 !!" } });
    expect((field as HTMLInputElement).value).toBe(" ");
    fireEvent.keyDown(field, { key: "Enter" });
    await flush();
    expect(screen.queryByRole("textbox", { name: "Display name" })).toBeNull();
    expect(update).not.toHaveBeenCalled();
  });

  it.each<[string, Partial<SessionData["user"]>, string]>([
    ["the chosen name", { customerName: "Ada L", name: "Augusta" }, "Ada L"],
    ["the account's name when none was chosen", { name: "Augusta Ada" }, "Augusta Ada"],
    ["nothing without a name", { name: "", customerName: "" }, ""],
  ])("opens the first time holding the name the avatar shows: %s", async (_, user, held) => {
    show(context(user));
    await flush();
    fireEvent.click(avatar());
    expect((screen.getByRole("textbox", { name: "Display name" }) as HTMLInputElement).value).toBe(held);
  });

  it("holds the name of a session read after the panel appeared", async () => {
    const view = show(appContextValue({ sessionData: null }));
    await flush();
    view.rerender(
      <AppContext.Provider value={context({ name: "Grace Hopper" })}>
        <MainPanel activeTab="tools" onTabChange={() => {}} updateReady={false} onInstall={() => {}} />
      </AppContext.Provider>,
    );
    await flush();
    fireEvent.click(avatar());
    expect((screen.getByRole("textbox", { name: "Display name" }) as HTMLInputElement).value).toBe("Grace Hopper");
  });

  it("closing by the avatar resets the field and saves nothing", async () => {
    const update = vi.spyOn(authClient, "updateUser");
    show(context({ customerName: "Ada" }));
    await flush();
    fireEvent.click(avatar());
    fireEvent.change(screen.getByRole("textbox", { name: "Display name" }), { target: { value: "Bob" } });
    fireEvent.click(avatar());
    fireEvent.click(avatar());
    expect((screen.getByRole("textbox", { name: "Display name" }) as HTMLInputElement).value).toBe("Ada");
    expect(update).not.toHaveBeenCalled();
  });

  it("without an image address the switch stays hidden", async () => {
    localStorage.setItem("use-profile-image", "true");
    show(context({ name: "Ada", image: null }));
    await flush();
    fireEvent.click(avatar());
    expect(screen.queryByRole("switch", { name: "Use profile image" })).toBeNull();
    expect(localStorage.getItem("use-profile-image")).toBe("true");
  });
});

describe("footer", () => {
  it("shows no version until the query answers", async () => {
    let answer!: (v: string) => void;
    version = () => new Promise((r) => (answer = r));
    show(context({}));
    await flush();
    const footer = () => document.querySelector(".footer-text")!.textContent!;
    expect(footer()).toMatch(/^© 2021-\d{4} /);
    answer("1.0.4");
    await flush();
    expect(footer()).toBe(`v1.0.4 © 2021-${new Date().getFullYear()} Ostrel. All rights reserved.`);
  });
});

describe("tabs", () => {
  it("bodies stay mounted, so typed loyalty values survive a tab change", async () => {
    const value = context({});
    const view = show(value, "loyalty");
    await flush();
    fireEvent.change(screen.getByRole("textbox", { name: /Order name/ }), { target: { value: "Ada" } });
    view.rerender(
      <AppContext.Provider value={value}>
        <MainPanel activeTab="tools" onTabChange={() => {}} updateReady={false} onInstall={() => {}} />
      </AppContext.Provider>,
    );
    view.rerender(
      <AppContext.Provider value={value}>
        <MainPanel activeTab="loyalty" onTabChange={() => {}} updateReady={false} onInstall={() => {}} />
      </AppContext.Provider>,
    );
    expect((screen.getByRole("textbox", { name: /Order name/ }) as HTMLInputElement).value).toBe("Ada");
  });
});
