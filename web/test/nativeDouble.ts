/**
 * Test double of the desktop shell's command channel (`window.__TAVRO_NATIVE__`).
 *
 * Install it BEFORE importing the module under test: the bridge reads the channel once, when
 * it is first loaded.
 *
 *   const native = installNativeDouble({ window: "bar" });
 *   vi.resetModules();
 *   const { invokeNative } = await import("../src/native/bridge");
 *
 * It behaves like the shell where it matters to page code:
 * - every command first passes the per-window permission table; a refused command rejects with
 *   exactly "Command <name> not allowed by ACL" and never reaches its handler;
 * - a permitted command without a handler rejects with "Command <name> not found", as an
 *   unimplemented command does in the shell;
 * - failures are scripted with `fail(command, failure)`: a `{code, message}` object or a plain
 *   framework text, rejected with exactly that value;
 * - `listen` goes through the "plugin:event|listen" permission; `emit(event, payload)` calls
 *   the registered handlers synchronously with the payload only;
 * - every request lands in `calls`, with its outcome.
 *
 * Extending it for a new command: register a handler in the test (`native.handle("name",
 * (args, context) => reply)`), or add a default to `DEFAULT_HANDLERS` below when several test
 * files need the same behaviour. Argument errors use `frameworkText.missingKey` and
 * `frameworkText.invalidArgs` so their wording matches the shell.
 */

export type WindowLabel = "bar" | "workspace";

export interface NativeFailure {
  code: string;
  message: string;
}

export interface HandlerContext {
  window: WindowLabel;
  emit: (event: string, payload: unknown) => void;
}

export type CommandHandler = (
  args: Record<string, unknown>,
  context: HandlerContext,
) => unknown | Promise<unknown>;

export type CallOutcome =
  | { kind: "resolved"; value: unknown }
  | { kind: "rejected"; reason: unknown }
  | { kind: "pending" };

export interface NativeCall {
  command: string;
  args: Record<string, unknown>;
  window: WindowLabel;
  outcome: CallOutcome;
}

/** The shell's own rejection texts (not `{code, message}` objects). */
export const frameworkText = {
  notAllowed: (command: string) => `Command ${command} not allowed by ACL`,
  notFound: (command: string) => `Command ${command} not found`,
  missingKey: (command: string, key: string) => `command ${command} missing required key ${key}`,
  invalidArgs: (command: string, key: string, reason: string) =>
    `invalid args \`${key}\` for command \`${command}\`: ${reason}`,
};

const BOTH: readonly WindowLabel[] = ["bar", "workspace"];
const WORKSPACE: readonly WindowLabel[] = ["workspace"];
const BAR: readonly WindowLabel[] = ["bar"];

/** Which window may send which command; anything not listed is refused everywhere. */
export const COMMAND_PERMISSIONS: Readonly<Record<string, readonly WindowLabel[]>> = {
  activate_bar: BOTH,
  ai_status: BOTH,
  cancel_local_ai: BOTH,
  cancel_task: BOTH,
  capture_window: BOTH,
  cloud_request: BOTH,
  configure: BOTH,
  get_session: BOTH,
  load_workspace: BOTH,
  native_capabilities: BOTH,
  open_external: BOTH,
  open_workspace: BOTH,
  pick_files: BOTH,
  read_dropped_files: BOTH,
  save_export: BOTH,
  save_workspace: BOTH,
  set_ai_key: BOTH,
  set_autostart: BOTH,
  set_bar_expanded: BOTH,
  set_session: BOTH,
  set_widget_hit_regions: BOTH,
  start_local_ai: BOTH,
  start_task: BOTH,
  test_ai_provider: BOTH,
  widget_notch: BOTH,
  workspace_flushed: BOTH,
  take_unsaved_end: WORKSPACE,
  set_aside_workspace: WORKSPACE,
  read_workspace_backup: WORKSPACE,
  "plugin:event|listen": BOTH,
  "plugin:event|unlisten": BOTH,
  "plugin:window|close": BOTH,
  "plugin:window|internal_toggle_maximize": BOTH,
  "plugin:window|is_maximized": BOTH,
  "plugin:window|is_visible": BOTH,
  "plugin:window|minimize": BOTH,
  "plugin:window|start_dragging": BOTH,
  "plugin:window|toggle_maximize": BOTH,
  app_info: WORKSPACE,
  open_log_folder: WORKSPACE,
  read_cloud_bootstrap: WORKSPACE,
  report_avatar_state: WORKSPACE,
  updater_check: WORKSPACE,
  updater_install: WORKSPACE,
  updater_status: WORKSPACE,
  capture_dropped_window: BAR,
  bar_ready: BAR,
  bar_drawn: BAR,
};

/** Replies shared by many tests; a test's own `handle` or `reply` overrides them. */
export const DEFAULT_HANDLERS: Readonly<Record<string, CommandHandler>> = {
  app_info: () => ({
    version: "1.1.1",
    os: "linux",
    arch: "x86_64",
    locale: "de",
    autostarted: false,
  }),
  open_external: (args) => {
    if (!("url" in args)) throw frameworkText.missingKey("open_external", "url");
    if (typeof args.url !== "string") {
      throw frameworkText.invalidArgs("open_external", "url", "expected a string");
    }
    if (!args.url.startsWith("https://")) {
      throw {
        code: "HTTPS_REQUIRED",
        message:
          "Konfiguriere eine öffentliche HTTPS-Adresse ohne Zugangsdaten, Query oder Fragment.",
      } satisfies NativeFailure;
    }
    return null;
  },
  "plugin:event|listen": (args) => args.eventId,
  "plugin:event|unlisten": () => null,
  workspace_flushed: () => null,
  bar_ready: () => null,
  bar_drawn: () => null,
  take_unsaved_end: () => null,
  set_aside_workspace: () => null,
  read_workspace_backup: () => null,
  "plugin:window|is_visible": () => true,
};

type ScriptedOutcome = { failure: unknown } | { handler: CommandHandler };

export interface NativeDoubleOptions {
  /** The window the page pretends to run in; "workspace" unless given. */
  window?: WindowLabel;
  /** Extra or replacing handlers, by command name. */
  handlers?: Record<string, CommandHandler>;
}

export class NativeDouble {
  readonly window: WindowLabel;
  readonly calls: NativeCall[] = [];
  private readonly handlers = new Map<string, CommandHandler>();
  private readonly scripted = new Map<string, ScriptedOutcome[]>();
  private readonly listeners = new Map<number, { event: string; handler: (p: unknown) => void }>();
  private nextListenerId = 1;

  constructor(options: NativeDoubleOptions = {}) {
    this.window = options.window ?? "workspace";
    for (const [command, handler] of Object.entries(DEFAULT_HANDLERS)) {
      this.handlers.set(command, handler);
    }
    for (const [command, handler] of Object.entries(options.handlers ?? {})) {
      this.handlers.set(command, handler);
    }
  }

  /** The object the shell injects; same shape as the real one. */
  readonly channel = {
    invoke: (command: string, args: Record<string, unknown> = {}): Promise<unknown> =>
      this.invoke(command, args),
    listen: (event: string, handler: (payload: unknown) => void): Promise<() => void> =>
      this.listen(event, handler),
  };

  /** Sets the handler of a command for the rest of the test. */
  handle(command: string, handler: CommandHandler): this {
    this.handlers.set(command, handler);
    return this;
  }

  /** Answers a command with a fixed value for the rest of the test. */
  reply(command: string, value: unknown): this {
    return this.handle(command, () => value);
  }

  /**
   * Makes the next `times` calls of a command reject with exactly `failure`: a
   * `{code, message}` object or a framework text. Scripted outcomes run in order, before the
   * command's handler.
   */
  fail(command: string, failure: NativeFailure | string, times = 1): this {
    const queue = this.scripted.get(command) ?? [];
    for (let index = 0; index < times; index += 1) queue.push({ failure });
    this.scripted.set(command, queue);
    return this;
  }

  /** Answers only the next call of a command with its own handler. */
  once(command: string, handler: CommandHandler): this {
    const queue = this.scripted.get(command) ?? [];
    queue.push({ handler });
    this.scripted.set(command, queue);
    return this;
  }

  /** Delivers an event to every handler listening to it, synchronously. */
  emit(event: string, payload: unknown): void {
    for (const listener of [...this.listeners.values()]) {
      if (listener.event === event) listener.handler(payload);
    }
  }

  listenerCount(event: string): number {
    return [...this.listeners.values()].filter((listener) => listener.event === event).length;
  }

  callsOf(command: string): NativeCall[] {
    return this.calls.filter((call) => call.command === command);
  }

  private async invoke(command: string, args: Record<string, unknown>): Promise<unknown> {
    const call: NativeCall = { command, args, window: this.window, outcome: { kind: "pending" } };
    this.calls.push(call);
    // Replies always arrive asynchronously, as they do over the real channel.
    await Promise.resolve();
    try {
      const value = await this.run(command, args);
      call.outcome = { kind: "resolved", value };
      return value;
    } catch (reason) {
      call.outcome = { kind: "rejected", reason };
      throw reason;
    }
  }

  private async run(command: string, args: Record<string, unknown>): Promise<unknown> {
    if (!(COMMAND_PERMISSIONS[command] ?? []).includes(this.window)) {
      throw frameworkText.notAllowed(command);
    }
    const context: HandlerContext = {
      window: this.window,
      emit: (event, payload) => this.emit(event, payload),
    };
    const next = this.scripted.get(command)?.shift();
    if (next !== undefined) {
      if ("failure" in next) throw next.failure;
      return (await next.handler(args, context)) ?? null;
    }
    const handler = this.handlers.get(command);
    if (handler === undefined) throw frameworkText.notFound(command);
    return (await handler(args, context)) ?? null;
  }

  private async listen(event: string, handler: (payload: unknown) => void): Promise<() => void> {
    const id = this.nextListenerId++;
    // Goes through the same permission test and scripted failures as any command.
    await this.invoke("plugin:event|listen", { event, eventId: id });
    this.listeners.set(id, { event, handler });
    return () => {
      this.listeners.delete(id);
      void this.invoke("plugin:event|unlisten", { event, eventId: id }).catch(() => {});
    };
  }
}

let installed: NativeDouble | undefined;

/** Installs a fresh double as `window.__TAVRO_NATIVE__`, replacing any earlier one. */
export function installNativeDouble(options: NativeDoubleOptions = {}): NativeDouble {
  const double = new NativeDouble(options);
  (globalThis as { __TAVRO_NATIVE__?: unknown }).__TAVRO_NATIVE__ = double.channel;
  installed = double;
  return double;
}

/** Removes the double, so modules loaded afterwards see the browser preview. */
export function uninstallNativeDouble(): void {
  delete (globalThis as { __TAVRO_NATIVE__?: unknown }).__TAVRO_NATIVE__;
  installed = undefined;
}

export function currentNativeDouble(): NativeDouble | undefined {
  return installed;
}
