import { afterEach, describe, expect, it } from "vitest";
import { invoke, listen, setTransport } from "./index";

const posted: { id: number; cmd: string; args: unknown }[] = [];
afterEach(() => {
  setTransport(null);
  posted.length = 0;
});
const capture = () => setTransport({ post: (m) => posted.push(JSON.parse(m)) });

describe("page-side receiver", () => {
  it("posts one message per call and settles each call once", async () => {
    capture();
    const a = invoke("read_user_identity_command");
    const b = invoke("get_tools_command", { request: {} });
    expect(posted).toEqual([
      { id: posted[0].id, cmd: "read_user_identity_command", args: {} },
      { id: posted[0].id + 1, cmd: "get_tools_command", args: { request: {} } },
    ]);
    const ipc = window.__ostrel_ipc!;
    ipc.reject(posted[1].id, "UNAUTHORIZED");
    ipc.resolve(posted[0].id, { user_id: "u", email: "e", token: "t" });
    ipc.resolve(posted[0].id, "late second answer");
    ipc.resolve(9999, "unknown id");
    await expect(a).resolves.toEqual({ user_id: "u", email: "e", token: "t" });
    await expect(b).rejects.toBe("UNAUTHORIZED");
  });

  it("delivers events to each listener until it stops", () => {
    const seen: unknown[] = [];
    const stop = listen("check-for-updates", (p) => seen.push(p));
    listen("other", () => seen.push("wrong"));
    window.__ostrel_ipc!.emit("check-for-updates", null);
    stop();
    window.__ostrel_ipc!.emit("check-for-updates", 2);
    expect(seen).toEqual([null]);
  });

  it("rejects when no host channel exists", async () => {
    await expect(invoke("plugin:app|version")).rejects.toBe("No native bridge available");
  });
});
