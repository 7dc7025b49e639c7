// The workspace page's cloud state: the capability flags of the configured service, the
// sign-in, the connection settings and the bindings of local documents to cloud copies.
import type { TavroDocument } from "../documents";
import { localized } from "../i18n/language";
import { isNative } from "../native";
import type { RetentionDays, Settings } from "../settings/settings";
import type { WorkspaceSession } from "../workspace/session";
import { CloudSession } from "./cloudSession";
import { capabilitiesOf, type CloudCapabilities, NO_CAPABILITIES } from "./config";
import { cloudRequest } from "./cloudRequest";
import { sendConfigure } from "./configure";
import { type CloudAccess, type CloudBinding, CloudBindingSchema } from "./documentsClient";
import { CLOUD_TEXTS as T } from "./texts";

export type CloudConnection = Pick<Settings, "apiUrl" | "supabaseUrl" | "supabaseAnonKey">;

export type CloudHost = {
  session: WorkspaceSession;
  online: () => boolean;
  showError: (failure: unknown) => void;
  showNotice: (text: string) => void;
};

/** The capability flags the service at `settings.apiUrl` states. */
export async function readCapabilities(settings: Settings): Promise<CloudCapabilities> {
  if (isNative) await sendConfigure(settings);
  const response = await cloudRequest(settings, "/v1/config");
  if (response.status < 200 || response.status > 299)
    throw new Error(`${localized(T.configHttp)}${response.status}`);
  let value: unknown;
  try {
    value = await response.json();
  } catch {
    value = undefined;
  }
  const flags = capabilitiesOf(value);
  if (flags === undefined) throw new Error(localized(T.configInvalid));
  return flags;
}

export class CloudModel {
  readonly auth: CloudSession;
  private flags: CloudCapabilities = NO_CAPABILITIES;
  private apiUrl: string | undefined;
  private generation = 0;
  private readonly listeners = new Set<() => void>();
  private readonly cleanups: (() => void)[] = [];

  constructor(private readonly host: CloudHost) {
    this.auth = new CloudSession({ windowLabel: "workspace", onError: host.showError });
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private changed(): void {
    for (const listener of [...this.listeners]) listener();
  }

  get capabilities(): CloudCapabilities {
    return this.flags;
  }

  start(): () => void {
    this.cleanups.push(this.auth.subscribe(() => this.changed()));
    this.cleanups.push(this.auth.start());
    this.cleanups.push(this.host.session.subscribe(() => this.sync()));
    // After the page has taken the new online state.
    const online = () => queueMicrotask(() => this.sync());
    window.addEventListener("online", online);
    window.addEventListener("offline", online);
    this.cleanups.push(() => {
      window.removeEventListener("online", online);
      window.removeEventListener("offline", online);
    });
    this.sync();
    return () => this.stop();
  }

  stop(): void {
    for (const cleanup of this.cleanups.splice(0)) cleanup();
    this.generation += 1;
    this.apiUrl = undefined;
  }

  /** Follows the stored settings: capability flags per API address, sign-in per login. */
  sync(): void {
    if (!this.host.session.snapshot().loaded) return;
    const settings = this.host.session.state.settings;
    if (settings.apiUrl !== this.apiUrl) {
      this.apiUrl = settings.apiUrl;
      this.refreshCapabilities(settings);
    }
    this.auth.update(settings, this.host.online());
  }

  private refreshCapabilities(settings: Settings): void {
    this.generation += 1;
    const generation = this.generation;
    this.flags = NO_CAPABILITIES;
    this.changed();
    if (settings.apiUrl === "") return;
    readCapabilities(settings).then(
      (flags) => {
        if (generation !== this.generation) return;
        this.flags = flags;
        this.changed();
      },
      (failure) => {
        if (generation === this.generation) this.host.showError(failure);
      },
    );
  }

  /** The access token for a cloud task, while cloud AI is available and someone is signed in. */
  taskToken(): string | undefined {
    const session = this.auth.state.session;
    return this.flags.ai && session !== null ? session.access_token : undefined;
  }

  /** What the documents and account clients need, while signed in with an API address. */
  access(): CloudAccess | undefined {
    const session = this.auth.state.session;
    const settings = this.host.session.state.settings;
    if (session === null || !settings.apiUrl.startsWith("https://")) return undefined;
    return { settings, token: session.access_token, userId: session.user.id };
  }

  /** Stores the connection and hands it to the native side; refused settings are not kept. */
  async saveConnection(connection: CloudConnection): Promise<void> {
    const next = { ...this.host.session.state.settings, ...connection };
    if (isNative) await sendConfigure(next);
    this.host.session.update((state) => ({
      ...state,
      settings: { ...state.settings, ...connection },
    }));
  }

  async saveLocalRetention(days: RetentionDays): Promise<void> {
    const next = { ...this.host.session.state.settings, localRetentionDays: days };
    if (isNative) await sendConfigure(next);
    this.host.session.update((state) => ({
      ...state,
      settings: { ...state.settings, localRetentionDays: days },
    }));
  }

  binding(documentId: string): CloudBinding | undefined {
    const parsed = CloudBindingSchema.safeParse(
      this.host.session.state.cloudBindings?.[documentId],
    );
    return parsed.success ? parsed.data : undefined;
  }

  setBinding(documentId: string, binding: CloudBinding): void {
    this.host.session.update((state) => ({
      ...state,
      cloudBindings: { ...state.cloudBindings, [documentId]: binding },
    }));
  }

  dropBindings(): void {
    this.host.session.update((state) => {
      const next = { ...state };
      delete next.cloudBindings;
      return next;
    });
  }

  /** Opens a cloud version as a separate local copy, bound to the version it came from. */
  openCopy(document: TavroDocument, binding: CloudBinding): string {
    const id = crypto.randomUUID();
    const copy: TavroDocument = { ...document, id };
    this.host.session.update((state) => ({
      ...state,
      documents: [...state.documents, copy],
      resultIds: [...(state.resultIds ?? []), id],
      activeDoc: id,
      cloudBindings: { ...state.cloudBindings, [id]: binding },
    }));
    return id;
  }
}
