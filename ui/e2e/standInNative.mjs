// The native side as the page sees it: answers each posted command by resolving or rejecting
// through window.__ostrel_ipc, and talks to the local API server for the server-backed commands.
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export class StandInNative {
  constructor(apiOrigin, state) {
    this.apiOrigin = apiOrigin;
    this.state = state;
    this.identity = null;
    this.installed = {};
    this.failInstall = new Set();
    this.calls = [];
    this.update = null;
    this.relaunched = 0;
    this.installedUpdate = 0;
    this.openFails = false;
    this.downloads = {};
    // Commands held until released (see hold), and those whose next answer someone awaits.
    this.gates = new Map();
    this.awaited = [];
  }

  /** Holds every `cmd` from now until the returned function is called: its work stays in progress. */
  hold(cmd) {
    let release;
    this.gates.set(cmd, new Promise((r) => (release = r)));
    return () => {
      this.gates.delete(cmd);
      release();
    };
  }

  /** Resolves once the page has been given the answer to the next `cmd`. */
  answered(cmd) {
    return new Promise((resolve) => this.awaited.push({ cmd, resolve }));
  }

  /**
   * Waits until every command the page posted before now has reached this side: a round trip
   * through the same channel, which keeps its order.
   */
  async flush(page) {
    await page.evaluate(() => new Promise((done) => setTimeout(() => requestAnimationFrame(() => done()))));
    await page.evaluate(() => window.__standInPost(JSON.stringify({ id: -1, cmd: "flush" })));
  }

  /** Waits until `holds()` is true; false if it is not within `timeout` ms. */
  async until(holds, timeout = 20000) {
    const end = Date.now() + timeout;
    while (!holds()) {
      if (Date.now() > end) return false;
      await sleep(20);
    }
    return true;
  }

  async api(path, init = {}) {
    const headers = { "content-type": "application/json" };
    if (this.identity?.token) headers.authorization = `Bearer ${this.identity.token}`;
    const res = await fetch(this.apiOrigin + path, { ...init, headers });
    if (res.status === 401) throw "UNAUTHORIZED";
    return res.json();
  }

  async handle(cmd, args) {
    this.calls.push(cmd);
    await this.gates.get(cmd);
    const prefix = args?.request?.prefix;
    const tool = this.state.tools.find((t) => t.prefix === prefix);
    switch (cmd) {
      case "read_user_identity_command":
        if (!this.identity) throw "The system cannot find the file specified. (os error 2)";
        return this.identity;
      case "save_user_identity_command": {
        const r = args.request;
        this.identity = { user_id: r.userId, email: r.email, token: r.token };
        return null;
      }
      case "delete_user_identity_command":
        this.identity = null;
        return null;
      case "check_server_health_command":
        return { serverUp: true, error: null };
      case "get_tools_command":
        return (await this.api("/api/v1/tools")).data;
      case "get_releases_command":
        return this.api(`/api/v1/tools/releases?prefix=${encodeURIComponent(prefix)}`);
      case "check_tool_installed_command":
        return this.installed[prefix] ?? null;
      case "install_from_server_command": {
        if (this.failInstall.has(prefix)) {
          this.installed[prefix] = "0.0.1";
          throw "Unknown extension prefix: brk. If this keeps happening, please contact support.";
        }
        // As the stand-in server does: a first download may bring an older release.
        const first = (this.downloads[prefix] = (this.downloads[prefix] ?? 0) + 1) === 1;
        const older = first ? this.state.firstDownload?.[prefix] : undefined;
        this.installed[prefix] = older ?? this.state.releases[prefix]?.find((r) => r.latest)?.version ?? tool.version;
        return null;
      }
      case "uninstall_tool_command":
        delete this.installed[prefix];
        return null;
      case "submit_loyalty_command": {
        const answer = await this.api("/api/v1/loyalty", { method: "POST", body: JSON.stringify(args.request) });
        return { data: answer.data, error: answer.error };
      }
      case "plugin:app|version":
        return "1.0.4";
      case "plugin:opener|open_url":
        this.opened = args.url;
        if (this.openFails) throw "Operation not supported";
        return null;
      case "plugin:updater|check":
        return this.update;
      case "plugin:updater|download":
        return null;
      case "plugin:updater|install":
        this.installedUpdate++;
        return null;
      case "plugin:process|restart":
        this.relaunched++;
        return null;
      default:
        throw `Command ${cmd} not found`;
    }
  }

  async attach(page) {
    await page.exposeBinding("__standInPost", async (_source, text) => {
      const { id, cmd, args } = JSON.parse(text);
      if (cmd === "flush") return;
      let script;
      try {
        const value = await this.handle(cmd, args);
        script = `window.__ostrel_ipc.resolve(${id}, ${JSON.stringify(value ?? null)})`;
      } catch (e) {
        script = `window.__ostrel_ipc.reject(${id}, ${JSON.stringify(String(e))})`;
      }
      await page.evaluate(script).catch(() => {});
      const waiting = this.awaited.filter((w) => w.cmd === cmd);
      this.awaited = this.awaited.filter((w) => w.cmd !== cmd);
      for (const w of waiting) w.resolve();
    });
    await page.addInitScript(() => {
      window.webkit = { messageHandlers: { ostrel: { postMessage: (m) => window.__standInPost(m) } } };
      window.__violations = [];
      document.addEventListener("securitypolicyviolation", (e) =>
        window.__violations.push(`${e.violatedDirective} ${e.blockedURI}`),
      );
    });
  }

  emit(page, name, payload = null) {
    return page.evaluate(`window.__ostrel_ipc.emit(${JSON.stringify(name)}, ${JSON.stringify(payload)})`);
  }
}
