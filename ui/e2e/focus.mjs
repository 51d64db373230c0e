// Walks the Tab order until the focus comes round to its first stop again, and reports each stop
// where the focus shows nothing: the stop looks as it did with nothing focused, or nothing in the
// page holds the focus at all. Text fields are exempt: their caret shows the focus, and
// screenshots leave it out.

const settle = (page) =>
  page.evaluate(
    () =>
      new Promise((done) => {
        const end = Date.now() + 2000;
        const tick = () => {
          const moving = document.getAnimations().some((a) => a.playState === "running" && a.effect?.getTiming().iterations !== Infinity);
          if (!moving || Date.now() > end) requestAnimationFrame(() => done());
          else requestAnimationFrame(tick);
        };
        tick();
      }),
  );

export async function focusFaults(page, limit = 60) {
  // Every control that may be a stop, with the area its focus would show in, looked at unfocused.
  const areas = await page.evaluate(() => {
    document.activeElement?.blur();
    const candidates = 'a[href], button, input:not([type="hidden"]), select, textarea, [tabindex]';
    return [...document.querySelectorAll(candidates)].map((el, i) => {
      el.setAttribute("data-focus-index", String(i));
      const area = el.matches("input[type=checkbox], input[type=radio]") ? el.parentElement : el;
      const r = area.getBoundingClientRect();
      const x = Math.max(0, Math.floor(r.left) - 6);
      const y = Math.max(0, Math.floor(r.top) - 6);
      const width = Math.min(window.innerWidth, Math.ceil(r.right) + 6) - x;
      const height = Math.min(window.innerHeight, Math.ceil(r.bottom) + 6) - y;
      return width > 0 && height > 0 ? { x, y, width, height } : null;
    });
  });
  await settle(page);
  const unfocused = [];
  for (const clip of areas) unfocused.push(clip ? await page.screenshot({ clip }) : null);

  const faults = [];
  const names = [];
  let first = null;
  for (let i = 0; i < limit; i++) {
    await page.keyboard.press("Tab");
    await settle(page);
    const stop = await page.evaluate(() => {
      const el = document.activeElement;
      if (!el || el === document.body || el === document.documentElement) return { nothing: true };
      const name = (el.getAttribute("aria-label") ?? el.getAttribute("placeholder") ?? el.textContent).trim().slice(0, 40);
      return {
        index: Number(el.getAttribute("data-focus-index") ?? -1),
        name: name || el.tagName.toLowerCase(),
        typing: el.matches("textarea, input:not([type=checkbox], [type=radio], [type=button], [type=submit])"),
      };
    });
    if (stop.nothing) {
      faults.push(`Tab stop ${i + 1} holds nothing in the page (after ${names.join(", ")})`);
      return faults;
    }
    if (stop.index === first) return faults;
    first ??= stop.index;
    names.push(stop.name);
    if (stop.typing || stop.index < 0 || !areas[stop.index]) continue;
    const focused = await page.screenshot({ clip: areas[stop.index] });
    if (focused.equals(unfocused[stop.index])) faults.push(`Tab stop ${i + 1} ("${stop.name}") shows no focus`);
  }
  faults.push(`the focus did not come round in ${limit} stops (${names.join(", ")})`);
  return faults;
}
