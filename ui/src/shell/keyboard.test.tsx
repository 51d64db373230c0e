import { act, fireEvent, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { authClient, type AuthClient } from "../auth/authClient";
import { SignInScreen } from "../auth/SignInScreen";
import { StandInBridge } from "../test/standInBridge";
import { appContextValue } from "../test/appContext";
import { renderWithTheme } from "../test/render";
import { AppContext } from "../tools/AppContext";
import type { Tool } from "../tools/types";
import { MainLayout } from "./App";
import { wrapTabFocus } from "./focusWrap";
import type { TabValue } from "./MainPanel";

let bridge: StandInBridge;
let unwrap: () => void;
beforeEach(() => {
  // As the page runs.
  unwrap = wrapTabFocus(document);
  localStorage.clear();
  bridge = new StandInBridge()
    .on("plugin:app|version", () => "1.0.4")
    .on("read_user_identity_command", () => {
      throw "not found";
    });
});
afterEach(() => {
  unwrap();
  vi.useRealTimers();
  bridge.detach();
  vi.restoreAllMocks();
});

const flush = async () => {
  for (let i = 0; i < 5; i++) await act(async () => {});
};

function nameOf(el: Element | null): string {
  if (el === null || el === document.body) return "(nothing)";
  const label = el.id ? document.querySelector(`label[for="${el.id}"]`)?.textContent : null;
  return el.getAttribute("aria-label") ?? label ?? el.getAttribute("placeholder") ?? el.textContent?.trim() ?? "?";
}

const blur = () => (document.activeElement as HTMLElement | null)?.blur();

/**
 * What each Tab press reaches from no focused control (a screen shows with its first field
 * focused), by its accessible name, until the focus comes round again.
 */
async function tabOrder(user: ReturnType<typeof userEvent.setup>): Promise<string[]> {
  blur();
  const names: string[] = [];
  const first = (await user.tab(), document.activeElement);
  let el = first;
  do {
    names.push(nameOf(el));
    await user.tab();
    el = document.activeElement;
  } while (el !== first && el !== document.body && names.length < 40);
  return names;
}

const nimbus: Tool = {
  purchased: true, id: "n", name: "Nimbus", description: "", icon: "box", price: 1, version: "1.0.0", latestReleaseDate: null, prefix: "nmb",
};

function showMain(tab: TabValue = "tools", updateReady = false) {
  const value = appContextValue({
    tools: [nimbus],
    toolStates: { nmb: { installed: "1.0.0", loading: false } },
    sessionData: { session: { token: "t" }, user: { id: "u", email: "e", name: "Ada" } },
  });
  return renderWithTheme(
    <AppContext.Provider value={value}>
      <MainLayout activeTab={tab} onTabChange={() => {}} updateReady={updateReady} onInstall={() => {}} />
    </AppContext.Provider>,
  );
}

describe("Tab reaches every control in reading order", () => {
  it("main layout: tabs, header controls, the shown tab's body, the footer, the scheme switch", async () => {
    const user = userEvent.setup();
    showMain("tools", true);
    await flush();
    expect(await tabOrder(user)).toEqual([
      "Tools",
      "Updates",
      "Loyalty",
      "Refresh",
      "Edit profile",
      "Uninstall",
      "Nimbus documentation",
      "restart",
      "Dark scheme",
    ]);
  });

  it("a tab is chosen with Enter or Space", async () => {
    const user = userEvent.setup();
    const chosen: TabValue[] = [];
    const value = appContextValue();
    renderWithTheme(
      <AppContext.Provider value={value}>
        <MainLayout activeTab="tools" onTabChange={(t) => chosen.push(t)} updateReady={false} onInstall={() => {}} />
      </AppContext.Provider>,
    );
    await flush();
    blur();
    await user.tab();
    await user.tab();
    await user.keyboard("{Enter}");
    await user.tab();
    await user.keyboard(" ");
    expect(chosen).toEqual(["updates", "loyalty"]);
  });

  it.each<[string, boolean, string[]]>([
    ["e-mail step", false, ["Purchase email", "Send verification code", "We got you", "Get your loyalty discount"]],
    ["code step", true, ["Submit", "Resend", "Go back"]],
  ])("sign-in screen, %s", async (_, codeStep, expected) => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const client = {
      sendVerificationOtp: () => Promise.resolve({ data: { success: true }, error: null }),
      holdingReads: <T,>(work: () => Promise<T>) => work(),
    };
    renderWithTheme(
      <SignInScreen
        networkStatus={{ online: true, serverUp: true, error: null }}
        updateReady={false}
        installAndRelaunch={() => {}}
        client={client as unknown as AuthClient}
      />,
    );
    await flush();
    if (codeStep) {
      fireEvent.click(screen.getByRole("button", { name: /Send verification code/ }));
      await flush();
      for (let i = 0; i < 61; i++) await act(async () => vi.advanceTimersByTime(1000));
      (document.activeElement as HTMLElement).blur();
    }
    vi.useRealTimers();
    const user = userEvent.setup();
    const order = await tabOrder(user);
    // The six code boxes come first at the code step.
    expect(order.slice(codeStep ? 6 : 0)).toEqual(expected);
  });
});

describe("the focus comes round", () => {
  // Past either end the web view would take the focus out of the page, to a stop that shows nothing.
  it.each<[string, () => void, string, string]>([
    ["main layout", () => showMain(), "Tools", "Dark scheme"],
    [
      "sign-in screen",
      () =>
        renderWithTheme(
          <SignInScreen
            networkStatus={{ online: true, serverUp: true, error: null }}
            updateReady={false}
            installAndRelaunch={() => {}}
            client={{ holdingReads: <T,>(work: () => Promise<T>) => work() } as unknown as AuthClient}
          />,
        ),
      "Purchase email",
      "Get your loyalty discount",
    ],
  ])("%s: shown with the first control focused; Tab past the last reaches the first, Shift+Tab the last", async (_, render, first, last) => {
    const user = userEvent.setup();
    render();
    await flush();
    expect(nameOf(document.activeElement)).toBe(first);
    await user.tab({ shift: true });
    expect(nameOf(document.activeElement)).toBe(last);
    await user.tab();
    expect(nameOf(document.activeElement)).toBe(first);
  });
});

describe("the name editor", () => {
  it("Escape closes it unsaved and gives the focus back to the avatar; the tabs stay", async () => {
    const update = vi.spyOn(authClient, "updateUser");
    const user = userEvent.setup();
    showMain();
    await flush();
    await user.click(screen.getByRole("button", { name: "Edit profile" }));
    const field = screen.getByRole("textbox", { name: "Display name" });
    expect(document.activeElement).toBe(field);
    expect(screen.getAllByRole("tab")).toHaveLength(3);
    await user.keyboard("Grace{Escape}");
    expect(screen.queryByRole("textbox", { name: "Display name" })).toBeNull();
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Edit profile" }));
    // Opened again, it holds the name as it was.
    await user.keyboard("{Enter}");
    expect((screen.getByRole("textbox", { name: "Display name" }) as HTMLInputElement).value).toBe("Ada");
    expect(update).not.toHaveBeenCalled();
  });

  it("Enter saves and closes it, and the focus on the avatar does not open it again", async () => {
    const update = vi.spyOn(authClient, "updateUser").mockResolvedValue({ data: null, error: null });
    const user = userEvent.setup();
    showMain();
    await flush();
    await user.click(screen.getByRole("button", { name: "Edit profile" }));
    await user.keyboard("Grace{Enter}");
    await flush();
    expect(update).toHaveBeenCalledWith({ customerName: "Grace" });
    expect(screen.queryByRole("textbox", { name: "Display name" })).toBeNull();
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Edit profile" }));
  });
});
