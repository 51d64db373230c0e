import { setTransport } from "../native";

export type Answer = (args: Record<string, unknown>) => unknown;

/**
 * Plays the native side in unit tests: each posted message is answered through the page's
 * receiver, as the host would, from a table of command handlers. A handler that throws rejects.
 */
export class StandInBridge {
  calls: { cmd: string; args: Record<string, unknown> }[] = [];
  private handlers = new Map<string, Answer>();

  constructor() {
    setTransport({ post: (text) => this.receive(text) });
  }

  on(cmd: string, answer: Answer): this {
    this.handlers.set(cmd, answer);
    return this;
  }

  commands(): string[] {
    return this.calls.map((c) => c.cmd);
  }

  private receive(text: string): void {
    const { id, cmd, args } = JSON.parse(text) as { id: number; cmd: string; args: Record<string, unknown> };
    this.calls.push({ cmd, args });
    const handler = this.handlers.get(cmd);
    queueMicrotask(async () => {
      const ipc = window.__ostrel_ipc!;
      if (!handler) return ipc.reject(id, `Command ${cmd} not found`);
      try {
        ipc.resolve(id, JSON.parse(JSON.stringify((await handler(args)) ?? null)));
      } catch (e) {
        ipc.reject(id, e);
      }
    });
  }

  detach(): void {
    setTransport(null);
  }
}
