import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";

export interface Seen {
  method: string;
  path: string;
  headers: Record<string, string | string[] | undefined>;
  body: string;
}

type Fixed = { status: number; body?: unknown } | "hang-up";
/** A fixed reply, or one made per request (it may wait, to hold the answer back). */
export type Reply = Fixed | ((seen: Seen) => Fixed | Promise<Fixed>);

/** A local HTTP server standing in for the maker's API; replies are set per "METHOD /path". */
export class ApiServer {
  seen: Seen[] = [];
  replies = new Map<string, Reply>();
  private server: Server = createServer((req, res) => {
    let body = "";
    req.on("data", (c) => (body += c));
    req.on("end", async () => {
      const path = new URL(req.url ?? "/", "http://x").pathname;
      const seen = { method: req.method ?? "", path, headers: req.headers, body };
      this.seen.push(seen);
      const set = this.replies.get(`${req.method} ${path}`) ?? { status: 404, body: { code: "NOT_FOUND" } };
      const reply = typeof set === "function" ? await set(seen) : set;
      if (reply === "hang-up") {
        req.socket.destroy();
        return;
      }
      res.writeHead(reply.status, { "content-type": "application/json" });
      res.end(reply.body === undefined ? "" : JSON.stringify(reply.body));
    });
  });

  async start(): Promise<string> {
    await new Promise<void>((r) => this.server.listen(0, "127.0.0.1", r));
    return `http://127.0.0.1:${(this.server.address() as AddressInfo).port}`;
  }

  reply(key: string, reply: Reply): this {
    this.replies.set(key, reply);
    return this;
  }

  stop(): Promise<void> {
    return new Promise((r) => this.server.close(() => r()));
  }
}
