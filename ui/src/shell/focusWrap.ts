export const candidates = 'a[href], button, input:not([type="hidden"]), select, textarea, [tabindex]';

export function shown(el: Element): boolean {
  if (getComputedStyle(el).visibility === "hidden") return false;
  for (let e: Element | null = el; e; e = e.parentElement) if (getComputedStyle(e).display === "none") return false;
  return true;
}

function tabbable(doc: Document): HTMLElement[] {
  return [...doc.querySelectorAll<HTMLElement>(candidates)].filter(
    (el) => el.tabIndex >= 0 && !(el as HTMLButtonElement).disabled && !el.closest("[inert]") && shown(el),
  );
}

/**
 * Tab from the last control comes round to the first, and Shift+Tab from the first to the last.
 * Left to the web view, the focus would leave the page for a stop that shows nothing.
 */
export function wrapTabFocus(doc: Document = document): () => void {
  const onKey = (e: KeyboardEvent) => {
    // WebKitGTK names Shift+Tab's key "Unidentified" (its key is ISO_Left_Tab); the code says Tab.
    const tab = e.key === "Tab" || (e.key === "Unidentified" && e.code === "Tab");
    if (!tab || e.altKey || e.ctrlKey || e.metaKey || e.defaultPrevented) return;
    const stops = tabbable(doc);
    if (stops.length === 0) return;
    const [first, last] = [stops[0], stops[stops.length - 1]];
    const at = doc.activeElement;
    const target = e.shiftKey ? (at === first ? last : null) : at === last ? first : null;
    if (!target) return;
    e.preventDefault();
    target.focus();
  };
  doc.addEventListener("keydown", onKey);
  return () => doc.removeEventListener("keydown", onKey);
}
