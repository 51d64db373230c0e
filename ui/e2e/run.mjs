// End-to-end walk through the built page in headless Chromium, with a stand-in native side and a
// local API server. Screenshots go to <repo>/build/test-artifacts/ui/.
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, writeFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { startApiServer, startPageServer } from "./servers.mjs";
import { StandInNative } from "./standInNative.mjs";
import { freshState } from "./fixtures.mjs";

const uiDir = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const artifacts = resolve(process.env.OSTREL_TEST_ARTIFACTS ?? join(uiDir, "..", "build", "test-artifacts", "ui"));
mkdirSync(artifacts, { recursive: true });

let passed = 0;
let failed = 0;
function check(ok, what) {
  if (ok) passed++;
  else {
    failed++;
    console.error(`FAIL: ${what}`);
  }
}

async function expectText(page, text, what, timeout = 20000) {
  try {
    await page.getByText(text, { exact: false }).first().waitFor({ state: "visible", timeout });
    check(true, what);
  } catch {
    check(false, `${what}: "${text}" not shown`);
  }
}

const state = freshState();
const api = await startApiServer(state);

// Build the page with the API origin pointed at the local stand-in server.
const work = mkdtempSync(join(tmpdir(), "ostrel-ui-e2e-"));
const settingsFile = join(work, "build_settings.json");
writeFileSync(settingsFile, JSON.stringify({ api_origin: api.origin, website_origin: "https://maker.test" }));
const dist = join(work, "dist");
execFileSync("npx", ["vite", "build", "--logLevel", "error"], {
  cwd: uiDir,
  stdio: "inherit",
  env: { ...process.env, OSTREL_BUILD_SETTINGS: settingsFile, OSTREL_UI_OUT_DIR: dist },
});
const site = await startPageServer(dist, api.origin);

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM_PATH ?? "/usr/bin/chromium",
  headless: true,
  args: [
    "--no-sandbox",
    "--disable-gpu",
    "--disable-quic",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--no-first-run",
  ],
});

async function walk(scheme) {
  Object.assign(state, freshState());
  state.requests.length = 0;
  const context = await browser.newContext({ viewport: { width: 640, height: 430 }, colorScheme: scheme });
  const page = await context.newPage();
  const native = new StandInNative(api.origin, state);
  native.installed = { tsl: "1.0.0" };
  native.failInstall.add("brk");
  await native.attach(page);
  const shot = (name) => page.screenshot({ path: join(artifacts, `${scheme}-${name}.png`) });
  const tag = (what) => `[${scheme}] ${what}`;

  await page.goto(site.origin + "/");
  await expectText(page, "Welcome back", tag("sign-in screen shows"));
  check((await page.title()) === "Ostrel", tag("page title"));
  await shot("01-sign-in");

  // Wrong address: the server says no, the e-mail step stays.
  const emailField = page.getByPlaceholder("Purchase email");
  await emailField.fill("nobody@example.com");
  await page.getByRole("button", { name: "Send verification code" }).click();
  await page.waitForTimeout(300);
  check(await emailField.isVisible(), tag("failed send keeps the e-mail step"));

  await emailField.fill(state.user.email);
  await emailField.press("Enter");
  await expectText(page, "Resend in", tag("code step with countdown"));
  await shot("02-code");

  const boxes = page.locator(".mantine-PinInput-input");
  await boxes.first().click();
  await page.keyboard.type("000000");
  await page.getByRole("button", { name: "Submit" }).click();
  await expectText(page, "Invalid code.", tag("wrong code message"));
  await shot("03-invalid-code");

  check(
    state.requests.filter((r) => r.path.startsWith("/auth")).every((r) => r.auth === null && r.cookie === null),
    tag("no authorization header or cookie before sign-in"),
  );
  for (let i = 0; i < 6; i++) await boxes.nth(i).fill(state.otp[i]);
  await page.getByRole("button", { name: "Submit" }).click();
  await expectText(page, "Nimbus", tag("main layout after sign-in"));
  const sessionReads = state.requests.filter((r) => r.path === "/auth/get-session");
  check(sessionReads.at(-1)?.auth === `Bearer ${state.token}`, tag("session read carries the stored token"));
  await expectText(page, "v1.0.4", tag("footer shows the version"));
  await page.waitForTimeout(500);
  await shot("04-tools");

  // Install, uninstall, buy.
  const card = (name) => page.locator(`.tool-card[data-tool="${name}"]`).first();
  await card("Nimbus").getByRole("button", { name: "Install" }).click();
  await expectText(page, "Nimbus successfully installed.", tag("install toast"));
  await card("Nimbus").getByRole("button", { name: "Uninstall" }).waitFor({ timeout: 3000 }).then(
    () => check(true, tag("install turns the button to Uninstall")),
    () => check(false, tag("install turns the button to Uninstall")),
  );
  await shot("05-installed-toast");
  await card("Nimbus").getByRole("button", { name: "Uninstall" }).click();
  await expectText(page, "Nimbus successfully uninstalled.", tag("uninstall toast"));
  await card("Nimbus").getByRole("button", { name: "Install" }).waitFor({ timeout: 3000 }).then(
    () => check(true, tag("uninstall turns the button to Install")),
    () => check(false, tag("uninstall turns the button to Install")),
  );
  await card("Gleam").getByRole("button", { name: "Buy $29" }).click();
  await page.waitForTimeout(200);
  check(native.opened === "https://maker.test/tools/gleam", tag("buy opens the store page"));

  const before = native.calls.length;
  await card("Breaker").getByRole("button", { name: "Install" }).click();
  await expectText(page, "Failed to install Breaker", tag("install failure toast"));
  await page.waitForTimeout(300);
  const after = native.calls.slice(before).filter((c) => c !== "check_server_health_command");
  check(
    JSON.stringify(after) ===
      JSON.stringify(["install_from_server_command", "check_tool_installed_command", "uninstall_tool_command"]),
    tag(`failed install cleans up in order (${after.join(",")})`),
  );
  await shot("06-install-failed");

  // Updates tab with its timeline.
  check(await page.getByTestId("updates-dot").isVisible(), tag("updates tab carries the dot"));
  await page.getByRole("tab", { name: "Updates" }).click();
  await expectText(page, "Update available", tag("update available status"));
  await page.locator('.tool-card[data-tool="Tessellate"]').getByRole("button", { name: "Changelog" }).click();
  await expectText(page, "1.0.0 [installed]", tag("timeline marks the installed release"));
  await expectText(page, "1.2.0 [latest]", tag("timeline marks the latest release"));
  await page.waitForTimeout(400);
  await shot("07-updates-timeline");
  await page.getByRole("button", { name: "Update to 1.2.0" }).click();
  await expectText(page, "Tessellate updated to v1.2.0.", tag("update toast"));
  await expectText(page, "Up to date", tag("status turns to up to date"));
  await shot("08-updated");

  // Loyalty form.
  await page.getByRole("tab", { name: "Loyalty" }).click();
  const submit = page.getByRole("button", { name: "Prove my loyalty" });
  check(await submit.isDisabled(), tag("loyalty submit disabled while empty"));
  await page.getByLabel("Order number").fill("1002");
  await page.getByLabel("Order name").fill("Ada Lovelace");
  await page.getByLabel("Email").fill("ada@example.com");
  await page.getByLabel("I have permission to use these details").check();
  check(await submit.isEnabled(), tag("loyalty submit enabled when filled"));
  await submit.click();
  await expectText(page, "No matching order found.", tag("loyalty not-found message"));
  await shot("09-loyalty-message");
  await page.getByLabel("Order number").fill("1001");
  await submit.click();
  await expectText(page, "Loyalty confirmed!", tag("loyalty success toast"));
  await page.waitForTimeout(200);
  check(await submit.isDisabled(), tag("loyalty form emptied after success"));
  await page.getByRole("tab", { name: "Tools" }).click();

  // A self-update found through the tray's "Check for Updates…".
  native.update = { rid: 7, version: "1.1.0", currentVersion: "1.0.4", date: null, body: "Fixes" };
  await native.emit(page, "check-for-updates");
  await expectText(page, "A new version is available", tag("update notice in the footer"));
  await shot("10-update-notice");
  await page.getByText("restart", { exact: true }).click();
  await page.waitForTimeout(300);
  check(native.installedUpdate === 1 && native.relaunched === 1, tag("restart installs and relaunches"));

  // Offline screen while an identity is stored.
  await context.setOffline(true);
  await expectText(page, "Whoops! You are offline.", tag("offline screen"), 25000);
  await shot("11-offline");
  await context.setOffline(false);
  await expectText(page, "Nimbus", tag("back online shows the main layout"), 25000);

  // Profile editor and log-out.
  await page.getByTestId("avatar").click();
  await page.getByRole("textbox", { name: "Name", exact: true }).fill("Ada 42 Lovelace!");
  check((await page.getByRole("textbox", { name: "Name", exact: true }).inputValue()) === "Ada  Lovelace", tag("name field sanitises"));
  await page.mouse.move(0, 0);
  await shot("12-profile-editor");
  await page.getByRole("textbox", { name: "Name", exact: true }).press("Enter");
  await expectText(page, "Name successfully updated.", tag("name update toast"));
  check(state.user.customerName === "Ada  Lovelace", tag("server received the trimmed name"));
  await page.getByTestId("avatar").click();
  await page.getByRole("button", { name: "Log out" }).click();
  await expectText(page, "Welcome back", tag("log-out returns to sign-in"));
  check(native.identity === null, tag("log-out deletes the identity"));
  await shot("13-signed-out");

  check(state.requests.every((r) => r.cookie === null), tag("no request ever carried a cookie"));

  // The policy lets the page run without a single violation, and still blocks inline scripts.
  const violations = await page.evaluate(() => window.__violations);
  check(violations.length === 0, tag(`no policy violations (${violations.join("; ")})`));
  await page.evaluate(() => {
    const s = document.createElement("script");
    s.textContent = "window.__inlineRan = true";
    document.body.appendChild(s);
  });
  check((await page.evaluate(() => window.__inlineRan)) !== true, tag("inline script is refused"));
  await context.close();
}

try {
  for (const scheme of ["light", "dark"]) await walk(scheme);
} catch (e) {
  failed++;
  console.error("FAIL: walk aborted:", e);
} finally {
  await browser.close();
  site.server.close();
  api.server.close();
  rmSync(work, { recursive: true, force: true });
}
console.log(`screenshots in ${artifacts}`);
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
