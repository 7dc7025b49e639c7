// One window's sign-in: restores the stored session when the login settings or the online
// state change, retries a restore that failed for a passing reason, saves every change of the
// workspace's client, and takes over what the other window saved.
import { invokeNative, isNative, subscribeNative } from "../native";
import type { Settings } from "../settings/settings";
import type { AuthClient, Session } from "./auth";
import { readStoredTokens } from "./storedCredentials";

type AuthModule = typeof import("./auth");

export type RestoreIssue = { message: string; retryable: boolean };

export type CloudSessionState = {
  status: "none" | "restoring" | "ready" | "issue";
  session: Session | null;
  issue?: RestoreIssue;
};

export type CloudSessionOptions = {
  windowLabel: "bar" | "workspace";
  /** Reports failures of restores and saves. */
  onError: (failure: unknown) => void;
  loadAuth?: () => Promise<AuthModule>;
};

const RETRY_STEP_MS = 5_000;
const ATTEMPTS = 3;

export class CloudSession {
  private current: CloudSessionState = { status: "none", session: null };
  private client: AuthClient | undefined;
  private auth: AuthModule | undefined;
  private settings: Settings | undefined;
  private online = true;
  private inputs = "";
  private generation = 0;
  private retryTimer: ReturnType<typeof setTimeout> | undefined;
  private unsubscribeAuth: (() => void) | undefined;
  private adopting = 0;
  private stopSync: (() => void) | undefined;
  private readonly listeners = new Set<() => void>();

  constructor(private readonly options: CloudSessionOptions) {}

  /** Only the workspace's client refreshes and saves; the bar takes over what it saves. */
  private get leading(): boolean {
    return this.options.windowLabel === "workspace";
  }

  get state(): CloudSessionState {
    return this.current;
  }

  get authClient(): AuthClient | undefined {
    return this.client;
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getState = (): CloudSessionState => this.current;

  private set(state: CloudSessionState): void {
    this.current = state;
    for (const listener of [...this.listeners]) listener();
  }

  /** Starts listening for the other window's session changes. */
  start(): () => void {
    if (isNative && this.stopSync === undefined) {
      this.stopSync = subscribeNative("tavro:session-updated", (payload) => {
        const label = (payload as { windowLabel?: unknown } | null)?.windowLabel;
        if (label === this.options.windowLabel) return;
        void this.takeOver().catch((failure) => this.options.onError(failure));
      });
    }
    return () => this.stop();
  }

  stop(): void {
    this.stopSync?.();
    this.stopSync = undefined;
    this.generation += 1;
    this.inputs = "";
    this.release();
  }

  /** Restarts the restore when the login address, the key or the online state changed. */
  update(settings: Settings, online: boolean): void {
    this.settings = settings;
    this.online = online;
    const inputs = JSON.stringify([settings.supabaseUrl, settings.supabaseAnonKey, online]);
    if (inputs === this.inputs) return;
    this.inputs = inputs;
    this.restart();
  }

  /** The button after a failed restore: tries again from the first attempt. */
  retry(): void {
    this.restart();
  }

  private release(): void {
    clearTimeout(this.retryTimer);
    this.unsubscribeAuth?.();
    this.unsubscribeAuth = undefined;
    if (this.client !== undefined) this.auth?.disposeAuth(this.client);
    this.client = undefined;
  }

  private restart(): void {
    this.generation += 1;
    this.release();
    const settings = this.settings;
    if (settings === undefined || settings.supabaseUrl === "" || settings.supabaseAnonKey === "") {
      this.set({ status: "none", session: null });
      return;
    }
    void this.attempt(this.generation, settings, 1);
  }

  private async attempt(generation: number, settings: Settings, attempt: number): Promise<void> {
    const current = () => generation === this.generation;
    this.set({ status: "restoring", session: null });
    let client: AuthClient | undefined;
    try {
      const auth = await (this.options.loadAuth ?? (() => import("./auth")))();
      this.auth = auth;
      if (!current()) return;
      client = await auth.createAuth(settings, {
        autoRefreshToken: this.leading,
        configure: this.leading,
      });
      if (!current()) {
        if (client !== undefined) auth.disposeAuth(client);
        return;
      }
      if (client === undefined) {
        this.set({ status: "none", session: null });
        return;
      }
      const { data } = await client.getSession();
      if (!current()) {
        auth.disposeAuth(client);
        return;
      }
      this.client = client;
      this.watch(client, auth, settings.supabaseUrl);
      this.set({ status: "ready", session: data.session });
    } catch (failure) {
      if (!current()) return;
      const retryable = (failure as { retryable?: unknown }).retryable === true;
      const message = failure instanceof Error ? failure.message : String(failure);
      this.set({ status: "issue", session: null, issue: { message, retryable } });
      this.options.onError(failure);
      if (retryable && this.online && attempt < ATTEMPTS) {
        this.retryTimer = setTimeout(
          () => void this.attempt(generation, settings, attempt + 1),
          RETRY_STEP_MS * attempt,
        );
      }
    }
  }

  private watch(client: AuthClient, auth: AuthModule, supabaseUrl: string): void {
    const { data } = client.onAuthStateChange((event, session) => {
      if (this.client !== client) return;
      if (this.current.status === "ready") this.set({ status: "ready", session });
      if (!this.leading || this.adopting > 0 || event === "INITIAL_SESSION") return;
      auth.persistAuthState(supabaseUrl, event, session).catch(this.options.onError);
    });
    this.unsubscribeAuth = () => data.subscription.unsubscribe();
  }

  /** Takes over the session the other window saved, or its sign-out. */
  private async takeOver(): Promise<void> {
    const client = this.client;
    const settings = this.settings;
    if (client === undefined || settings === undefined) return;
    const stored = await invokeNative<unknown>("get_session", {
      supabaseUrl: settings.supabaseUrl,
    });
    if (client !== this.client) return;
    const { data } = await client.getSession();
    const mine = data.session?.access_token;
    this.adopting += 1;
    try {
      if (typeof stored === "string") {
        const tokens = readStoredTokens(stored);
        if (tokens.access_token === mine) return;
        if (!this.leading && this.auth?.isExpired(tokens.access_token)) return;
        const { error } = await client.setSession(tokens);
        if (error !== null) throw error;
      } else if (mine !== undefined) {
        await client.signOut({ scope: "local" });
      }
    } finally {
      this.adopting -= 1;
    }
  }

  // Sign-in actions of the account section.
  private requireClient(): AuthClient {
    if (this.client === undefined) throw new Error("No login client");
    return this.client;
  }

  async sendCode(email: string): Promise<void> {
    const { error } = await this.requireClient().signInWithOtp({
      email: email.trim(),
      options: { shouldCreateUser: true },
    });
    if (error !== null) throw error;
  }

  async verifyCode(email: string, code: string): Promise<void> {
    const { data, error } = await this.requireClient().verifyOtp({
      email: email.trim(),
      token: code.trim(),
      type: "email",
    });
    if (error !== null) throw error;
    this.set({ status: "ready", session: data.session });
  }

  async signOut(): Promise<void> {
    const { error } = await this.requireClient().signOut();
    if (error !== null) throw error;
    this.set({ status: "ready", session: null });
  }
}
