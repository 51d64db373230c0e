import { act, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiServer, type Seen } from "../test/apiServer";
import { renderWithTheme } from "../test/render";
import { StandInBridge } from "../test/standInBridge";
import { AuthClient, type SessionData } from "./authClient";
import { SignInScreen } from "./SignInScreen";

// The real session client and sign-in screen against a local server that knows the session only
// by its token: a read that carries no token is answered with no session.
const server = new ApiServer();
const session: SessionData = { session: { token: "t-new" }, user: { id: "u1", email: "a@b.c" } };
let origin: string;
let client: AuthClient;
let bridge: StandInBridge;
let storedToken: string | null;

function gate() {
  let open!: () => void;
  const opened = new Promise<void>((r) => (open = r));
  return { open, opened };
}

const sessionReads = () => server.seen.filter((s) => s.path === "/auth/get-session");
const answerByToken = (s: Seen) => ({
  status: 200,
  body: s.headers.authorization === `Bearer ${session.session.token}` ? session : null,
});

function fire(event: "visibilitychange" | "online") {
  if (event === "online") window.dispatchEvent(new Event("online"));
  else document.dispatchEvent(new Event("visibilitychange"));
}

// One observed client for the whole file: its page listeners, once started, stay for good.
beforeAll(async () => {
  origin = await server.start();
  client = new AuthClient(`${origin}/auth`);
  client.subscribe(() => {});
  await waitFor(() => expect(server.seen).toHaveLength(1));
});
afterAll(() => server.stop());
beforeEach(async () => {
  server.replies.clear();
  storedToken = null;
  bridge = new StandInBridge().on("read_user_identity_command", () => {
    if (storedToken === null) throw "The system cannot find the file specified. (os error 2)";
    return { user_id: "u1", email: "a@b.c", token: storedToken };
  });
  server.reply("GET /auth/get-session", answerByToken);
  server.reply("POST /auth/email-otp/send-verification-otp", { status: 200, body: { success: true } });
  server.seen = [];
  client.setState(null);
});
afterEach(() => {
  bridge.detach();
  vi.restoreAllMocks();
});

describe("a sign-in holds session reads until the identity is stored", () => {
  it.each(["visibilitychange", "online"] as const)(
    "a %s event during the verification and during the store starts no read",
    async (event) => {
      const verifying = gate();
      server.reply("POST /auth/sign-in/email-otp", async () => {
        await verifying.opened;
        return { status: 200, body: { token: session.session.token, user: { id: "u1", email: "a@b.c" } } };
      });
      bridge.on("save_user_identity_command", (args) => {
        fire(event);
        storedToken = (args.request as { token: string }).token;
        return null;
      });

      const requests: Promise<unknown>[] = [];
      const send = client.request.bind(client);
      vi.spyOn(client, "request").mockImplementation(((...args: Parameters<typeof send>) => {
        const answer = send(...args);
        requests.push(answer);
        return answer;
      }) as typeof client.request);

      const user = userEvent.setup();
      renderWithTheme(
        <SignInScreen networkStatus={null} updateReady={false} installAndRelaunch={() => {}} client={client} />,
      );
      await user.type(screen.getByPlaceholderText("Purchase email"), "a@b.c{Enter}");
      await screen.findByRole("button", { name: "Submit" });
      await user.keyboard("123456");
      await user.click(screen.getByRole("button", { name: "Submit" }));
      await waitFor(() => expect(server.seen.at(-1)?.path).toBe("/auth/sign-in/email-otp"));
      await act(async () => fire(event));
      verifying.open();

      await waitFor(() => expect(client.getState()).toEqual(session));
      // Every request the client started by then has had its answer, so the server has seen them all.
      await Promise.allSettled(requests);
      expect(sessionReads().map((s) => s.headers.authorization ?? null)).toEqual(["Bearer t-new"]);
      expect(client.getState()).toEqual(session);
    },
  );

  it("drops the answer of a read that was under way when the sign-in began", async () => {
    const late = gate();
    server.reply("GET /auth/get-session", async (s) => {
      if (s.headers.authorization === undefined) await late.opened;
      return answerByToken(s);
    });
    server.reply("POST /auth/sign-in/email-otp", {
      status: 200,
      body: { token: session.session.token, user: { id: "u1", email: "a@b.c" } },
    });

    const stale = client.refresh("background");
    await waitFor(() => expect(sessionReads()).toHaveLength(1));
    await client.holdingReads(async () => {
      const answer = await client.signInEmailOtp("a@b.c", "123456");
      storedToken = answer.data!.token;
      await client.fetchSessionFresh();
    });
    expect(client.getState()).toEqual(session);
    late.open();
    await stale;
    expect(client.getState()).toEqual(session);
  });
});
