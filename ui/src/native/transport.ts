// How a message leaves the page. The host decides; tests install their own.
export interface Transport {
  post(message: string): void;
}

type HostWindow = Window & {
  webkit?: { messageHandlers?: { ostrel?: { postMessage(m: string): void } } };
  chrome?: { webview?: { postMessage(m: string): void } };
};

function hostTransport(): Transport | null {
  const w = window as HostWindow;
  const linux = w.webkit?.messageHandlers?.ostrel;
  if (linux) return { post: (m) => linux.postMessage(m) };
  const windows = w.chrome?.webview;
  if (windows) return { post: (m) => windows.postMessage(m) };
  return null;
}

let installed: Transport | null = null;

export function setTransport(transport: Transport | null): void {
  installed = transport;
}

export function currentTransport(): Transport {
  const t = installed ?? hostTransport();
  if (!t) throw new Error("No native bridge available");
  return t;
}
