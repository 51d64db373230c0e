import { act, fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AuthClient } from "../auth/authClient";
import { SignInScreen } from "../auth/SignInScreen";
import { LoyaltyForm } from "../loyalty/LoyaltyForm";
import { settings } from "../settings";
import { StandInBridge } from "../test/standInBridge";
import { appContextValue } from "../test/appContext";
import { renderWithTheme } from "../test/render";
import { AppContext } from "../tools/AppContext";
import { ToolCard } from "../tools/ToolCard";
import type { Tool } from "../tools/types";
import { LINK_FAILED_MESSAGE } from "./openLink";

const toasts = vi.hoisted(() => [] as string[]);
vi.mock("../theme/toast", () => ({
  notify: {
    success: (m: string) => toasts.push(m),
    error: (m: string) => toasts.push(m),
    failure: (m: string, detail: string) => toasts.push(`${m} [${detail}]`),
  },
}));

const gleam = (purchased: boolean): Tool => ({
  purchased, id: "g", name: "Gleam", description: "", icon: "box", price: 29, version: "1.0.0", latestReleaseDate: null, prefix: "glm",
});

function card(purchased: boolean) {
  renderWithTheme(
    <AppContext.Provider value={appContextValue()}>
      <ToolCard {...gleam(purchased)} />
    </AppContext.Provider>,
  );
}

function signIn() {
  renderWithTheme(
    <SignInScreen
      networkStatus={{ online: true, serverUp: true, error: null }}
      updateReady={false}
      installAndRelaunch={() => {}}
      client={{} as AuthClient}
    />,
  );
}

function loyaltyForm() {
  renderWithTheme(<LoyaltyForm />);
}

let bridge: StandInBridge;
let opened: string[];
let opens: boolean;
beforeEach(() => {
  toasts.length = 0;
  opened = [];
  bridge = new StandInBridge()
    .on("read_user_identity_command", () => {
      throw "not found";
    })
    .on("plugin:opener|open_url", (args) => {
      opened.push(args.url as string);
      if (!opens) throw "Operation not supported";
      return null;
    });
});
afterEach(() => bridge.detach());

describe("a link that no browser opens says so", () => {
  it.each<[string, () => void, string, string]>([
    ["Buy", () => card(false), "Buy $29", `${settings.website_origin}/tools/gleam`],
    ["the documentation icon", () => card(true), "Gleam documentation", `${settings.docs_origin}/gleam/overview`],
    ["We got you", signIn, "We got you", settings.website_origin],
    ["the support address", loyaltyForm, settings.support_email, `mailto:${settings.support_email}`],
  ])("%s", async (_, show, name, url) => {
    show();
    const link = () => screen.getByRole(name === "We got you" ? "link" : "button", { name });
    for (const works of [true, false]) {
      opens = works;
      fireEvent.click(link());
      for (let i = 0; i < 4; i++) await act(async () => {});
    }
    expect(opened).toEqual([url, url]);
    expect(toasts).toEqual([`${LINK_FAILED_MESSAGE} [${url}\nOperation not supported]`]);
  });
});
