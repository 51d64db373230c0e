// What the toasts said, watched in the page: every toast is logged as it appears (a log that only
// grows, so a check never counts what a toast's timer may remove meanwhile), with its height once
// it has slid in, and any toast that showed again after it had gone is noted.

export function watchToasts(page) {
  return page.addInitScript(() => {
    const log = (window.__toastLog = []);
    const back = (window.__toastsBack = []);
    const seen = new Map();
    const showing = (el) => el.isConnected && el.dataset.removed !== "true" && getComputedStyle(el).visibility !== "hidden";
    const look = () => {
      for (const el of document.querySelectorAll("[data-sonner-toast]")) {
        let entry = seen.get(el);
        if (!entry) {
          entry = { text: el.textContent.trim(), height: null, gone: false, shown: false };
          seen.set(el, entry);
          log.push(entry);
          el.addEventListener("animationend", () => {
            if (entry.height === null) entry.height = el.getBoundingClientRect().height;
          });
        }
        const now = showing(el);
        if (now && entry.gone) {
          back.push(entry.text);
          entry.gone = false;
        }
        if (!now && entry.shown) entry.gone = true;
        entry.shown = now;
      }
      for (const [el, entry] of seen) {
        if (el.isConnected) continue;
        entry.gone = entry.gone || entry.shown;
        entry.shown = false;
      }
    };
    new MutationObserver(look).observe(document, {
      subtree: true,
      childList: true,
      attributes: true,
      attributeFilter: ["data-front", "data-removed", "data-visible"],
    });
    // States the walk waits for, by name (the page's policy forbids building functions from text).
    const shown = () => [...document.querySelectorAll("[data-sonner-toast]")].filter(showing);
    window.__pageStates = {
      said: ([text, since]) => log.slice(since).some((t) => t.text.includes(text)),
      closed: (text) => !shown().some((t) => t.textContent.includes(text)),
      slidIn: (since) => log.length > since && log.slice(since).every((t) => t.height !== null),
      still: () =>
        [...document.querySelectorAll("[data-sonner-toast]")].every((t) => t.getAnimations().every((a) => a.playState !== "running")),
    };
  });
}

// Checks the named state on every frame until it holds; false if it did not within `timeout` ms.
function until(page, name, arg, timeout) {
  return page.evaluate(
    ([name, arg, timeout]) => {
      const holds = window.__pageStates[name];
      const end = Date.now() + timeout;
      return new Promise((done) => {
        const tick = () => (holds(arg) ? done(true) : Date.now() > end ? done(false) : requestAnimationFrame(tick));
        tick();
      });
    },
    [name, arg, timeout],
  );
}

/** How many toasts have appeared so far: pass it as `since` to look only at later ones. */
export const toastMark = (page) => page.evaluate(() => window.__toastLog.length);

/** The toasts that appeared since `since`, in order, as { text, height }. */
export const toastsSince = (page, since = 0) =>
  page.evaluate((since) => window.__toastLog.slice(since).map(({ text, height }) => ({ text, height })), since);

/** Waits until a toast holding `text` has appeared since `since`; false if none did. */
export const toastSaid = (page, text, since = 0, timeout = 20000) => until(page, "said", [text, since], timeout);

/** Waits until every toast that appeared since `since` has slid in. */
export const toastsSlidIn = (page, since, timeout = 20000) => until(page, "slidIn", since, timeout);

/** Waits until no toast holding `text` (no toast at all, without it) shows; false if one still does. */
export const toastClosed = (page, text = "", timeout = 30000) => until(page, "closed", text, timeout);

/** Waits until no toast is sliding in or out. */
export const toastsStill = (page, timeout = 20000) => until(page, "still", null, timeout);

/** The texts of toasts that showed again after they had gone. */
export const toastsBack = (page) => page.evaluate(() => [...window.__toastsBack]);

/**
 * Waits until the page has run what it had queued (the toast library adds toasts from a timer task)
 * and drawn a frame after it.
 */
export function pageIdle(page) {
  return page.evaluate(() => new Promise((done) => setTimeout(() => requestAnimationFrame(() => done()))));
}
