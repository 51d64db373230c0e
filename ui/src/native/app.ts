import { hasHostBridge, invoke, listen } from "./bridge";

export function getAppVersion(): Promise<string> {
  return invoke<string>("plugin:app|version");
}

export function openUrl(url: string): Promise<void> {
  return invoke<void>("plugin:opener|open_url", { url });
}

/** The colour the window shows behind the page and before it paints ("#rrggbb"); null: the system's. */
export function setWindowBackground(color: string | null): Promise<void> {
  return invoke<void>("plugin:window|set_background_color", { value: color });
}

export function relaunch(): Promise<void> {
  return invoke<void>("plugin:process|restart");
}

/** Runs `handler` whenever the page's window gains focus. */
export function onWindowFocus(handler: () => void): () => void {
  // The desktop host reports its window's focus as an event; elsewhere the page's own event serves.
  if (hasHostBridge()) return listen("window:focus-changed", (focused) => focused === true && handler());
  window.addEventListener("focus", handler);
  return () => window.removeEventListener("focus", handler);
}

export interface UpdateInfo {
  rid: number;
  version: string;
  currentVersion: string;
  date?: string | null;
  body?: string | null;
}

/** A release found by the updater; its package lives on the native side. */
export class Update {
  constructor(readonly info: UpdateInfo) {}
  get version(): string {
    return this.info.version;
  }
  download(): Promise<void> {
    return invoke<void>("plugin:updater|download", { rid: this.info.rid });
  }
  install(): Promise<void> {
    return invoke<void>("plugin:updater|install", { rid: this.info.rid });
  }
}

export async function checkForUpdate(): Promise<Update | null> {
  const info = await invoke<UpdateInfo | null>("plugin:updater|check");
  return info ? new Update(info) : null;
}
