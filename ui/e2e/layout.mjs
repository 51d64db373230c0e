// What a user sees go wrong in a layout, measured in the page: a text that must stay on one line
// and wraps, boxes of one row that overlap, content cut at an edge or pushed out of the window.
// Each screen of the walk is checked with it before its screenshot is taken.

// Texts that hold one line each (a toast holds one line per line of its message).
const oneLine = [
  ".footer > *",
  ".menu-item-label",
  ".mantine-Button-label",
  ".first-line",
  ".second-line",
  ".tool-card > .mantine-Group-root .mantine-Text-root",
  ".update-notice",
  ".mantine-Timeline-itemTitle",
  "[data-sonner-toast] [data-title]",
];

// Rows whose children must not overlap one another.
const rows = [".footer", ".panel-title-container", ".tool-card > .mantine-Group-root"];

// What a toast must leave free: every control a user may be about to use.
const controls = [
  "button",
  "a[href]",
  "input:not([type=hidden])",
  "[role=tab]",
  ".mantine-Switch-track",
  "[tabindex]:not([tabindex='-1'])",
];

// Boxes whose content must not be cut (text cut on purpose ends in an ellipsis and is exempt).
const uncut = [".footer", ".footer-line", ".panel-title-container", ".mantine-Button-root", ".first-line", ".second-line", "[data-sonner-toast]"];

export function layoutFaults(page) {
  return page.evaluate(
    ({ oneLine, rows, uncut, controls }) => {
      const faults = [];
      const shown = (el) => {
        const r = el.getBoundingClientRect();
        if (r.width === 0 || r.height === 0) return false;
        for (let e = el; e; e = e.parentElement) {
          const s = getComputedStyle(e);
          if (s.display === "none" || s.visibility === "hidden" || s.opacity === "0") return false;
        }
        return true;
      };
      const name = (el) => {
        const cls = [...el.classList].find((c) => !c.startsWith("m_") && !c.startsWith("mantine-")) ??
          [...el.classList].find((c) => c.startsWith("mantine-")) ?? el.tagName.toLowerCase();
        return `${cls} "${el.textContent.trim().slice(0, 48)}"`;
      };
      // Lines of a text: the distinct bottoms of its line boxes, 4 px apart or more.
      const lines = (el) => {
        const range = document.createRange();
        range.selectNodeContents(el);
        const bottoms = [...range.getClientRects()]
          .filter((r) => r.width > 0 && r.height > 0)
          .map((r) => r.bottom)
          .sort((a, b) => a - b);
        let count = 0;
        let last = -Infinity;
        for (const b of bottoms) {
          if (b - last > 4) count++;
          last = b;
        }
        return count;
      };

      for (const el of document.querySelectorAll(oneLine.join(","))) {
        // A failure's details, once asked for, take the lines they need.
        if (!shown(el) || el.querySelector(".toast-detail")) continue;
        const expected = el.matches("[data-title]") ? el.textContent.split("\n").length : 1;
        const n = lines(el);
        if (n > expected) faults.push(`${name(el)} wraps onto ${n} lines`);
      }
      for (const row of document.querySelectorAll(rows.join(","))) {
        if (!shown(row)) continue;
        const kids = [...row.children].filter(shown).map((k) => [k, k.getBoundingClientRect()]);
        for (let i = 0; i < kids.length; i++) {
          for (let j = i + 1; j < kids.length; j++) {
            const [a, ra] = kids[i];
            const [b, rb] = kids[j];
            const x = Math.min(ra.right, rb.right) - Math.max(ra.left, rb.left);
            const y = Math.min(ra.bottom, rb.bottom) - Math.max(ra.top, rb.top);
            if (x > 0.5 && y > 0.5) faults.push(`${name(a)} overlaps ${name(b)}`);
          }
        }
      }
      for (const el of document.querySelectorAll(uncut.join(","))) {
        if (!shown(el) || getComputedStyle(el).textOverflow === "ellipsis") continue;
        if (el.scrollWidth > el.clientWidth + 1) faults.push(`${name(el)} is cut (${el.scrollWidth} > ${el.clientWidth})`);
      }
      // A toast in place covers no control (the toasts' own buttons aside); in the main layout it
      // stays within the footer, so that it covers none on any tab, whatever the fonts measure.
      const footer = [...document.querySelectorAll(".footer")].find(shown)?.getBoundingClientRect();
      for (const toast of document.querySelectorAll("[data-sonner-toast]")) {
        if (!shown(toast) || toast.getAnimations().some((a) => a.playState === "running")) continue;
        const t = toast.getBoundingClientRect();
        if (footer && t.top < footer.top - 0.5) {
          faults.push(`toast "${toast.textContent.trim().slice(0, 40)}" rises above the footer (${Math.round(t.top)} < ${Math.round(footer.top)})`);
        }
        for (const el of document.querySelectorAll(controls.join(","))) {
          if (el.closest("[data-sonner-toaster]") || !shown(el)) continue;
          const r = el.getBoundingClientRect();
          const x = Math.min(t.right, r.right) - Math.max(t.left, r.left);
          const y = Math.min(t.bottom, r.bottom) - Math.max(t.top, r.top);
          if (x > 0.5 && y > 0.5) faults.push(`toast "${toast.textContent.trim().slice(0, 40)}" covers ${name(el)}`);
        }
      }
      // Nothing outside the window, except what scrolls inside a scroll area.
      const w = window.innerWidth;
      const h = window.innerHeight;
      for (const el of document.body.querySelectorAll("*")) {
        if (el.closest(".mantine-ScrollArea-viewport") || !shown(el)) continue;
        const r = el.getBoundingClientRect();
        if (r.right > w + 0.5 || r.bottom > h + 0.5 || r.left < -0.5 || r.top < -0.5) {
          // A toast sliding in or out starts outside.
          if (el.closest("[data-sonner-toast]")) continue;
          faults.push(`${name(el)} lies outside the window (${Math.round(r.left)},${Math.round(r.top)} to ${Math.round(r.right)},${Math.round(r.bottom)})`);
        }
      }
      return [...new Set(faults)];
    },
    { oneLine, rows, uncut, controls },
  );
}

/** The box of the first element that `selector` finds, or null. */
export async function boxOf(page, selector) {
  const found = page.locator(selector).first();
  return (await found.count()) ? found.boundingBox() : null;
}
