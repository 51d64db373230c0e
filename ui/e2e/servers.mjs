// Local stand-ins for the page's two peers: the static server that plays the app's own origin
// (with the real policy header) and the maker's API server, which the browser walk, the
// stand-in server for trying the app (standInServer.mjs) and its install test share.
import { createServer } from "node:http";
import { createHash } from "node:crypto";
import { readFile, readdir } from "node:fs/promises";
import { extname, join, normalize } from "node:path";

const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".css": "text/css",
  ".png": "image/png",
  ".woff": "font/woff",
  ".woff2": "font/woff2",
};

async function scriptHashes(dir) {
  const out = [];
  for (const name of (await readdir(join(dir, "assets"))).sort()) {
    if (!name.endsWith(".js")) continue;
    const digest = createHash("sha256").update(await readFile(join(dir, "assets", name))).digest("base64");
    out.push(`'sha256-${digest}'`);
  }
  return out;
}

export function policy(apiOrigin, hashes) {
  return [
    `default-src 'self'`,
    `script-src 'self'${hashes.length ? " " + hashes.join(" ") : ""}`,
    `style-src 'self' 'unsafe-inline'`,
    `img-src 'self' data: app: https:`,
    `font-src 'self' data:`,
    `connect-src 'self' ipc: http://localhost:3010 ${apiOrigin} ws://localhost:*`,
  ].join("; ");
}

function listen(server, port = 0) {
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", () => resolve(server.address().port));
  });
}

export async function startPageServer(dir, apiOrigin) {
  const csp = policy(apiOrigin, await scriptHashes(dir));
  const server = createServer(async (req, res) => {
    let path = decodeURIComponent(new URL(req.url, "http://x").pathname);
    if (path === "/") path = "/index.html";
    const file = normalize(join(dir, path));
    if (!file.startsWith(dir)) {
      res.writeHead(404).end();
      return;
    }
    try {
      const body = await readFile(file);
      const headers = { "content-type": types[extname(file)] ?? "application/octet-stream" };
      if (file.endsWith(".html")) headers["content-security-policy"] = csp;
      res.writeHead(200, headers).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  const port = await listen(server);
  return { server, origin: `http://127.0.0.1:${port}`, csp };
}

/**
 * The maker's server: the /auth session endpoints, the /api tool endpoints and the health probe.
 * `state.packageFor(prefix)`, when set, gives the installation file of a tool as
 * {fileName, bytes}.
 */
export async function startApiServer(state, port = 0) {
  const cors = {
    "access-control-allow-origin": "*",
    "access-control-allow-headers": "authorization, content-type, accept",
    "access-control-allow-methods": "GET, POST, OPTIONS",
  };
  const server = createServer((req, res) => {
    let raw = "";
    req.on("data", (c) => (raw += c));
    req.on("end", () => {
      const send = (status, body) => {
        res.writeHead(status, { ...cors, "content-type": "application/json", "set-cookie": "sid=e2e; Path=/" });
        res.end(body === undefined ? "" : JSON.stringify(body));
      };
      if (req.method === "OPTIONS") {
        res.writeHead(204, cors).end();
        return;
      }
      const url = new URL(req.url, "http://x");
      const auth = req.headers.authorization ?? null;
      state.requests?.push({ method: req.method, path: url.pathname, auth, body: raw, cookie: req.headers.cookie ?? null });
      let body = null;
      try {
        body = raw ? JSON.parse(raw) : null;
      } catch {
        return send(400, { code: "BAD_REQUEST", message: "The body is not JSON" });
      }
      const signedIn = auth === `Bearer ${state.token}`;
      switch (url.pathname) {
        case "/":
          return send(200, { ok: true });
        case "/auth/get-session":
          return send(200, signedIn ? { session: { token: state.token }, user: state.user } : null);
        case "/auth/email-otp/send-verification-otp":
          return send(200, { success: body?.email === state.user.email });
        case "/auth/sign-in/email-otp":
          if (body?.otp === state.lockingOtp) return send(429, { code: "TOO_MANY_ATTEMPTS" });
          if (body?.otp !== state.otp) return send(400, { code: "INVALID_OTP", message: "Invalid OTP" });
          return send(200, { token: state.token, user: { id: state.user.id, email: state.user.email } });
        case "/auth/update-user":
          if (!signedIn) return send(401, { code: "UNAUTHORIZED" });
          state.user.customerName = body.customerName;
          return send(200, { status: true });
        case "/auth/sign-out":
          return send(200, { success: true });
        case "/api/v1/tools":
          if (!signedIn) return send(401, { data: null, error: "UNAUTHORIZED" });
          return send(200, { data: state.tools, error: null });
        case "/api/v1/tools/releases":
          if (!signedIn) return send(401, { data: null, error: "UNAUTHORIZED" });
          return send(200, { data: state.releases[url.searchParams.get("prefix")] ?? [], error: null });
        case "/api/v1/tools/installation-file": {
          const file = signedIn ? state.packageFor?.(url.searchParams.get("prefix")) : null;
          if (!file) return send(signedIn ? 404 : 401, { error: signedIn ? "NOT_FOUND" : "UNAUTHORIZED" });
          res.writeHead(200, {
            "content-type": "application/octet-stream",
            "content-disposition": `attachment; filename="${file.fileName}"`,
          });
          res.end(file.bytes);
          return;
        }
        case "/api/v1/loyalty":
          return send(200, { data: null, error: body?.orderNumber === "1001" ? null : "NOT_FOUND" });
        default:
          return send(404, { error: "NOT_FOUND" });
      }
    });
  });
  const bound = await listen(server, port);
  return { server, origin: `http://127.0.0.1:${bound}` };
}
