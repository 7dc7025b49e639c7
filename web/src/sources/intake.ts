// Adding sources to the workspace: files (picked, dropped, pasted), text, links and browser
// captures. Additions run one after another; abandoning them (delete everything, load the
// stored state, take over the other window's state) raises the generation, and every queued
// or running addition stops at its next check without leaving anything behind.
import { errorText } from "../i18n/errorTexts";
import { localized } from "../i18n/language";
import { invokeNative, invokeNativeLarge, sha256Hex } from "../native";
import { prepareWorkspaceBytes } from "../workspace/codec";
import { checkSourceLimits, SOURCE_LIMITS } from "../workspace/limits";
import { SerialQueue } from "../workspace/saveQueue";
import type { WorkspaceSession } from "../workspace/session";
import type { StoredSource, StoredWorkspace } from "../workspace/types";
import type { AvatarState } from "./avatar";
import { sha256Bytes } from "./bytesHash";
import {
  type ContextItem,
  type ContextKind,
  ContextItemSchema,
  scalarLength,
} from "../context/contextItem";
import { isPictureBytes, type ImportResult, type SourceEngine } from "./engine";
import { type FileDropPayload, fileDropHoldsAnything, readFileDropPayload } from "./fileDrop";
import { type ReadFile, readImportedFiles } from "./importedFiles";
import { INTAKE_TEXTS } from "./messages";
import { isCutOffPicture } from "./pictureEnd";
import {
  alreadyThereReason,
  nativeRefusalName,
  nativeRefusalReason,
  quoted,
  type Refusal,
  REFUSAL_TEXTS,
  refusalNotice,
} from "./refusals";

export const FILE_BYTE_LIMIT = 26_214_400;
export const TEXT_SOURCE_LIMIT = 100_000;

export type AddResult = {
  name: string;
  kind: "files" | "text" | "url" | "browser" | "snapshot";
  added: number;
  duplicates?: number;
  sourceIds?: string[];
};

export type AddOptions = { stayInWidget?: boolean };

/**
 * What a drop held besides the files read: refusals found before reading, and the files after
 * the first twelve (by name, or only counted).
 */
export type DropLeftovers = {
  refusals: readonly Refusal[];
  leftOut?: readonly string[];
  beyondLimit?: number;
};

export type TextSourceOptions = AddOptions & {
  kind?: ContextKind;
  source?: string;
  scope?: string;
  capturedAt?: string;
};

export type IntakeHost = {
  session: WorkspaceSession;
  engine: SourceEngine;
  role: "bar" | "workspace";
  setAvatar: (state: AvatarState) => void;
  runActive: () => boolean;
  showError: (text: string) => void;
  /** Said when nothing went wrong, such as a file that was already a source; else showError. */
  showNotice?: (text: string) => void;
  clearMessages?: () => void;
  /** Workspace page: back to the home view with the ask field focused. */
  afterFilesAdded?: () => void;
  /** Bar page: saves its state and opens the workspace window on the source. */
  openWorkspaceOn?: (sourceId: string) => Promise<void>;
};

/** One file taken: its source, the name of the source it was found as, a note about it. */
type Added = { id: string; existing?: string; note?: string };

/** Thrown inside a pass when its generation is no longer the current one. */
class Abandoned extends Error {
  override name = "Abandoned";
}

/** The workspace with that source attached to the next request again. */
export function selectSource(state: StoredWorkspace, id: string): StoredWorkspace {
  return {
    ...state,
    sources: state.sources.map((source) =>
      source.context.id === id && !source.context.selected
        ? { ...source, context: { ...source.context, selected: true } }
        : source,
    ),
  };
}

/**
 * The workspace naming the files of one addition that are still to be read; none left removes
 * the entry, and the last entry the field, so that an addition that ends before the autosave
 * leaves the stored text as it was.
 */
export function withReading(
  state: StoredWorkspace,
  addition: string,
  names: readonly string[],
): StoredWorkspace {
  const current = state.readingFiles?.[addition];
  if (names.length === 0) {
    if (current === undefined) return state;
    const { [addition]: _done, ...others } = state.readingFiles!;
    const next: StoredWorkspace = { ...state, readingFiles: others };
    if (Object.keys(others).length === 0) delete next.readingFiles;
    return next;
  }
  if (current?.length === names.length && current.every((name, i) => name === names[i]))
    return state;
  return { ...state, readingFiles: { ...state.readingFiles, [addition]: [...names] } };
}

function addSource(state: StoredWorkspace, record: StoredSource): StoredWorkspace {
  return { ...state, sources: [...state.sources, record], activeSource: record.context.id };
}

function firstIssue(failure: unknown): string {
  const issues = (failure as { issues?: { message?: string }[] }).issues;
  return issues?.[0]?.message ?? errorText(failure);
}

export class SourceIntake {
  private generation = 0;
  private controller = new AbortController();
  private pendingCount = 0;
  private refusedCount = 0;
  private readonly queue = new SerialQueue();
  private readonly listeners = new Set<() => void>();

  constructor(private readonly host: IntakeHost) {}

  /** Additions queued or running; the page shows "Reading …" while above zero. */
  get pending(): number {
    return this.pendingCount;
  }

  /**
   * Additions that refused a file or failed; a question that waited for the reading reads it
   * before and after, and is not sent without the file it waited for.
   */
  get refusals(): number {
    return this.refusedCount;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /** Abandons every pending addition and stops a file being read. */
  abandon(): void {
    this.generation += 1;
    this.controller.abort();
    this.controller = new AbortController();
  }

  get currentGeneration(): number {
    return this.generation;
  }

  private notify(): void {
    for (const listener of [...this.listeners]) listener();
  }

  private check(taken: number): void {
    if (taken !== this.generation) throw new Abandoned();
  }

  private async run<T>(work: (taken: number) => Promise<T>): Promise<T> {
    const taken = this.generation;
    return this.whilePending(() => this.queue.run(() => work(taken)));
  }

  /** Counts the work as a pending addition while it runs, whatever happens. */
  private async whilePending<T>(work: () => Promise<T>): Promise<T> {
    this.pendingCount += 1;
    this.notify();
    try {
      return await work();
    } finally {
      this.pendingCount -= 1;
      this.notify();
    }
  }

  /** Runs an addition's work and counts it as refused when it throws (abandoning is no refusal). */
  private async countingRefusal<T>(taken: number, work: () => Promise<T>): Promise<T> {
    try {
      return await work();
    } catch (failure) {
      if (taken === this.generation) this.refusedCount += 1;
      throw failure;
    }
  }

  /**
   * Runs one job in the serial queue of additions; `current()` turns false once the job's
   * generation was abandoned.
   */
  runJob<T>(work: (current: () => boolean) => Promise<T>): Promise<T> {
    return this.run((taken) => work(() => taken === this.generation));
  }

  private get session(): WorkspaceSession {
    return this.host.session;
  }

  private idleAvatar(): void {
    if (!this.host.runActive()) this.host.setAvatar("idle");
  }

  addFiles(
    files: readonly File[],
    origins: ReadonlyMap<File, string> = new Map(),
    options: AddOptions = {},
    leftovers: DropLeftovers = { refusals: [] },
  ): Promise<AddResult | undefined> {
    const leftOut = leftovers.leftOut ?? [];
    const beyond = Math.max(leftovers.beyondLimit ?? 0, leftOut.length);
    if (files.length === 0 && leftovers.refusals.length === 0 && beyond === 0)
      return Promise.resolve(undefined);
    const stay = options.stayInWidget === true;
    // Stored with the workspace until each file is read: an end in between is named at the
    // next start instead of losing the files without a word.
    const addition = crypto.randomUUID();
    const reading = (names: readonly string[]) =>
      this.session.update((state) => withReading(state, addition, names));
    reading(files.map((file) => file.name));
    return this.run(async (taken) => {
      let added = 0;
      let duplicates = 0;
      const ids: string[] = [];
      // A file that cannot be taken is named with its reason; the others are still read. A
      // file that is a source already is named too, but is no failure.
      const refusals: Refusal[] = [...leftovers.refusals];
      let refused = refusals.length;
      const notes: string[] = [];
      try {
        this.check(taken);
        this.host.clearMessages?.();
        this.host.setAvatar("receivingContext");
        for (const [index, file] of files.entries()) {
          this.check(taken);
          try {
            checkSourceLimits(this.session.state.sources);
            this.host.setAvatar("reading");
            const outcome = await this.addOneFile(file, origins.get(file), taken);
            if (outcome.note !== undefined) notes.push(outcome.note);
            if (outcome.existing === undefined) added += 1;
            else {
              duplicates += 1;
              refusals.push({
                name: file.name,
                reason: alreadyThereReason(file.name, outcome.existing),
              });
            }
            ids.push(outcome.id);
          } catch (failure) {
            if (failure instanceof Abandoned || taken !== this.generation) throw failure;
            refusals.push({ name: file.name, reason: errorText(failure) });
            refused += 1;
          } finally {
            reading(files.slice(index + 1).map((next) => next.name));
          }
        }
        this.check(taken);
        if (stay) {
          if (added + duplicates > 0) await this.session.saveNow();
        } else if (this.host.role === "bar" && ids[0] !== undefined)
          await this.host.openWorkspaceOn?.(ids[0]);
        this.check(taken);
      } catch (failure) {
        reading([]);
        this.idleAvatar();
        if (failure instanceof Abandoned || taken !== this.generation) {
          if (stay) throw new Error(localized(INTAKE_TEXTS.canceled), { cause: failure });
          return undefined;
        }
        const prefix =
          added === 1
            ? localized(INTAKE_TEXTS.oneFileRead)
            : added > 1
              ? `${added}${localized(INTAKE_TEXTS.filesRead)}`
              : "";
        const message = `${prefix}${errorText(failure)}`;
        this.refusedCount += 1;
        if (stay) throw new Error(message, { cause: failure });
        this.host.showError(message);
        return undefined;
      }
      this.idleAvatar();
      const notice = refusalNotice({
        total: files.length + leftovers.refusals.length + beyond,
        added,
        refusals,
        notes,
        leftOut,
        beyondLimit: beyond,
        free: SOURCE_LIMITS.count - this.session.state.sources.length,
      });
      if (this.host.role === "workspace" && added + duplicates > 0) this.host.afterFilesAdded?.();
      if (refused > 0 || beyond > 0) this.refusedCount += 1;
      if (notice !== undefined) {
        if (refused > 0 || beyond > 0 || notes.length > 0) {
          if (stay) throw new Error(notice);
          this.host.showError(notice);
        } else (this.host.showNotice ?? this.host.showError)(notice);
      }
      if (!stay) return undefined;
      const name =
        files.length === 1 ? files[0]!.name : `${files.length} ${localized(INTAKE_TEXTS.files)}`;
      return {
        name,
        kind: "files",
        added,
        ...(duplicates > 0 ? { duplicates } : {}),
        sourceIds: ids,
      };
    });
  }

  private async addOneFile(file: File, origin: string | undefined, taken: number): Promise<Added> {
    const head = new Uint8Array(await file.slice(0, 16).arrayBuffer());
    if (file.size <= FILE_BYTE_LIMIT && isPictureBytes(head))
      return this.addPicture(file, origin, taken);
    const result = await this.host.engine.importFile(file, { signal: this.controller.signal });
    this.check(taken);
    // Saving writes the PDF as base64: encoded now, in slices, the save finds it ready.
    if (result.pdfBytes !== undefined) await prepareWorkspaceBytes([result.pdfBytes]);
    this.check(taken);
    return this.addImported(result, origin);
  }

  private addImported(result: ImportResult, origin: string | undefined): Added {
    const record: StoredSource = {
      context: { ...result.context, selected: true },
      storedAt: new Date().toISOString(),
      warnings: [...result.warnings],
    };
    if (result.pdfBytes !== undefined) record.pdf = result.pdfBytes;
    if (result.table !== undefined) record.table = result.table;
    if (result.scanPages !== undefined) record.scanPages = result.scanPages;
    if (origin !== undefined) record.originToken = origin;
    const existing = this.session.state.sources.find(
      (source) =>
        source.context.hash === record.context.hash && source.context.kind === record.context.kind,
    );
    if (existing !== undefined) {
      this.session.update((state) => selectSource(state, existing.context.id));
      return { id: existing.context.id, existing: existing.context.name };
    }
    checkSourceLimits(this.session.state.sources, record);
    const document = result.document;
    this.session.update((state) => {
      const next = addSource(state, record);
      if (document === undefined) return next;
      next.documents = [...state.documents, document];
      next.sourceDocuments = { ...state.sourceDocuments, [record.context.id]: document.id };
      if (origin !== undefined)
        next.documentOrigins = { ...state.documentOrigins, [document.id]: origin };
      return next;
    });
    return { id: record.context.id };
  }

  private async addPicture(file: File, origin: string | undefined, taken: number): Promise<Added> {
    const name = Array.from(file.name).slice(0, 240).join("") || localized(INTAKE_TEXTS.picture);
    const raw = new Uint8Array(await file.arrayBuffer());
    const bytes = await this.host.engine.preparePicture(raw, name);
    const hash = await sha256Bytes(bytes);
    await prepareWorkspaceBytes([bytes]);
    this.check(taken);
    const existing = this.session.state.sources.find(
      (source) => source.context.kind === "snapshot" && source.context.hash === hash,
    );
    if (existing !== undefined) {
      this.session.update((state) => selectSource(state, existing.context.id));
      return { id: existing.context.id, existing: existing.context.name };
    }
    const context: ContextItem = {
      id: crypto.randomUUID(),
      kind: "snapshot",
      name,
      capturedAt: new Date().toISOString(),
      hash,
      scope: localized(INTAKE_TEXTS.pictureScope),
      text: "",
      selected: true,
      operations: ["preview"],
    };
    const warnings = [localized(INTAKE_TEXTS.pictureWarning)];
    // A cut-off picture is kept (the part that is there may be all the student needs), but
    // said so now and with the source.
    const cut = isCutOffPicture(raw)
      ? `${quoted(name)} ${localized(INTAKE_TEXTS.pictureCut)}`
      : undefined;
    if (cut !== undefined) warnings.unshift(cut);
    const record: StoredSource = {
      context,
      storedAt: new Date().toISOString(),
      warnings,
      snapshot: bytes,
    };
    if (origin !== undefined) record.originToken = origin;
    checkSourceLimits(this.session.state.sources, record);
    this.session.update((state) => addSource(state, record));
    return { id: context.id, ...(cut === undefined ? {} : { note: cut }) };
  }

  addTextSource(
    text: string,
    name: string,
    options: TextSourceOptions = {},
  ): Promise<AddResult | undefined> {
    const stay = options.stayInWidget === true;
    const kind = options.kind ?? "text";
    const resultKind: AddResult["kind"] =
      kind === "url" ? "url" : kind === "browser" ? "browser" : "text";
    return this.run(async (taken) => {
      try {
        this.check(taken);
        // The limits apply to a new source only, checked below: a text that is a source
        // already is selected again, also with every place taken (the other window may have
        // stored the same text moments before).
        if (text.trim() === "") throw new Error(localized(INTAKE_TEXTS.noText));
        // A browser capture was measured by the native bridge in Unicode scalar values.
        const length = kind === "browser" ? scalarLength(text) : text.length;
        if (length > TEXT_SOURCE_LIMIT) throw new Error(localized(INTAKE_TEXTS.tooLong));
        const hash = await sha256Hex(text);
        this.check(taken);
        const existing = this.session.state.sources.find(
          (source) =>
            source.context.hash === hash &&
            source.context.kind === kind &&
            source.context.source === options.source,
        );
        if (existing !== undefined) {
          this.session.update((state) => selectSource(state, existing.context.id));
          if (stay) {
            await this.session.saveNow();
            this.check(taken);
          }
          return {
            name: existing.context.name,
            kind: resultKind,
            added: 0,
            duplicates: 1,
            sourceIds: [existing.context.id],
          };
        }
        const parsed = ContextItemSchema.safeParse({
          id: crypto.randomUUID(),
          kind,
          name,
          capturedAt: options.capturedAt ?? new Date().toISOString(),
          hash,
          scope: options.scope ?? localized(INTAKE_TEXTS.pastedText),
          ...(options.source === undefined ? {} : { source: options.source }),
          text,
          selected: true,
          operations: kind === "url" ? ["preview", "ask"] : ["preview", "extract", "ask", "export"],
        });
        if (!parsed.success) throw new Error(firstIssue(parsed.error));
        const record: StoredSource = {
          context: parsed.data,
          storedAt: new Date().toISOString(),
          warnings: [],
        };
        checkSourceLimits(this.session.state.sources, record);
        this.session.update((state) => addSource(state, record));
        if (stay) {
          await this.session.saveNow();
          this.check(taken);
        } else if (this.host.role === "bar") {
          await this.host.openWorkspaceOn?.(record.context.id);
        }
        return { name, kind: resultKind, added: 1, sourceIds: [record.context.id] };
      } catch (failure) {
        if (failure instanceof Abandoned || taken !== this.generation) {
          if (stay) throw new Error(localized(INTAKE_TEXTS.canceled), { cause: failure });
          return undefined;
        }
        this.refusedCount += 1;
        if (stay) throw failure instanceof Error ? failure : new Error(errorText(failure));
        this.host.showError(errorText(failure));
        return undefined;
      }
    });
  }

  /** Runs `pick_files` or `read_dropped_files` and adds what it returns. */
  async readNativeFiles(
    command: "pick_files" | "read_dropped_files",
    args: Record<string, unknown> = {},
    options: AddOptions = {},
  ): Promise<AddResult | undefined> {
    if (command === "read_dropped_files") {
      const drop = readFileDropPayload(args);
      if (drop !== undefined) return this.readDroppedFiles(drop, options);
    }
    const taken = this.generation;
    const read = await this.countingRefusal(taken, () =>
      invokeNativeLarge(command, args).then(readImportedFiles),
    ).catch((failure: unknown) => {
      // A picked file the reader refused: say which one and why.
      const file = (failure as { file?: unknown } | null)?.file;
      if (typeof file !== "string" || file === "") throw failure;
      const refusals = [{ name: file, reason: nativeRefusalReason(failure) }];
      throw new Error(refusalNotice({ total: 1, added: 0, refusals }), { cause: failure });
    });
    if (taken !== this.generation) return undefined;
    const origins = new Map<File, string>();
    const files = read.map((one) => keepOrigin(one, origins));
    return this.addFiles(files, origins, options);
  }

  /**
   * Reads dropped files one by one, each with its own grant, so that a file the reader refuses
   * is named with its reason and never keeps the others out. Folders, paths that were not
   * granted and files after the first 12 are named in the same notice.
   */
  readDroppedFiles(
    drop: FileDropPayload,
    options: AddOptions = {},
  ): Promise<AddResult | undefined> {
    // Dropped files are being read from the moment they arrive: a question asked meanwhile
    // waits for them.
    const taken = this.generation;
    return this.whilePending(() =>
      this.countingRefusal(taken, () => this.readDropped(drop, options, taken)),
    );
  }

  private async readDropped(
    drop: FileDropPayload,
    options: AddOptions,
    taken: number,
  ): Promise<AddResult | undefined> {
    const refusals: Refusal[] = [];
    for (const folder of drop.folders ?? []) {
      refusals.push({ name: folder, reason: localized(REFUSAL_TEXTS.folder) });
    }
    for (const skipped of drop.skipped ?? []) {
      refusals.push({ name: skipped.name, reason: localized(REFUSAL_TEXTS[skipped.reason]) });
    }
    if (!fileDropHoldsAnything(drop)) {
      // Nothing usable was dropped: the reader says so in its own words.
      await invokeNative("read_dropped_files", { paths: [] });
      return undefined;
    }
    const replies = await Promise.allSettled(
      drop.paths.map((path) =>
        invokeNativeLarge("read_dropped_files", { paths: [path] }).then(readImportedFiles),
      ),
    );
    if (taken !== this.generation) return undefined;
    const origins = new Map<File, string>();
    const files: File[] = [];
    replies.forEach((reply, index) => {
      const path = drop.paths[index]!;
      if (reply.status === "rejected") {
        refusals.push({
          name: nativeRefusalName(reply.reason, path),
          reason: nativeRefusalReason(reply.reason),
        });
        return;
      }
      for (const one of reply.value) files.push(keepOrigin(one, origins));
    });
    const leftovers: DropLeftovers = { refusals };
    if (drop.beyondLimit !== undefined) leftovers.beyondLimit = drop.beyondLimit;
    if (drop.leftOut !== undefined) leftovers.leftOut = drop.leftOut;
    return this.addFiles(files, origins, options, leftovers);
  }
}

function keepOrigin(read: ReadFile, origins: Map<File, string>): File {
  if (read.originToken !== undefined) origins.set(read.file, read.originToken);
  return read.file;
}
