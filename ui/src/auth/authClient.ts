import { useSyncExternalStore } from "react";
import { invoke } from "../native";
import { settings } from "../settings";

export interface SessionUser {
  id: string;
  email: string;
  name?: string | null;
  image?: string | null;
  customerName?: string | null;
  [key: string]: unknown;
}

export interface SessionData {
  session: { token: string; [key: string]: unknown };
  user: SessionUser;
  [key: string]: unknown;
}

/** An answer outside 200-299: the fields of the error body and the status. */
export interface ApiError {
  status: number;
  code?: string;
  message?: string;
  [key: string]: unknown;
}

export type ApiResult<T> = { data: T; error: null } | { data: null; error: ApiError };

interface StoredIdentity {
  user_id: string;
  email: string;
  token: string;
}

type Listener = () => void;

const VISIBILITY_GAP_MS = 5000;

/**
 * The page's session client for the server's /auth endpoints. The bearer token is read from the
 * stored identity before every request and never kept here; no cookies are sent or stored.
 */
export class AuthClient {
  private state: SessionData | null = null;
  private listeners = new Set<Listener>();
  private started = false;
  private lastFocusRead = 0;
  // While a sign-in is between its verification and the stored identity, no read may start: it
  // would take no token, or the old one, and its answer would end the new session.
  private readsHeld = 0;
  // Bumped by every read and by each hold; an answer counts only while its ticket is the latest.
  private readTicket = 0;

  constructor(
    readonly baseUrl: string,
    private readonly fetchImpl: typeof fetch = (...a) => fetch(...a),
  ) {}

  getState = (): SessionData | null => this.state;

  subscribe = (listener: Listener): (() => void) => {
    this.listeners.add(listener);
    if (!this.started) this.start();
    return () => {
      this.listeners.delete(listener);
    };
  };

  private start(): void {
    this.started = true;
    void this.refresh("initial");
    document.addEventListener("visibilitychange", () => {
      if (document.visibilityState !== "visible" || this.readsHeld > 0) return;
      const now = Date.now();
      if (now - this.lastFocusRead < VISIBILITY_GAP_MS) return;
      this.lastFocusRead = now;
      void this.refresh("background");
    });
    window.addEventListener("online", () => void this.refresh("background"));
  }

  setState(next: SessionData | null): void {
    if (next === this.state) return;
    this.state = next;
    for (const l of [...this.listeners]) l();
  }

  private async bearer(): Promise<string | null> {
    try {
      const identity = await invoke<StoredIdentity | null>("read_user_identity_command");
      const token = identity?.token;
      return typeof token === "string" && token !== "" ? token : null;
    } catch {
      return null;
    }
  }

  /** Sends one request; throws only when it cannot be sent or the answer is not JSON. */
  async request<T>(
    method: "GET" | "POST",
    path: string,
    body?: unknown,
    options: { bypassCache?: boolean } = {},
  ): Promise<ApiResult<T>> {
    const headers: Record<string, string> = { accept: "application/json" };
    const token = await this.bearer();
    if (token !== null) headers.authorization = `Bearer ${token}`;
    if (body !== undefined) headers["content-type"] = "application/json";
    const response = await this.fetchImpl(this.baseUrl + path, {
      method,
      headers,
      body: body === undefined ? undefined : JSON.stringify(body),
      credentials: "omit",
      cache: options.bypassCache ? "no-store" : "default",
    });
    const text = await response.text();
    const parsed: unknown = text === "" ? null : JSON.parse(text);
    if (response.ok) return { data: parsed as T, error: null };
    const fields = parsed && typeof parsed === "object" && !Array.isArray(parsed) ? parsed : {};
    return { data: null, error: { ...(fields as object), status: response.status } };
  }

  /**
   * Reads the session. "initial" reads (first observation, after sign-out or a name update) end
   * the session only on 401; "background" reads (page visible again, network back) end it on
   * any error or an answer without session and user, and are skipped while offline.
   */
  async refresh(kind: "initial" | "background"): Promise<void> {
    if (this.readsHeld > 0) return;
    if (kind === "background" && !navigator.onLine) return;
    const ticket = ++this.readTicket;
    let result: ApiResult<SessionData | null>;
    try {
      result = await this.request<SessionData | null>("GET", "/get-session");
      if (kind === "background" && result.data && (result.data as { needsRefresh?: boolean }).needsRefresh) {
        result = await this.request<SessionData | null>("POST", "/get-session");
      }
    } catch {
      return;
    }
    if (ticket !== this.readTicket) return;
    if (kind === "initial") {
      if (result.error) {
        if (result.error.status === 401) this.setState(null);
        return;
      }
      this.setState(result.data ?? null);
      return;
    }
    if (result.error || !result.data || !result.data.session || !result.data.user) {
      this.setState(null);
      return;
    }
    this.setState(result.data);
  }

  /**
   * Runs `work` with session reads held: none starts until it ends, and the answers of reads
   * already under way are dropped, since they took their token before `work` stored a new one.
   * The sign-in screen verifies a code and stores the identity inside it.
   */
  async holdingReads<T>(work: () => Promise<T>): Promise<T> {
    this.readsHeld++;
    this.readTicket++;
    try {
      return await work();
    } finally {
      this.readsHeld--;
    }
  }

  /** Reads the session with the HTTP cache bypassed; its answer becomes the state. */
  async fetchSessionFresh(): Promise<void> {
    const ticket = ++this.readTicket;
    const result = await this.request<SessionData | null>("GET", "/get-session", undefined, {
      bypassCache: true,
    });
    if (result.error) throw new Error(`Session read failed with status ${result.error.status}`);
    if (ticket === this.readTicket) this.setState(result.data ?? null);
  }

  sendVerificationOtp(email: string): Promise<ApiResult<{ success?: boolean }>> {
    return this.request("POST", "/email-otp/send-verification-otp", { email, type: "sign-in" });
  }

  signInEmailOtp(
    email: string,
    otp: string,
  ): Promise<ApiResult<{ token: string; user?: { id: string; email: string } }>> {
    return this.request("POST", "/sign-in/email-otp", { email, otp });
  }

  async updateUser(fields: { customerName: string }): Promise<ApiResult<unknown>> {
    const result = await this.request("POST", "/update-user", fields);
    if (!result.error) await this.refresh("initial");
    return result;
  }

  async signOut(): Promise<ApiResult<unknown>> {
    const result = await this.request("POST", "/sign-out", {});
    if (!result.error) await this.refresh("initial");
    return result;
  }
}

export const authClient = new AuthClient(`${settings.api_origin}/auth`);

export function useSession(client: AuthClient = authClient): SessionData | null {
  return useSyncExternalStore(client.subscribe, client.getState);
}
