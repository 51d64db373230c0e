import { act, fireEvent, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { StandInBridge } from "../test/standInBridge";
import { renderWithTheme } from "../test/render";
import type { ApiResult, AuthClient } from "./authClient";
import { SEND_FAILED, SERVER_UNREACHABLE, UNKNOWN_ADDRESS } from "./sendMessages";
import { SignInScreen } from "./SignInScreen";
import type { NetworkStatus } from "./useNetworkStatus";

type Send = ApiResult<{ success?: boolean }>;
type Verify = ApiResult<{ token: string; user?: { id: string; email: string } }>;

/** A session client whose answers the test sets; the real client is tested against a server. */
function standInClient() {
  const events: string[] = [];
  const c = {
    events,
    send: (): Promise<Send> => Promise.resolve({ data: { success: true }, error: null }),
    verify: (): Promise<Verify> => Promise.resolve({ data: null, error: { status: 400, code: "INVALID_OTP" } }),
    sendVerificationOtp(email: string) {
      events.push(`send ${email}`);
      return c.send();
    },
    signInEmailOtp(email: string, otp: string) {
      events.push(`verify ${email} ${otp}`);
      return c.verify();
    },
    fetchSessionFresh() {
      events.push("session read");
      return Promise.resolve();
    },
    holdingReads<T>(work: () => Promise<T>) {
      return work();
    },
  };
  return c;
}

let bridge: StandInBridge;
let client: ReturnType<typeof standInClient>;
const online: NetworkStatus = { online: true, serverUp: true, error: null };
const offline: NetworkStatus = { online: false, serverUp: null, error: "NO_NETWORK" };

const flush = async () => {
  for (let i = 0; i < 5; i++) await act(async () => {});
};

async function show(status: NetworkStatus | null = online, identity = false) {
  bridge.on("read_user_identity_command", () => {
    if (!identity) throw "not found";
    return { user_id: "u", email: "e", token: "t" };
  });
  renderWithTheme(
    <SignInScreen
      networkStatus={status}
      updateReady={false}
      installAndRelaunch={() => {}}
      client={client as unknown as AuthClient}
    />,
  );
  await flush();
}

const emailField = () => screen.getByPlaceholderText("Purchase email") as HTMLInputElement;
const button = () => screen.getByRole("button", { name: /Send verification code|Submit/ });
const codeBoxes = () => [...document.querySelectorAll<HTMLInputElement>(".mantine-PinInput-input")];
const firstLine = () => document.querySelector(".first-line")?.textContent;

async function sendCode(email = "a@b.c") {
  fireEvent.change(emailField(), { target: { value: email } });
  fireEvent.click(button());
  await flush();
}

async function submitCode(code: string) {
  codeBoxes().forEach((box, i) => fireEvent.change(box, { target: { value: code[i] ?? "" } }));
  fireEvent.click(screen.getByRole("button", { name: "Submit" }));
  await flush();
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
  bridge = new StandInBridge().on("save_user_identity_command", () => {
    client.events.push("identity stored");
    return null;
  });
  client = standInClient();
});
afterEach(() => {
  bridge.detach();
  vi.useRealTimers();
});

describe("which screen shows", () => {
  it.each<[string, NetworkStatus | null, boolean, string]>([
    ["probe not answered yet", null, false, "Haven't purchased anything yet? We got you"],
    ["online", online, true, "Haven't purchased anything yet? We got you"],
    ["offline without identity", offline, false, "A network connection is required. "],
  ])("%s: sign-in form", async (_, status, identity, line) => {
    await show(status, identity);
    expect(screen.getByText("Welcome back")).toBeInTheDocument();
    expect(firstLine()).toBe(line);
  });

  it("offline without identity: field and button disabled, no links, Enter sends nothing", async () => {
    await show(offline, false);
    expect(emailField()).toBeDisabled();
    expect(button()).toBeDisabled();
    expect(document.querySelectorAll("a")).toHaveLength(0);
    fireEvent.keyDown(emailField(), { key: "Enter" });
    await flush();
    expect(client.events).toEqual([]);
  });

  it("offline with a stored identity: the offline screen", async () => {
    await show(offline, true);
    expect(screen.getByText("Whoops! You are offline.")).toBeInTheDocument();
    expect(screen.getByText("An internet connection is required to use this app.")).toBeInTheDocument();
  });
});

describe("sending a code", () => {
  it("sends the address untrimmed and moves to the code step", async () => {
    await show();
    await sendCode(" a@b.c ");
    expect(client.events).toEqual(["send  a@b.c "]);
    expect(codeBoxes()).toHaveLength(6);
    expect(firstLine()).toBe("We've emailed you a code. Resend in 60s");
  });

  it.each<[string, () => Promise<Send>, string]>([
    ["unknown address", () => Promise.resolve({ data: { success: false }, error: null }), UNKNOWN_ADDRESS],
    ["address refused", () => Promise.resolve({ data: null, error: { status: 400, code: "INVALID_EMAIL" } }), UNKNOWN_ADDRESS],
    ["server unreachable", () => Promise.reject(new TypeError("Failed to fetch")), SERVER_UNREACHABLE],
    ["rate limited", () => Promise.resolve({ data: null, error: { status: 429 } }), SEND_FAILED],
    ["server error", () => Promise.resolve({ data: null, error: { status: 502 } }), SEND_FAILED],
    ["success absent", () => Promise.resolve({ data: {}, error: null }), SEND_FAILED],
  ])("%s: stays at the e-mail step and says why, the field marked for 500 ms", async (_, answer, message) => {
    client.send = answer;
    await show();
    await sendCode("a@b.c");
    expect(firstLine()).toBe(message);
    expect(emailField()).toHaveAttribute("data-error");
    await act(async () => vi.advanceTimersByTime(500));
    expect(emailField()).not.toHaveAttribute("data-error");
    expect(firstLine()).toBe(message);
    // Changing the address takes the message away.
    fireEvent.change(emailField(), { target: { value: "a@b.cd" } });
    expect(firstLine()).toBe("Haven't purchased anything yet? We got you");
  });

  it("an empty address that fails shows no error style", async () => {
    client.send = () => Promise.resolve({ data: { success: false }, error: null });
    await show();
    await sendCode("");
    expect(client.events).toEqual(["send "]);
    expect(emailField()).not.toHaveAttribute("data-error");
  });
});

describe("verifying a code", () => {
  it.each([
    ["OTP_EXPIRED", "Code expired. "],
    ["INVALID_OTP", "Invalid code. "],
    ["TOO_MANY_ATTEMPTS", "Sorry! Too many attempts. "],
    ["SOMETHING_ELSE", "Failed to verify code. "],
    [undefined, "Failed to verify code. "],
  ])("error code %s shows %j", async (code, message) => {
    client.verify = () => Promise.resolve({ data: null, error: { status: 400, code } });
    await show();
    await sendCode();
    await submitCode("123");
    expect(client.events.at(-1)).toBe("verify a@b.c 123");
    expect(firstLine()).toBe(`${message}Resend in 60s`);
    const locked = code === "TOO_MANY_ATTEMPTS";
    expect(screen.getByRole("button", { name: "Submit" }).hasAttribute("disabled")).toBe(locked);
    expect(codeBoxes()[0].disabled).toBe(locked);
  });

  it.each<[string, () => Promise<Verify>]>([
    ["cannot send", () => Promise.reject(new TypeError("Failed to fetch"))],
    ["neither data nor error", () => Promise.resolve({ data: null, error: null } as unknown as Verify)],
  ])("%s shows the generic failure", async (_, answer) => {
    client.verify = answer;
    await show();
    await sendCode();
    await submitCode("123456");
    expect(firstLine()).toBe("Failed to verify code. Resend in 60s");
  });

  it("stores the identity before the session is read again", async () => {
    client.verify = () => Promise.resolve({ data: { token: "tok", user: { id: "u1", email: "a@b.c" } }, error: null });
    await show();
    await sendCode();
    await submitCode("123456");
    expect(client.events.slice(-2)).toEqual(["identity stored", "session read"]);
    expect(bridge.calls.find((c) => c.cmd === "save_user_identity_command")?.args).toEqual({
      request: { userId: "u1", email: "a@b.c", token: "tok" },
    });
  });

  it("an answer without user stores nothing", async () => {
    client.verify = () => Promise.resolve({ data: { token: "tok" }, error: null });
    await show();
    await sendCode();
    await submitCode("123456");
    expect(client.events).not.toContain("identity stored");
    expect(firstLine()).toBe("We've emailed you a code. Resend in 60s");
  });

  it("after too many attempts, Go back enables the form again", async () => {
    client.verify = () => Promise.resolve({ data: null, error: { status: 429, code: "TOO_MANY_ATTEMPTS" } });
    await show();
    await sendCode();
    await submitCode("111111");
    fireEvent.click(screen.getByText("Go back"));
    await flush();
    expect(emailField().value).toBe("");
    expect(button()).toBeEnabled();
  });
});

describe("code entry", () => {
  // The testing library's async wrapper waits on a real timer.
  beforeEach(() => vi.useRealTimers());
  const typist = () => userEvent.setup();
  const submit = async () => {
    fireEvent.click(screen.getByRole("button", { name: "Submit" }));
    await flush();
  };

  it("the first box has the focus when the step opens, so a code typed at once is kept whole", async () => {
    const user = typist();
    await show();
    await sendCode();
    expect(document.activeElement).toBe(codeBoxes()[0]);
    await user.keyboard("482913");
    await submit();
    expect(client.events.at(-1)).toBe("verify a@b.c 482913");
  });

  it("after an invalid code, typing over the filled boxes replaces every digit", async () => {
    const user = typist();
    await show();
    await sendCode();
    await submitCode("000000");
    expect(firstLine()).toMatch(/^Invalid code\. /);
    await user.click(codeBoxes()[0]);
    // A browser puts the caret where the click landed, here before the old digit.
    codeBoxes()[0].setSelectionRange(0, 0);
    await user.keyboard("482913");
    await submit();
    expect(client.events.at(-1)).toBe("verify a@b.c 482913");
  });

  it.each([0, 3, 5])("a whole code pasted into box %i fills every box", async (box) => {
    const user = typist();
    await show();
    await sendCode();
    await user.click(codeBoxes()[box]);
    await user.paste("482913");
    expect(codeBoxes().map((b) => b.value).join("")).toBe("482913");
    await submit();
    expect(client.events.at(-1)).toBe("verify a@b.c 482913");
  });
});

describe("countdown, Resend and Go back", () => {
  const tick = async (seconds: number) => {
    for (let i = 0; i < seconds; i++) await act(async () => vi.advanceTimersByTime(1000));
  };

  it("counts down to the Resend link, and a resend starts again at 60", async () => {
    await show();
    await sendCode();
    await tick(59);
    expect(firstLine()).toBe("We've emailed you a code. Resend in 1s");
    await tick(1);
    expect(firstLine()).toBe("We've emailed you a code. Resend");
    fireEvent.click(screen.getByText("Resend"));
    await flush();
    expect(firstLine()).toBe("We've emailed you a code. Resend in 60s");
    expect(client.events).toEqual(["send a@b.c", "send a@b.c"]);
  });

  it("a failed resend returns to the e-mail step with the address kept and the reason", async () => {
    await show();
    await sendCode();
    await tick(60);
    client.send = () => Promise.reject(new TypeError("Failed to fetch"));
    fireEvent.click(screen.getByText("Resend"));
    await flush();
    expect(emailField().value).toBe("a@b.c");
    expect(firstLine()).toBe(SERVER_UNREACHABLE);
  });

  it("after a resend the boxes are empty and the first has the focus", async () => {
    await show();
    await sendCode();
    codeBoxes().forEach((box, i) => fireEvent.change(box, { target: { value: "123456"[i] } }));
    codeBoxes()[5].focus();
    await tick(60);
    fireEvent.click(screen.getByText("Resend"));
    await flush();
    expect(codeBoxes().map((b) => b.value)).toEqual(["", "", "", "", "", ""]);
    expect(document.activeElement).toBe(codeBoxes()[0]);
  });

  it("Go back leaves the countdown running; the next send continues from it", async () => {
    await show();
    await sendCode();
    await tick(10);
    fireEvent.click(screen.getByText("Go back"));
    await tick(5);
    await sendCode();
    expect(firstLine()).toBe("We've emailed you a code. Resend in 45s");
  });

  it("Go back after the countdown ran out shows Resend at once on the next send", async () => {
    await show();
    await sendCode();
    await tick(60);
    fireEvent.click(screen.getByText("Go back"));
    await sendCode();
    expect(firstLine()).toBe("We've emailed you a code. Resend");
  });

  it("a message stays until Go back", async () => {
    await show();
    await sendCode();
    await submitCode("000000");
    await tick(3);
    expect(firstLine()).toBe("Invalid code. Resend in 57s");
    fireEvent.click(screen.getByText("Go back"));
    await sendCode();
    expect(firstLine()).toMatch(/^We've emailed you a code\. /);
  });
});
