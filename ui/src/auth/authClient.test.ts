import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiServer } from "../test/apiServer";
import { StandInBridge } from "../test/standInBridge";
import { AuthClient, type SessionData } from "./authClient";

const server = new ApiServer();
let origin: string;
let bridge: StandInBridge;
const session: SessionData = { session: { token: "t1" }, user: { id: "u1", email: "a@b.c" } };

beforeAll(async () => {
  origin = await server.start();
});
afterAll(() => server.stop());
beforeEach(() => {
  server.seen = [];
  server.replies.clear();
  bridge = new StandInBridge().on("read_user_identity_command", () => ({ user_id: "u1", email: "a@b.c", token: "t1" }));
});
afterEach(() => {
  bridge.detach();
  vi.restoreAllMocks();
});

const client = () => new AuthClient(`${origin}/auth`);

describe("bearer token", () => {
  it.each<[string, () => unknown, string | undefined]>([
    ["stored token", () => ({ user_id: "u", email: "e", token: "abc" }), "Bearer abc"],
    ["empty token", () => ({ user_id: "u", email: "e", token: "" }), undefined],
    [
      "no identity",
      () => {
        throw "The system cannot find the file specified. (os error 2)";
      },
      undefined,
    ],
  ])("%s", async (_, identity, header) => {
    bridge.on("read_user_identity_command", identity);
    server.reply("GET /auth/get-session", { status: 200, body: null });
    await client().request("GET", "/get-session");
    expect(server.seen[0].headers.authorization).toBe(header);
    expect("authorization" in server.seen[0].headers).toBe(header !== undefined);
  });

  it("is read anew for every request", async () => {
    let token = "first";
    bridge.on("read_user_identity_command", () => ({ user_id: "u", email: "e", token }));
    server.reply("GET /auth/get-session", { status: 200, body: null });
    const c = client();
    await c.request("GET", "/get-session");
    token = "second";
    await c.request("GET", "/get-session");
    expect(server.seen.map((s) => s.headers.authorization)).toEqual(["Bearer first", "Bearer second"]);
  });
});

describe("endpoints", () => {
  it.each<[string, (c: AuthClient) => Promise<unknown>, string, string]>([
    ["send code", (c) => c.sendVerificationOtp(" a@b.c"), "/auth/email-otp/send-verification-otp", '{"email":" a@b.c","type":"sign-in"}'],
    ["verify", (c) => c.signInEmailOtp("a@b.c", "0123"), "/auth/sign-in/email-otp", '{"email":"a@b.c","otp":"0123"}'],
    ["update user", (c) => c.updateUser({ customerName: "Ada" }), "/auth/update-user", '{"customerName":"Ada"}'],
    ["sign out", (c) => c.signOut(), "/auth/sign-out", "{}"],
  ])("%s posts its JSON body", async (_, call, path, body) => {
    server.reply(`POST ${path}`, { status: 200, body: { success: true } });
    server.reply("GET /auth/get-session", { status: 200, body: session });
    await call(client());
    const post = server.seen.find((s) => s.method === "POST")!;
    expect([post.path, post.body, post.headers["content-type"]]).toEqual([path, body, "application/json"]);
  });

  it("turns an error status into an error object with the server's code", async () => {
    server.reply("POST /auth/sign-in/email-otp", { status: 400, body: { code: "OTP_EXPIRED", message: "expired" } });
    expect(await client().signInEmailOtp("a@b.c", "1")).toEqual({
      data: null,
      error: { code: "OTP_EXPIRED", message: "expired", status: 400 },
    });
  });

  it("throws when the request cannot be sent", async () => {
    server.reply("POST /auth/sign-in/email-otp", "hang-up");
    await expect(client().signInEmailOtp("a@b.c", "1")).rejects.toBeDefined();
  });
});

describe("session reads", () => {
  const other: SessionData = { session: { token: "t2" }, user: { id: "u2", email: "x@y.z" } };
  it.each<[string, "initial" | "background", Parameters<ApiServer["reply"]>[1], SessionData | null]>([
    ["initial 401 ends the session", "initial", { status: 401, body: { code: "UNAUTHORIZED" } }, null],
    ["initial 500 keeps it", "initial", { status: 500, body: {} }, session],
    ["initial unreachable keeps it", "initial", "hang-up", session],
    ["initial answer replaces it", "initial", { status: 200, body: other }, other],
    ["background 500 ends it", "background", { status: 500, body: {} }, null],
    ["background answer without user ends it", "background", { status: 200, body: { session: { token: "t" } } }, null],
    ["background unreachable keeps it", "background", "hang-up", session],
    ["background answer replaces it", "background", { status: 200, body: other }, other],
  ])("%s", async (_, kind, reply, expected) => {
    server.reply("GET /auth/get-session", reply);
    const c = client();
    c.setState(session);
    await c.refresh(kind);
    expect(c.getState()).toEqual(expected);
  });

  it("asks again with POST when a background read says needsRefresh", async () => {
    server.reply("GET /auth/get-session", { status: 200, body: { ...session, needsRefresh: true } });
    server.reply("POST /auth/get-session", { status: 200, body: other });
    const c = client();
    await c.refresh("background");
    expect(server.seen.map((s) => s.method)).toEqual(["GET", "POST"]);
    expect(c.getState()).toEqual(other);
  });

  it("skips background reads while offline", async () => {
    vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
    const c = client();
    c.setState(session);
    await c.refresh("background");
    expect(server.seen).toEqual([]);
    expect(c.getState()).toBe(session);
  });

  it("sign-out reads the session again and follows its answer", async () => {
    server.reply("POST /auth/sign-out", { status: 200, body: { success: true } });
    server.reply("GET /auth/get-session", { status: 200, body: null });
    const c = client();
    c.setState(session);
    await c.signOut();
    expect(c.getState()).toBeNull();
  });
});
