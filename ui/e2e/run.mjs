// End-to-end walk through the built page in headless Chromium, with a stand-in native side and a
// local API server. Every screen is checked for layout faults and photographed in both schemes;
// screenshots go to <repo>/build/test-artifacts/ui/.
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, writeFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { startApiServer, startPageServer } from "./servers.mjs";
import { StandInNative } from "./standInNative.mjs";
import { freshState } from "./fixtures.mjs";
import { boxOf, layoutFaults } from "./layout.mjs";
import { focusFaults } from "./focus.mjs";
import { pageIdle, toastClosed, toastMark, toastSaid, toastsBack, toastsSince, toastsSlidIn, toastsStill, watchToasts } from "./toasts.mjs";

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

// A toast is looked for in the log of those that appeared (see toasts.mjs), never on the screen,
// where its timer may have closed it by the time the check looks.
async function expectToast(page, text, what, since = 0) {
  check(await toastSaid(page, text, since), `${what}: no toast "${text}"`);
}

const near = (a, b, tolerance = 1) => Math.abs(a - b) <= tolerance;

// In the page: the control that holds the focus, by the name a user reads on it (a field's label
// without its required mark); "(nothing)" when none does.
function nameOfFocused() {
  const el = document.activeElement;
  if (!el || el === document.body || el === document.documentElement) return "(nothing)";
  const label = el.labels?.[0]?.textContent.replace(/\s*\*$/, "");
  return (el.getAttribute("aria-label") ?? label ?? el.getAttribute("placeholder") ?? el.textContent).trim();
}
const focusedName = (page) => page.evaluate(nameOfFocused);

/** Waits until the control named `name` holds the focus (a screen gives it once it has shown). */
async function expectFocus(page, name, what) {
  const holds = await page
    .waitForFunction(`(${nameOfFocused})() === ${JSON.stringify(name)}`, null, { timeout: 10000 })
    .then(() => true, () => false);
  check(holds, `${what}: the focus is on "${await focusedName(page)}", not "${name}"`);
}

// Shift+Tab as Chromium sends it, and as WebKitGTK does: there its key (ISO_Left_Tab) is named
// "Unidentified" and only the code says Tab; the web view then takes the focus out of the page.
const shiftTabs = [
  ["Shift+Tab", (page) => page.keyboard.press("Shift+Tab")],
  [
    "Shift+Tab as WebKitGTK names it",
    async (page, cdp) => {
      for (const type of ["rawKeyDown", "keyUp"]) {
        await cdp.send("Input.dispatchKeyEvent", { type, key: "Unidentified", code: "Tab", windowsVirtualKeyCode: 9, modifiers: 8 });
      }
    },
  ],
];

// The window gains the focus: this stand-in host only carries messages, so the page hears it from
// the window's own event.
const windowFocused = (page) => page.evaluate(() => window.dispatchEvent(new Event("focus")));

/** The window hidden and shown again: it comes back with no control focused, and gains the focus. */
async function showWindowAgain(page) {
  await page.evaluate(() => document.activeElement?.blur());
  await windowFocused(page);
}

/**
 * Clicks the button at `point` in the same moment a button among `buttons` holding `text` comes
 * (or, with `present` false, goes), as a click meant for what was there before would land.
 */
function clickWhenChanged(page, [x, y], { buttons, text, present }) {
  return page.evaluate(
    ([x, y, buttons, text, present]) =>
      new Promise((done) => {
        const observer = new MutationObserver(() => {
          if ([...document.querySelectorAll(buttons)].some((b) => b.textContent.includes(text)) !== present) return;
          observer.disconnect();
          document.elementFromPoint(x, y)?.closest("button")?.click();
          done();
        });
        observer.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
      }),
    [x, y, buttons, text, present],
  );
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

// The page shows what navigator.onLine says, and Chromium takes that from the machine: without a
// network interface (a bare network namespace) the page would be offline from the start. The
// walk sets the state itself; a throughput in the emulated conditions makes the override hold.
async function setNetwork(cdp, online) {
  await cdp.send("Network.emulateNetworkConditions", {
    offline: !online,
    latency: 0,
    downloadThroughput: 1e9,
    uploadThroughput: 1e9,
  });
}

async function walk(scheme) {
  Object.assign(state, freshState());
  state.requests.length = 0;
  const context = await browser.newContext({ viewport: { width: 640, height: 430 }, colorScheme: scheme });
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await setNetwork(cdp, true);
  const native = new StandInNative(api.origin, state);
  native.installed = { tsl: "1.0.0" };
  native.failInstall.add("brk");
  await native.attach(page);
  await watchToasts(page);
  const tag = (what) => `[${scheme}] ${what}`;
  const shot = async (name) => {
    const faults = await layoutFaults(page);
    check(faults.length === 0, tag(`${name}: layout faults: ${faults.join("; ")}`));
    await page.screenshot({ path: join(artifacts, `${scheme}-${name}.png`) });
  };

  await page.goto(site.origin + "/");
  if (!(await page.evaluate(() => navigator.onLine))) {
    throw new Error(
      "Chromium reports the page offline (navigator.onLine is false) although the walk set the " +
        "network state to online; the e-mail field stays disabled and no screen can be reached",
    );
  }
  await expectText(page, "Welcome back", tag("sign-in screen shows"));
  check((await page.title()) === "Ostrel", tag("page title"));
  const emailField = page.getByPlaceholder("Purchase email");
  try {
    await emailField.and(page.locator(":enabled")).waitFor({ timeout: 10000 });
  } catch {
    throw new Error(`the e-mail field stayed disabled (navigator.onLine: ${await page.evaluate(() => navigator.onLine)})`);
  }
  // The mail icon sits level with the text of its field.
  const field = await boxOf(page, ".mantine-TextInput-input");
  const icon = await boxOf(page, ".mantine-Input-section svg");
  check(near(field.y + field.height / 2, icon.y + icon.height / 2), tag(`mail icon level with the field (${field.y + field.height / 2} / ${icon.y + icon.height / 2})`));
  // A first start leaves the focus in the e-mail field: what the user types lands there.
  await expectFocus(page, "Purchase email", tag("a first start focuses the e-mail field"));
  await page.keyboard.type("ada");
  check((await emailField.inputValue()) === "ada", tag("typed at once, the address lands in its field"));
  await emailField.fill("");
  // Shift+Tab from the first control reaches the last at once.
  for (const [keys, press] of shiftTabs) {
    await emailField.focus();
    await press(page, cdp);
    check((await focusedName(page)) === "Get your loyalty discount", tag(`${keys} from the e-mail field reaches the last link (${await focusedName(page)})`));
  }
  await showWindowAgain(page);
  await expectFocus(page, "Purchase email", tag("the window shown again focuses the e-mail field"));
  await shot("01-sign-in");
  const signInFocus = await focusFaults(page);
  check(signInFocus.length === 0, tag(`every Tab stop on the sign-in screen shows the focus: ${signInFocus.join("; ")}`));
  const signInBlock = { logo: await boxOf(page, ".sign-in-screen .logo"), button: await boxOf(page, ".sign-in-screen button") };

  // The loyalty form in place of the sign-in form, and back.
  await page.getByText("Get your loyalty discount").click();
  await expectText(page, "Prove my loyalty", tag("loyalty form on the sign-in screen"));
  await expectFocus(page, "Order number", tag("the loyalty form opens in its first field"));
  await shot("02-sign-in-loyalty");
  await page.getByRole("button", { name: "Cancel" }).click();
  await expectFocus(page, "Purchase email", tag("Cancel on the loyalty form focuses the e-mail field"));

  // Offline before sign-in: the form stays, disabled, with the network line.
  await setNetwork(cdp, false);
  await expectText(page, "A network connection is required.", tag("sign-in form offline"), 15000);
  await shot("03-sign-in-offline");
  await setNetwork(cdp, true);
  await expectText(page, "We got you", tag("sign-in form back online"), 15000);

  // A link that no browser opens says so, in a toast that covers no control.
  native.openFails = true;
  await page.getByRole("link", { name: "We got you" }).click();
  await expectToast(page, "open the link.", tag("a link that does not open says so"));
  check(native.opened === "https://maker.test", tag(`"We got you" asks for the web site (${native.opened})`));
  native.openFails = false;
  await toastsStill(page);
  await shot("03a-link-not-opened");

  // Wrong address: the server says no, the e-mail step stays and says why.
  await emailField.fill("nobody@example.com");
  await page.getByRole("button", { name: "Send verification code" }).click();
  await expectText(page, "No purchase is linked to this email.", tag("unknown address said in words"));
  check(await emailField.isVisible(), tag("failed send keeps the e-mail step"));
  await shot("03b-unknown-address");

  await emailField.fill(state.user.email);
  await emailField.press("Enter");
  await expectText(page, "Resend in", tag("code step with countdown"));
  const codeBlock = { logo: await boxOf(page, ".sign-in-screen .logo"), button: await boxOf(page, ".sign-in-screen button") };
  check(
    near(codeBlock.logo.y, signInBlock.logo.y) && near(codeBlock.button.y, signInBlock.button.y),
    tag(`sign-in block stays in place at the code step (logo ${signInBlock.logo.y} -> ${codeBlock.logo.y})`),
  );
  await shot("04-code");

  // The first box has the focus: a code typed at once lands whole.
  const boxes = page.locator(".mantine-PinInput-input");
  await page.keyboard.type("000000");
  await page.keyboard.press("Enter");
  await expectText(page, "Invalid code.", tag("wrong code message"));
  check(state.requests.at(-1)?.body === JSON.stringify({ email: state.user.email, otp: "000000" }), tag("code typed at once is sent whole"));
  await shot("05-invalid-code");

  // One attempt too many locks the boxes; going back and sending again unlocks them.
  await boxes.first().click();
  await page.keyboard.type(state.lockingOtp);
  await page.getByRole("button", { name: "Submit" }).click();
  await expectText(page, "Sorry! Too many attempts.", tag("too many attempts message"));
  check(await boxes.first().isDisabled(), tag("too many attempts disables the boxes"));
  await shot("06-too-many-attempts");
  await page.getByText("Go back").click();
  await expectFocus(page, "Purchase email", tag("Go back focuses the e-mail field"));
  await page.keyboard.press("Tab");
  check((await focusedName(page)) === "Send verification code", tag(`after Go back, Tab goes on from the e-mail field (${await focusedName(page)})`));
  await emailField.fill(state.user.email);
  await emailField.press("Enter");
  await expectText(page, "Resend in", tag("code step again"));
  await page.keyboard.type("000000");
  await page.keyboard.press("Enter");
  await expectText(page, "Invalid code.", tag("wrong code again"));

  check(
    state.requests.filter((r) => r.path.startsWith("/auth")).every((r) => r.auth === null && r.cookie === null),
    tag("no authorization header or cookie before sign-in"),
  );
  if (scheme === "light") {
    // After a wrong code, a click on the first box and the new code typed over the old digits.
    await boxes.first().click();
    await page.keyboard.type(state.otp);
  } else {
    // A whole code pasted into any box fills them all.
    await boxes.nth(3).click();
    await boxes.nth(3).evaluate((box, code) => {
      const data = new DataTransfer();
      data.setData("text/plain", code);
      box.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
    }, state.otp);
  }
  check((await boxes.evaluateAll((b) => b.map((x) => x.value).join(""))) === state.otp, tag("the boxes hold the new code"));
  await page.getByRole("button", { name: "Submit" }).click();
  await expectText(page, "Nimbus", tag("main layout after sign-in"));
  await expectFocus(page, "Tools", tag("the main layout opens with the focus on its first tab"));
  const sessionReads = state.requests.filter((r) => r.path === "/auth/get-session");
  check(sessionReads.at(-1)?.auth === `Bearer ${state.token}`, tag("session read carries the stored token"));
  await expectText(page, "v1.0.4", tag("footer shows the version"));
  await page.evaluate(() => document.fonts.ready);
  await pageIdle(page);
  const scheme_ = page.getByRole("switch", { name: "Dark scheme" });
  check((await scheme_.count()) === 1 && (await page.locator(".scheme-switch").getAttribute("title")) === "Dark scheme", tag("scheme switch has a name and a title"));
  // A long description stays on one line, cut with an ellipsis, whole in its title.
  const card = (name) => page.locator(`.tool-card[data-tool="${name}"]`).first();
  const long = card("Breaker").locator(".mantine-Text-root").nth(1);
  const breaker = state.tools.find((t) => t.name === "Breaker");
  check(
    (await long.getAttribute("title")) === breaker.description && (await card("Breaker").boundingBox()).height <= 67,
    tag("long description keeps the card's height and its text in the title"),
  );
  await shot("07-tools");

  // Keyboard focus shows a ring; a click shows none. (A toast would be the first Tab stop.)
  check(await toastClosed(page), tag("the sign-in screen's toast closes on its own"));
  // Shift+Tab from the first tab goes round to the scheme switch, and Tab back to the tab strip.
  // The toast gone, not only faded: it would be a Tab stop before the tabs.
  await page.waitForFunction(() => document.querySelector("[data-sonner-toast]") === null);
  for (const [keys, press] of shiftTabs) {
    await page.getByRole("tab", { name: "Tools" }).focus();
    await press(page, cdp);
    check((await focusedName(page)) === "Dark scheme", tag(`${keys} from the first tab reaches the scheme switch (${await focusedName(page)})`));
  }
  await page.keyboard.press("Tab");
  const ring = () => page.evaluate(() => {
    const el = document.activeElement;
    const s = getComputedStyle(el);
    return { name: el.textContent.trim(), ring: s.outlineStyle !== "none" && parseFloat(s.outlineWidth) >= 1 };
  });
  const tabbed = await ring();
  check(tabbed.name === "Tools" && tabbed.ring, tag(`Tab reaches the tab strip first, with a ring (${JSON.stringify(tabbed)})`));
  await shot("07a-keyboard-focus");
  await page.getByRole("tab", { name: "Updates" }).click();
  const clicked = await ring();
  check(clicked.name === "Updates" && !clicked.ring, tag(`a clicked tab shows no ring (${JSON.stringify(clicked)})`));
  await page.getByRole("tab", { name: "Tools" }).click();

  // Install: busy while it runs (held until the walk lets it end), and neither a double click nor
  // a click on the changed button starts anything more.
  const installing = native.hold("install_from_server_command");
  const count = (cmd) => native.calls.filter((c) => c === cmd).length;
  const installsBefore = count("install_from_server_command");
  const installToasts = await toastMark(page);
  const nimbusBox = await card("Nimbus").getByRole("button", { name: "Install" }).boundingBox();
  const nimbusAt = [nimbusBox.x + nimbusBox.width / 2, nimbusBox.y + nimbusBox.height / 2];
  await page.mouse.dblclick(...nimbusAt);
  await card("Nimbus").locator('button[aria-busy="true"]').getByText("Install").waitFor({ timeout: 10000 }).then(
    () => check(true, tag("the running install shows busy")),
    () => check(false, tag("the running install shows busy")),
  );
  await shot("08a-installing");
  await page.mouse.click(...nimbusAt);
  await native.flush(page);
  // A click meant for the old button lands on the new one as it appears (the moment the button
  // ignores clicks for is a time, so the click comes with the change, not after a wait).
  const clickedOnChange = clickWhenChanged(page, nimbusAt, {
    buttons: '.tool-card[data-tool="Nimbus"] button',
    text: "Uninstall",
    present: true,
  });
  installing();
  await clickedOnChange;
  await card("Nimbus").getByRole("button", { name: "Uninstall" }).waitFor({ timeout: 10000 }).then(
    () => check(true, tag("install turns the button to Uninstall")),
    () => check(false, tag("install turns the button to Uninstall")),
  );
  await native.flush(page);
  check(
    count("install_from_server_command") - installsBefore === 1 && count("uninstall_tool_command") === 0,
    tag(`one install from a double click, a click during it and one on the new button (${native.calls.filter((c) => c.includes("install")).join(",")})`),
  );
  check(await card("Nimbus").getByRole("button", { name: "Uninstall" }).isVisible(), tag("the tool stays installed"));
  await expectToast(page, "Nimbus successfully installed.", tag("install toast"), installToasts);
  // Measured as it finished sliding in, whether or not it is still there now.
  await toastsSlidIn(page, installToasts);
  const installToast = (await toastsSince(page, installToasts)).find((t) => t.text.includes("Nimbus successfully installed."));
  check(installToast?.height < 45, tag(`a one-line toast stays one line high (${installToast?.height})`));
  await toastsStill(page);
  await shot("08-installed-toast");
  // The package brought the previous release: the Updates tab says so at once.
  await page.getByRole("tab", { name: "Updates" }).click();
  const nimbusUpdate = page.locator('.tool-card[data-tool="Nimbus"]').filter({ hasText: "Update available" });
  await nimbusUpdate.getByRole("button", { name: "Update to 2.1.0" }).waitFor({ timeout: 3000 }).then(
    () => check(true, tag("the Updates tab shows the version that landed, at once")),
    () => check(false, tag("the Updates tab shows the version that landed, at once")),
  );
  await shot("08b-updates-after-install");
  await page.getByRole("tab", { name: "Tools" }).click();
  // A failure, then a success on top of it: once the success has gone, the failure, closed by
  // the newer toast, does not show again.
  native.openFails = true;
  const uninstallToasts = await toastMark(page);
  await card("Nimbus").getByRole("button", { name: "Nimbus documentation" }).click();
  await expectToast(page, "open the link.", tag("a failure before the uninstall"), uninstallToasts);
  native.openFails = false;
  await card("Nimbus").getByRole("button", { name: "Uninstall" }).click();
  await expectToast(page, "Nimbus successfully uninstalled.", tag("uninstall toast"), uninstallToasts);
  await card("Nimbus").getByRole("button", { name: "Install" }).waitFor({ timeout: 10000 }).then(
    () => check(true, tag("uninstall turns the button to Install")),
    () => check(false, tag("uninstall turns the button to Install")),
  );
  check(await toastClosed(page), tag("the success toast closes on its own"));
  check((await toastsBack(page)).length === 0, tag(`an older toast does not show again once a newer one has gone (${await toastsBack(page)})`));

  // A link that opens says nothing: no toast appears once the page has its answer.
  const opening = native.answered("plugin:opener|open_url");
  const buyToasts = await toastMark(page);
  await card("Gleam").getByRole("button", { name: "Buy $29" }).click();
  await opening;
  await pageIdle(page);
  check(native.opened === "https://maker.test/tools/gleam", tag("buy opens the store page"));
  const saidOnBuy = await toastsSince(page, buyToasts);
  check(saidOnBuy.length === 0, tag(`a link that opens says nothing (${saidOnBuy.map((t) => t.text).join("; ")})`));

  const before = native.calls.length;
  const failureToasts = await toastMark(page);
  await card("Breaker").getByRole("button", { name: "Install" }).click();
  await expectToast(page, "Failed to install Breaker", tag("install failure toast"), failureToasts);
  // Pointed at, the failure waits while the walk looks at it.
  await page.locator("[data-sonner-toast]").first().hover();
  const cleanup = () => native.calls.slice(before).filter((c) => c !== "check_server_health_command");
  await native.until(() => cleanup().length >= 4);
  const after = cleanup();
  check(
    JSON.stringify(after) ===
      JSON.stringify([
        "install_from_server_command",
        "check_tool_installed_command",
        "uninstall_tool_command",
        "check_tool_installed_command",
      ]),
    tag(`failed install cleans up in order (${after.join(",")})`),
  );
  await toastsStill(page);
  await shot("09-install-failed");
  // With a toast and its Details button among them, every Tab stop shows where the focus is.
  const mainFocus = await focusFaults(page);
  check(mainFocus.length === 0, tag(`every Tab stop of the main layout shows the focus: ${mainFocus.join("; ")}`));
  await showWindowAgain(page);
  await expectFocus(page, "Tools", tag("the window shown again focuses the first tab"));
  // A control that holds the focus keeps it when the window gains the focus.
  await page.getByRole("button", { name: "Refresh" }).focus();
  await windowFocused(page);
  check((await focusedName(page)) === "Refresh", tag(`the window's focus leaves a focused control be (${await focusedName(page)})`));
  await page.locator("[data-sonner-toast]").first().hover();
  // A short failure, its raw text on demand.
  check((await page.getByText("If this keeps happening").count()) === 0, tag("the failure toast is short"));
  await page.getByRole("button", { name: "Details" }).click();
  await expectText(page, "Unknown extension prefix: brk.", tag("the raw error on demand"));
  // Opened under the pointer, the toast holds it, and stays within the footer: on every tab it
  // covers no control (the layout check looks).
  await pageIdle(page);
  const detailBox = await boxOf(page, ".toast-detail");
  const detailToast = await boxOf(page, "[data-sonner-toast]");
  check(
    detailBox.y >= detailToast.y && detailBox.y + detailBox.height <= detailToast.y + detailToast.height,
    tag(`the toast holds its details (${detailBox.y}+${detailBox.height} in ${detailToast.y}+${detailToast.height})`),
  );
  await shot("09a-install-failed-details");
  for (const [name, screen] of [["Updates", "09b-details-over-updates"], ["Loyalty", "09c-details-over-loyalty"]]) {
    await page.getByRole("tab", { name }).click();
    await page.locator("[data-sonner-toast]").first().hover();
    await pageIdle(page);
    await shot(screen);
  }
  await page.getByRole("tab", { name: "Tools" }).click();
  // The pointer elsewhere, the opened failure closes on its own, and so do later toasts.
  await page.mouse.move(0, 0);
  check(await toastClosed(page, "Failed to install Breaker"), tag("the opened failure closes on its own once the pointer is elsewhere"));

  // Updates tab with its timeline.
  check(await page.getByTestId("updates-dot").isVisible(), tag("updates tab carries the dot"));
  await page.getByRole("tab", { name: "Updates" }).click();
  await expectText(page, "Update available", tag("update available status"));
  const tessellate = page.locator('.tool-card[data-tool="Tessellate"]');
  const changelog = tessellate.getByRole("button", { name: "Changelog" });
  await changelog.click();
  await expectText(page, "1.0.0 [installed]", tag("timeline marks the installed release"));
  await expectText(page, "1.2.0 [latest]", tag("timeline marks the latest release"));
  await page.getByText("1.2.0 [latest]").waitFor({ state: "visible" });
  await pageIdle(page);
  await shot("10-updates-timeline");
  const updating = native.hold("install_from_server_command");
  const updateButton = page.getByRole("button", { name: "Update to 1.2.0" });
  const updateBox = await updateButton.boundingBox();
  const updateToasts = await toastMark(page);
  await updateButton.click();
  await page.locator('button[aria-busy="true"]').getByText("Update to 1.2.0").waitFor({ timeout: 10000 }).then(
    () => check(true, tag("the running update shows busy")),
    () => check(false, tag("the running update shows busy")),
  );
  // A second click meant for the update button lands on "Changelog", which moved there as the
  // update ended: nothing.
  const clickedOnMove = clickWhenChanged(
    page,
    [updateBox.x + updateBox.width / 2, updateBox.y + updateBox.height / 2],
    { buttons: "button", text: "Update to 1.2.0", present: false },
  );
  updating();
  await clickedOnMove;
  await expectToast(page, "Tessellate updated to v1.2.0.", tag("update toast"), updateToasts);
  await expectText(page, "Up to date", tag("status turns to up to date"));
  await native.flush(page);
  check(await page.getByText("1.2.0 [latest] [installed]").isVisible(), tag("a click on the moved Changelog leaves it open"));
  const changelogAfter = await changelog.boundingBox();
  const row = await changelog.locator("xpath=../..").boundingBox();
  check(
    near(changelogAfter.x + changelogAfter.width, row.x + row.width - 15),
    tag(`"Changelog" at the row's right end with no update offered (${changelogAfter.x + changelogAfter.width} / ${row.x + row.width - 15})`),
  );
  check((await page.getByRole("button", { name: /^Update to/ }).count()) === 0, tag("the update button is gone"));
  await toastsStill(page);
  await shot("11-updated");
  check(await toastClosed(page, "Tessellate updated"), tag("a toast after an opened failure closes on its own"));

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
  await shot("12-loyalty-message");
  await page.getByLabel("Order number").fill("1001");
  const loyaltyToasts = await toastMark(page);
  await submit.click();
  await expectToast(page, "Loyalty confirmed!", tag("loyalty success toast"), loyaltyToasts);
  await toastsStill(page);
  check(await submit.isDisabled(), tag("loyalty form emptied after success"));
  await shot("13-loyalty-confirmed");
  await page.getByRole("tab", { name: "Tools" }).click();

  // A self-update found through the tray's "Check for Updates…".
  native.update = { rid: 7, version: "1.1.0", currentVersion: "1.0.4", date: null, body: "Fixes" };
  await native.emit(page, "check-for-updates");
  await expectText(page, "A new version is available", tag("update notice in the footer"));
  check(await toastClosed(page), tag("the loyalty toast closes on its own"));
  await shot("14-update-notice");
  // A toast beside the notice leaves its link free (the layout check looks).
  native.openFails = true;
  const docsToasts = await toastMark(page);
  await card("Nimbus").getByRole("button", { name: "Nimbus documentation" }).click();
  await expectToast(page, "open the link.", tag("docs link that does not open says so"), docsToasts);
  native.openFails = false;
  await page.locator("[data-sonner-toast]").first().hover();
  await toastsStill(page);
  const restartLink = await boxOf(page, ".update-notice button");
  const linkToast = await boxOf(page, "[data-sonner-toast]");
  check(linkToast.x > restartLink.x + restartLink.width, tag(`the toast stays right of "restart" (${linkToast.x} > ${restartLink.x + restartLink.width})`));
  await shot("14a-toast-beside-notice");
  await page.getByRole("button", { name: "restart", exact: true }).click();
  check(await native.until(() => native.relaunched > 0), tag("restart relaunches"));
  check(native.installedUpdate === 1 && native.relaunched === 1, tag("restart installs and relaunches, once each"));

  // Offline screen while an identity is stored.
  await setNetwork(cdp, false);
  await expectText(page, "Whoops! You are offline.", tag("offline screen"), 25000);
  await shot("15-offline");
  await setNetwork(cdp, true);
  await expectText(page, "Nimbus", tag("back online shows the main layout"), 25000);

  // Refresh keeps the list on screen while it loads again (held until the walk lets it end).
  const listing = native.hold("get_tools_command");
  await page.getByRole("button", { name: "Refresh" }).click();
  await page.locator(".refreshing").waitFor({ timeout: 10000 }).catch(() => {});
  check(
    (await page.getByText("Loading tools...").count()) === 0 && (await card("Nimbus").isVisible()),
    tag("the list stays while refreshing"),
  );
  check((await page.locator(".refreshing").count()) === 1, tag("the refresh icon turns while refreshing"));
  await shot("15a-refreshing");
  listing();
  await page.locator(".refreshing").waitFor({ state: "detached", timeout: 10000 }).then(
    () => check(true, tag("the refresh ends")),
    () => check(false, tag("the refresh ends")),
  );

  // Profile editor: its field has the focus, the image switch a name and a title.
  await page.getByTestId("avatar").click();
  const nameField = page.getByRole("textbox", { name: "Display name", exact: true });
  check(await nameField.evaluate((f) => f === document.activeElement), tag("name field has the focus when the editor opens"));
  const imageSwitch = page.getByRole("switch", { name: "Use profile image" });
  await imageSwitch.waitFor({ timeout: 5000 }).catch(() => {});
  check(
    (await imageSwitch.count()) === 1 && (await page.locator('[title="Use profile image"]').count()) === 1,
    tag("profile image switch has a name and a title"),
  );
  check((await page.getByRole("tab").count()) === 3 && (await page.getByText("Display name", { exact: true }).isVisible()), tag("the editor is labelled and the tabs stay"));
  await nameField.fill("Ada 42 Lovelace!");
  check((await nameField.inputValue()) === "Ada  Lovelace", tag("name field sanitises"));
  await page.mouse.move(0, 0);
  await shot("16-profile-editor");
  const nameToasts = await toastMark(page);
  await nameField.press("Enter");
  await expectToast(page, "Name successfully updated.", tag("name update toast"), nameToasts);
  check(state.user.customerName === "Ada  Lovelace", tag("server received the trimmed name"));

  // With nothing installed the Updates tab says so.
  const lastToasts = await toastMark(page);
  await card("Tessellate").getByRole("button", { name: "Uninstall" }).click();
  await expectToast(page, "Tessellate successfully uninstalled.", tag("uninstall Tessellate"), lastToasts);
  await page.getByRole("tab", { name: "Updates" }).click();
  await expectText(page, "No tools installed.", tag("updates tab without installed tools"));
  check(await toastClosed(page), tag("the uninstall toast closes on its own"));
  await shot("17-updates-empty");

  // Escape closes the editor.
  await page.getByTestId("avatar").click();
  await page.keyboard.press("Escape");
  check((await page.getByRole("textbox", { name: "Display name" }).count()) === 0, tag("Escape closes the name editor"));
  await page.getByTestId("avatar").click();
  await page.getByRole("button", { name: "Log out" }).click();
  await expectText(page, "Welcome back", tag("log-out returns to sign-in"));
  await expectFocus(page, "Purchase email", tag("log-out focuses the e-mail field"));
  check(native.identity === null, tag("log-out deletes the identity"));
  await expectText(page, "A new version is available", tag("update notice on the sign-in screen"));
  await shot("18-signed-out-update-notice");

  check(state.requests.every((r) => r.cookie === null), tag("no request ever carried a cookie"));
  const back = await toastsBack(page);
  check(back.length === 0, tag(`no toast showed again after it had gone (${back.join("; ")})`));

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
  console.error("FAIL: walk aborted:", e instanceof Error ? e.stack : e);
} finally {
  await browser.close();
  site.server.close();
  api.server.close();
  rmSync(work, { recursive: true, force: true });
}
console.log(`screenshots in ${artifacts}`);
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
