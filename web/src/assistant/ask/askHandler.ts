// What runs when the student sends a request: wait for imports still being read, pick the
// materials, plan, then merge PDFs, convert a material or run the AI, and keep one run record
// the view shows as progress. A run belongs to its generation; a cancelled or replaced run
// changes nothing any more.
import {
  type Citation,
  createDocument,
  type SourceReference,
  type TavroDocument,
  validateDocument,
  validateSourceReference,
} from "../../documents";
import { linkedCitations, unknownCitations } from "../../documents/model/sections";
import { isUnsureWarning } from "../../documents/ocr/result";
import { withoutModelSourcesList } from "../../documents/polish/modelSources";
import {
  linkedCitationWarning,
  unknownCitationWarning,
} from "../../documents/worker/export/messages";
import { errorCodeTexts, errorText } from "../../i18n/errorTexts";
import { localized } from "../../i18n/language";
import type { AvatarState } from "../../sources/avatar";
import type { SourceEngine } from "../../sources/engine";
import { checkSourceLimits } from "../../workspace/limits";
import { STREAM_SAVE_MS, type WorkspaceSession } from "../../workspace/session";
import type { ChatMessage, StoredSource, StoredWorkspace } from "../../workspace/types";
import { isAbortError } from "../agent/abort";
import type {
  AssistantEvent,
  AssistantProgress,
  AssistantTaskResult,
  runAssistantTask,
} from "../agent/assistantTask";
import { type AiSelection, type AiStatusView, selectAiProvider } from "../agent/providers";
import { formatLabel, isResultFormat, type ResultFormat } from "../formats";
import { MEMORY_LIMIT } from "../persona";
import { checkCitation } from "../cloud/citationCheck";
import { selectContextExcerpts } from "../cloud/excerpts";
import type { runCloudTask } from "../cloud/runCloudTask";
import { type TaskEvent, TaskInputSchema } from "../cloud/taskSchemas";
import { buildCloudBrief, PROMPT_LIMIT } from "../planning/cloudBrief";
import { detectRequestedFormat, planRevision, planTask, type TaskPlan } from "../planning/planTask";
import { namedRevisionFormat } from "../planning/revisionFormat";
import { mentionsTextRecognition } from "../prompts/materialHints";
import { cutText, lowerDe } from "../text";
import { PRESENTATION_WORDS } from "../planning/vocabulary";
import { type ExportFile, isTableResult, type ResultExporter } from "./exporter";
import {
  agentSources,
  attachedImages,
  type AskOptions,
  conversationHistory,
  conversionDocument,
  earlierResults,
  personaOf,
  pickSources,
} from "./materials";
import { isResultSource, type Revision } from "./revisionMaterials";
import {
  buildSteps,
  failActive,
  needsRecognition,
  recognitionFinding,
  type TaskStep,
  withFileStep,
  withStep,
} from "./steps";
import {
  askTextWithQuestion,
  filesBeingRead,
  withHeldQuestion,
  withHeldWaitsFor,
  withoutHeldQuestion,
} from "./heldQuestions";
import { ASK_TEXTS as T, unmadeFormatNotice } from "./texts";

export type RunStatus = "running" | "done" | "failed" | "cancelled";

export type RunRecord = {
  id: string;
  prompt: string;
  plan: Exclude<TaskPlan, { kind: "need-prompt" }>;
  mode: "chat" | "document";
  format: ResultFormat;
  steps: TaskStep[];
  status: RunStatus;
  text: string;
  citations: Citation[];
  warnings: string[];
  sourceIds: string[];
  /** The run revises an earlier result (kept for a retry). */
  revision?: Revision;
  questionId?: string;
  answerId?: string;
  activityLabel?: string;
  activityTool?: string;
  agentPlan?: string[];
  documentId?: string;
  file?: ExportFile;
  fileVersion?: string;
  error?: string;
  /** The run failed because the AI is not set up yet. */
  needsSetup?: boolean;
  /** The answer is kept, but its end was lost to a broken connection. */
  incomplete?: boolean;
};

export type AskHost = {
  session: WorkspaceSession;
  intake: {
    readonly pending: number;
    readonly currentGeneration: number;
    /** Rises whenever an addition refuses a file or fails. */
    readonly refusals: number;
  };
  engine: SourceEngine;
  exporter: ResultExporter;
  native: boolean;
  readAiStatus: () => Promise<AiStatusView>;
  online: () => boolean;
  conversationId: () => string;
  runAgent?: (options: Parameters<typeof runAssistantTask>[0]) => Promise<AssistantTaskResult>;
  /** The signed-in session's access token while the cloud AI is available, else undefined. */
  cloudToken?: () => string | undefined;
  runCloud?: typeof runCloudTask;
  setAvatar: (state: AvatarState) => void;
  setView: (view: "chat" | "result") => void;
  setHint: (text: string) => void;
  focusAsk: () => void;
  askText: () => string;
  setAskText: (text: string) => void;
  showNotice?: (text: string) => void;
  /** Raised for every piece of streamed answer text. */
  onTalk?: () => void;
  /** Raised when a run ends with a document or a file. */
  onCelebrate?: () => void;
};

const IMPORT_POLL_MS = 80;
const IMPORT_WAIT_MS = 120_000;
const CITATION_LIMIT = 200;
const CLOUD_CONTEXT_BUDGET = 90_000;
const RECOGNITION_WARNINGS = 2;
const FINDING_LABELS = {
  none: T.noTextRecognised,
  sure: T.recognised,
  unsure: T.recognisedUnsure,
} as const;

/** A failure the student fixes in the settings rather than by trying again. */
class SetupNeeded extends Error {
  override name = "SetupNeeded";
}

/** The warnings in their first order, each once. */
export function distinctWarnings(warnings: readonly string[]): string[] {
  return [...new Set(warnings)];
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

export class AskHandler {
  private record: RunRecord | undefined;
  private generation = 0;
  private controller: AbortController | undefined;
  private waitingForImports = false;
  // The key of the sent question held in the stored workspace until it is in the conversation.
  private heldKey: string | undefined;
  // The run was cut off by the program's end before its question was in the conversation.
  private heldByEnd = false;
  // The program is ending: a question still held stays held for the next start.
  private ending = false;
  /** The prompt a failed run put back into the ask field, until a later run of it succeeds. */
  private restoredPrompt: string | undefined;
  private readonly listeners = new Set<() => void>();

  constructor(private readonly host: AskHost) {}

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  get run(): RunRecord | undefined {
    return this.record;
  }

  get active(): boolean {
    return this.record?.status === "running";
  }

  /** A request was taken and waits for the sources still being read; a second one is ignored. */
  get waiting(): boolean {
    return this.waitingForImports;
  }

  private setWaiting(value: boolean): void {
    this.waitingForImports = value;
    for (const listener of [...this.listeners]) listener();
  }

  /** `cutOff`: the run was stopped by the program's end, and its answer stays unfinished. */
  private publish(change: Partial<RunRecord>, cutOff = false): void {
    if (this.record === undefined) return;
    this.record = { ...this.record, ...change };
    const ended = change.status !== undefined && change.status !== "running";
    if (ended && !cutOff && this.record.answerId !== undefined)
      this.settleAnswer(this.record.answerId);
    // Several sources often bring the same warning (two scans: the same OCR note); it is said once.
    if (change.warnings !== undefined) this.record.warnings = distinctWarnings(change.warnings);
    for (const listener of [...this.listeners]) listener();
  }

  /** The first answer text: the request is understood and the writing starts. */
  private beginWriting(): void {
    this.step("think", "done", localized(T.understood));
    this.step("work", "active");
    this.publish({ activityTool: this.record!.mode === "chat" ? "talk" : "write" });
    this.host.setAvatar("writing");
  }

  /**
   * Adds the question and its empty answer to the conversation and stores the question at once.
   * The answer is marked unfinished until the run ends, so that one a crash or an end cut off is
   * told apart from a finished one.
   */
  private addExchange(
    questionId: string,
    answerId: string,
    prompt: string,
    conversationId: string,
  ): void {
    const now = new Date().toISOString();
    // The question is in the conversation from now on: it is no longer held apart.
    const held = this.heldKey;
    this.heldKey = undefined;
    this.host.session.update((current) => ({
      ...(held === undefined ? current : withoutHeldQuestion(current, held)),
      messages: [
        ...current.messages,
        { id: questionId, createdAt: now, conversationId, role: "user", text: prompt },
        {
          id: answerId,
          createdAt: now,
          conversationId,
          role: "assistant",
          text: "",
          unfinished: true,
        },
      ],
    }));
    this.host.session.saveWithin(0);
    this.publish({ questionId, answerId });
  }

  /** Streams a piece of answer text into the run and the conversation's answer message. */
  private appendAnswer(answerId: string, text: string): void {
    this.publish({ text: this.record!.text + text });
    this.updateMessage(answerId, (message) => ({ ...message, text: message.text + text }));
    // Kept while it streams: an end without warning loses at most the last moments of it.
    this.host.session.saveWithin(STREAM_SAVE_MS);
    this.host.onTalk?.();
  }

  /** The run ended in this page, however it ended: its answer is no longer unfinished. */
  private settleAnswer(answerId: string): void {
    const message = this.host.session.state.messages.find((entry) => entry.id === answerId);
    if (message?.unfinished !== true) return;
    this.updateMessage(answerId, ({ unfinished: _unfinished, ...rest }) => rest);
  }

  private step(id: string, state: TaskStep["state"], label?: string): void {
    if (this.record === undefined) return;
    this.publish({ steps: withStep(this.record.steps, id, state, label) });
  }

  /** Forgets the finished run, so the views no longer show it. */
  clear(): void {
    if (this.active || this.record === undefined) return;
    this.record = undefined;
    for (const listener of [...this.listeners]) listener();
  }

  /** Stops the running request; its files and sources stay as they are. */
  cancel(): void {
    this.stop(false);
  }

  private stop(cutOff: boolean): void {
    if (!this.active) return;
    this.generation += 1;
    this.controller?.abort();
    this.publish(
      { status: "cancelled", error: localized(T.cancelled), steps: failActive(this.record!.steps) },
      cutOff,
    );
    this.host.setAvatar("idle");
  }

  /**
   * The program is ending (the page is asked to write what it holds). A question not yet in
   * the conversation stays held, with the files it waited for, for the next start to give back
   * with its note: its wait or run stops here, and neither a refusal nor a failure that comes
   * in the last moments puts it into the ask field instead. A question already in the
   * conversation is the native side's to stop; its answer is told as cut off.
   */
  programEnding(): void {
    this.ending = true;
    if (this.heldKey === undefined) return;
    this.heldByEnd = true;
    this.stop(true);
  }

  async ask(prompt: string, options: AskOptions = {}): Promise<void> {
    if (this.active || this.waiting) return;
    const key = this.holdQuestion(prompt);
    this.heldByEnd = false;
    if (this.ending && key !== undefined) {
      // Sent in the program's last moments: held for the next start, as one sent before.
      this.heldByEnd = true;
      this.host.session.saveWithin(0);
      return;
    }
    try {
      await this.askHeld(prompt, options);
    } finally {
      // Kept when the end cut the run off: the next start gives it back.
      if (key !== undefined && !this.heldByEnd) {
        if (this.heldKey === key) this.heldKey = undefined;
        const { session } = this.host;
        const wasHeld = session.state.heldQuestions?.[key] !== undefined;
        session.update((state) => withoutHeldQuestion(state, key));
        // A held question that was written (while files were read) goes at once: an end right
        // after a converted or refused question must not give it back as unanswered.
        if (wasHeld) session.saveWithin(0);
      }
    }
  }

  /**
   * Keeps a sent question in the stored workspace, with the files it waits for, until it is in
   * the conversation; an end meanwhile must not lose it. Gives its key (none for an empty one).
   */
  private holdQuestion(prompt: string): string | undefined {
    if (prompt.trim() === "") return undefined;
    const key = crypto.randomUUID();
    this.heldKey = key;
    const { session } = this.host;
    session.update((state) =>
      withHeldQuestion(state, key, {
        text: prompt,
        sentAt: new Date().toISOString(),
        waitsFor: filesBeingRead(state),
      }),
    );
    // The reading may go on for a while: the question is written at once, as a question in
    // the conversation is.
    if (this.host.intake.pending > 0) session.saveWithin(0);
    return key;
  }

  private async askHeld(prompt: string, options: AskOptions): Promise<void> {
    if (this.host.intake.pending > 0 && !(await this.waitForImports(prompt))) return;
    const { session } = this.host;
    const picked = pickSources(session.state, options);
    // A revision goes to the AI whatever it says: its materials are no files to convert.
    const planned =
      options.revision === undefined
        ? planTask(
            prompt,
            picked.map((source) => ({ kind: source.context.kind, name: source.context.name })),
          )
        : planRevision(prompt, isResultFormat(options.format) ? options.format : "pdf");
    // A conversion of materials the student named is of those alone.
    const sources =
      planned.kind === "convert" && planned.materials !== undefined
        ? planned.materials.flatMap((index) => picked.slice(index, index + 1))
        : picked;
    if (planned.kind === "need-prompt") {
      this.host.setHint(localized(picked.length > 0 ? T.needPromptWithSources : T.needPrompt));
      this.host.focusAsk();
      return;
    }
    let plan = planned;
    // A revision's plan already holds the format it names, else the result's.
    if (
      options.revision === undefined &&
      plan.kind === "ai" &&
      isResultFormat(options.format) &&
      !detectRequestedFormat(prompt)
    )
      plan = { kind: "ai", format: options.format };

    this.host.setHint("");
    this.generation += 1;
    const generation = this.generation;
    const controller = new AbortController();
    this.controller = controller;
    const mode = plan.kind === "ai" ? "chat" : "document";
    this.record = {
      id: crypto.randomUUID(),
      prompt,
      plan,
      mode,
      format: plan.format,
      // The files read are the student's: a revised result is the run's own material.
      steps: buildSteps(
        plan,
        sources.filter((source) => source !== options.revision?.material),
      ),
      status: "running",
      text: "",
      citations: [],
      // Citations a revision could not carry over are named from the start.
      warnings: [...(options.revision?.warnings ?? [])],
      sourceIds: sources.map((source) => source.context.id),
      ...(options.revision === undefined ? {} : { revision: options.revision }),
    };
    this.publish({});
    this.host.setView(mode === "chat" ? "chat" : "result");
    this.host.setAvatar("reading");
    const alive = () => generation === this.generation;

    let selectionLabel: string | undefined;
    try {
      const used = await this.recognise(sources, controller.signal, alive);
      if (!alive()) return;
      let document: TavroDocument | undefined;
      let file: ExportFile | undefined;
      let origin: string | undefined;
      if (plan.kind === "merge-pdf") {
        this.step("work", "active");
        this.publish({ activityTool: "convert" });
        this.host.setAvatar("writing");
        file = await this.host.engine.mergePdfs(
          used
            .filter((source) => source.pdf !== undefined)
            .map((source) => ({ name: source.context.name, bytes: Uint8Array.from(source.pdf!) })),
          controller.signal,
        );
        if (!alive()) return;
        this.step("work", "done");
      } else if (plan.kind === "convert") {
        this.step("work", "active");
        this.publish({ activityTool: "convert" });
        this.host.setAvatar("writing");
        const tables = used.filter((source) => source.table !== undefined);
        if (isTableResult(plan.format) && used.length === 1 && tables.length === 1) {
          file = await this.host.exporter.exportTable(
            tables[0]!.table!,
            plan.format,
            0,
            controller.signal,
          );
        } else {
          document = validateDocument(conversionDocument(session.state, used));
          if (used.length === 1) origin = used[0]!.originToken;
        }
        if (!alive()) return;
        this.step("work", "done");
      } else {
        const outcome = await this.runAi(plan, prompt, used, controller.signal, alive, (label) => {
          selectionLabel = label;
        });
        if (outcome === undefined) return;
        document = outcome;
      }
      await this.finish(document, file, origin, controller.signal, alive);
    } catch (failure) {
      if (!alive()) return;
      if (controller.signal.aborted || isAbortError(failure)) {
        // Stopped without this page asking: the program is ending, and what the answer has
        // is stored as cut off by the end, as a crash would leave it.
        if (!controller.signal.aborted) this.heldByEnd = true;
        this.stop(!controller.signal.aborted);
        return;
      }
      this.fail(failure, selectionLabel);
    } finally {
      if (alive() && this.record?.status === "done") this.dropRestoredPrompt(prompt);
    }
  }

  /**
   * Once the prompt a failure put back has been answered, the ask field lets go of it, unless
   * the student has since changed it: otherwise the next question would be sent glued to it.
   */
  private dropRestoredPrompt(prompt: string): void {
    if (this.restoredPrompt !== prompt) return;
    this.restoredPrompt = undefined;
    if (this.host.askText() === prompt) this.host.setAskText("");
  }

  /**
   * A question that was not sent goes back into the ask field, so nothing is lost: ahead of
   * what the student typed meanwhile, which stays too, and the hint says so (after `why`).
   */
  private keepUnsentPrompt(prompt: string, why = ""): void {
    if (prompt.trim() === "") return;
    const typed = this.host.askText();
    const next = askTextWithQuestion(typed, prompt);
    if (next !== typed) {
      this.host.setAskText(next);
      if (typed === "") this.restoredPrompt = prompt;
    }
    // Set after the text: a changed field clears the hint.
    const back = typed === "" || next === typed ? T.questionBack : T.questionBackAbove;
    this.host.setHint(why === "" ? localized(back) : `${why} ${localized(back)}`);
  }

  /**
   * Waits until the files being read are in. False when the question must not go out: the
   * reading was reset (silently), took too long, or refused a file the question may be about
   * (the refusal's own notice says why); in the last two cases the question stays.
   */
  private async waitForImports(prompt: string): Promise<boolean> {
    this.setWaiting(true);
    const { intake } = this.host;
    const reset = intake.currentGeneration;
    const refused = intake.refusals;
    this.host.setHint(localized(T.waitingForImport));
    try {
      const deadline = Date.now() + IMPORT_WAIT_MS;
      while (intake.pending > 0) {
        // Held for the next start (see programEnding).
        if (this.ending) return false;
        if (intake.currentGeneration !== reset) return false;
        if (Date.now() >= deadline) {
          this.keepUnsentPrompt(prompt, localized(T.importTooSlow));
          return false;
        }
        await sleep(IMPORT_POLL_MS);
      }
      if (this.ending || intake.currentGeneration !== reset) return false;
      this.host.setHint("");
      if (intake.refusals === refused) return true;
      this.keepUnsentPrompt(prompt, localized(T.notSentRefused));
      return false;
    } finally {
      this.setWaiting(false);
    }
  }

  /** Recognises text where the run needs it; returns the sources as they are afterwards. */
  private async recognise(
    sources: StoredSource[],
    signal: AbortSignal,
    alive: () => boolean,
  ): Promise<StoredSource[]> {
    if (!this.record?.steps.some((step) => step.id === "ocr")) return sources;
    // Recognising pages takes a while: the question waiting for it is written first, naming
    // the files it now waits for, so an end meanwhile tells which.
    const key = this.heldKey;
    if (key !== undefined) {
      const names = sources.filter(needsRecognition).map((source) => source.context.name);
      this.host.session.update((state) => withHeldWaitsFor(state, key, names));
      this.host.session.saveWithin(0);
    }
    this.step("ocr", "active");
    this.publish({ activityTool: "ocr" });
    const updated = await this.host.engine.recognizeSourceText(sources, {
      signal,
      isCurrent: alive,
      onLabel: (label) => {
        if (alive()) this.publish({ activityLabel: label });
      },
      commit: (source) => {
        if (!alive()) return;
        const others = this.host.session.state.sources.filter(
          (entry) => entry.context.id !== source.context.id,
        );
        checkSourceLimits(others, source);
        this.host.session.update((state) => ({
          ...state,
          sources: state.sources.map((entry) =>
            entry.context.id === source.context.id ? source : entry,
          ),
        }));
      },
    });
    if (!alive()) return updated;
    const byId = new Map(updated.map((source) => [source.context.id, source]));
    this.host.session.update((state) => ({
      ...state,
      sources: state.sources.map((source) => byId.get(source.context.id) ?? source),
    }));
    const finding = recognitionFinding(sources, updated);
    this.step("ocr", finding === "none" ? "empty" : "done", localized(FINDING_LABELS[finding]));
    const recognitionWarnings = distinctWarnings(
      updated.flatMap((source) => source.warnings),
    ).filter((warning) => isUnsureWarning(warning) || mentionsTextRecognition(warning));
    // A reading the engine is unsure of is the one thing the student must know: its warning
    // comes before the standing ones, which every reading carries.
    const warnings = [
      ...recognitionWarnings.filter(isUnsureWarning),
      ...recognitionWarnings.filter((warning) => !isUnsureWarning(warning)),
    ].slice(0, RECOGNITION_WARNINGS);
    this.publish({ warnings });
    return updated;
  }

  private updateMessage(id: string, change: (message: ChatMessage) => ChatMessage): void {
    this.host.session.update((state) => ({
      ...state,
      messages: state.messages.map((message) => (message.id === id ? change(message) : message)),
    }));
  }

  private async runAi(
    plan: { kind: "ai"; format: ResultFormat },
    prompt: string,
    sources: StoredSource[],
    signal: AbortSignal,
    alive: () => boolean,
    onSelection: (label: string) => void,
  ): Promise<TavroDocument | undefined> {
    const { host } = this;
    this.step("think", "active");
    host.setAvatar("thinking");
    const token = host.cloudToken?.();
    if (token !== undefined) {
      if (!host.online()) throw new Error(localized(T.offline));
      return this.runCloud(plan, prompt, sources, token, signal, alive);
    }
    // The agent's code is loaded with the first request that needs it, not with the window.
    const run = host.runAgent ?? (await import("../agent/assistantTask")).runAssistantTask;
    const status = host.native ? await host.readAiStatus() : { providers: [] };
    if (!alive()) return undefined;
    const state = host.session.state;
    const selection: AiSelection | undefined = selectAiProvider(state.settings, status);
    // Without any AI set up the way on is the setup, online or not: a local one works offline.
    if (selection === undefined) {
      throw new SetupNeeded(
        host.native ? localized(errorCodeTexts.AI_NOT_CONFIGURED) : localized(T.desktopOnly),
      );
    }
    onSelection(selection.label);
    if (!host.online() && !selection.local) throw new Error(localized(T.offline));

    const requestId = this.record!.id;
    const conversationId = host.conversationId();
    const history = conversationHistory(state.messages, conversationId, state.documents);
    const answerId = crypto.randomUUID();
    this.addExchange(requestId, answerId, prompt, conversationId);

    let started = false;
    let result: { title: string; markdown: string } | undefined;
    const onEvent = (event: AssistantEvent) => {
      if (!alive()) return;
      if (event.type === "progress") {
        if (!started) this.step("think", "active");
      } else if (event.type === "text") {
        if (!started) {
          started = true;
          this.beginWriting();
        }
        this.appendAnswer(answerId, event.text);
      } else if (event.type === "citation") {
        if (this.record!.citations.length >= CITATION_LIMIT) return;
        this.publish({ citations: [...this.record!.citations, event.citation] });
        this.updateMessage(answerId, (message) => ({
          ...message,
          citations: [...(message.citations ?? []), event.citation],
        }));
      } else if (event.type === "result") {
        result = event;
      }
    };
    const onProgress = (event: AssistantProgress) => {
      if (!alive()) return;
      this.progress(event, answerId);
    };

    const resultIds = this.record!.revision?.resultSourceIds ?? [];
    const outcome = await run({
      request: {
        prompt: cutText(prompt, PROMPT_LIMIT),
        context: sources.map((source) => source.context),
      },
      sources: agentSources(sources, this.record!.revision?.resultSourceIds),
      results: earlierResults(state),
      format: plan.format,
      // The format the student named stays, whatever the model asks for.
      formatNamed:
        this.record!.revision === undefined
          ? detectRequestedFormat(prompt) !== undefined
          : namedRevisionFormat(prompt)?.kind === "format",
      history,
      selection,
      persona: personaOf(state),
      images: attachedImages(sources),
      signal,
      onEvent,
      onProgress,
      ...(this.record!.revision === undefined ? {} : { carried: this.record!.revision.passages }),
    });
    if (!alive()) return undefined;

    const rounds = localized(outcome.turns === 1 ? T.round : T.rounds);
    const tools = outcome.tools.length > 0 ? ` · ${[...new Set(outcome.tools)].join(", ")}` : "";
    this.updateMessage(answerId, (message) => ({
      ...message,
      status: `Agent · ${selection.label} · ${outcome.turns} ${rounds}${tools}`,
    }));
    this.publish({ format: outcome.format });
    // The chat marks a cut answer itself; a result document carries it as a warning.
    if (outcome.incomplete === true)
      this.publish({
        incomplete: true,
        warnings: [...this.record!.warnings, localized(T.incomplete)],
      });

    if (outcome.mode === "chat" && this.record!.mode === "chat") {
      const reply = outcome.reply.trim();
      if (reply === "") throw new Error(localized(T.noAnswer));
      this.updateMessage(answerId, (message) => ({ ...message, text: reply }));
      this.step("work", "done");
      this.publish({
        text: reply,
        status: "done",
        steps: this.record!.steps.filter((s) => s.id !== "file"),
      });
      host.setAvatar("success");
      return undefined;
    }
    if (result === undefined) throw new Error(localized(T.noDocument));
    const made = createDocument(result.title, result.markdown);
    // A passage an earlier result cited (read back with read_result) may come from a source
    // the run was not given; a Tavro result is never a cited source.
    const given = new Set(sources.map((source) => source.context.id));
    const citable = [
      ...sources,
      ...host.session.state.sources.filter((source) => !given.has(source.context.id)),
    ].filter((source) => !resultIds.includes(source.context.id) && !isResultSource(source.context));
    const references = this.record!.citations.flatMap((citation) => {
      try {
        return [
          validateSourceReference(
            citation,
            citable.map((source) => ({
              id: source.context.id,
              hash: source.context.hash,
              text: source.context.text,
              name: source.context.name,
              ...(source.context.source === undefined ? {} : { source: source.context.source }),
              ...(source.context.pages === undefined ? {} : { pages: source.context.pages }),
            })),
          ),
        ];
      } catch {
        return [];
      }
    });
    const document = arrivedDocument(
      made,
      references.slice(0, CITATION_LIMIT),
      citable.map((source) => source.context.name),
    );
    // A marker whose citation did not hold is printed as written, and one written as a link's
    // text as the link: the result says so.
    const unknown = unknownCitations(document);
    const linked = linkedCitations(document);
    if (unknown.length > 0 || linked.length > 0)
      this.publish({
        warnings: [
          ...this.record!.warnings,
          ...(unknown.length > 0 ? [unknownCitationWarning(unknown)] : []),
          ...(linked.length > 0 ? [linkedCitationWarning(linked)] : []),
        ],
      });
    this.step("work", "done");
    return document;
  }

  /** The question as a cloud task: excerpts out, streamed answer and checked citations in. */
  private async runCloud(
    plan: { kind: "ai"; format: ResultFormat },
    prompt: string,
    sources: StoredSource[],
    token: string,
    signal: AbortSignal,
    alive: () => boolean,
  ): Promise<TavroDocument | undefined> {
    const { host } = this;
    const run = host.runCloud ?? (await import("../cloud/runCloudTask")).runCloudTask;
    if (!alive()) return undefined;
    const requestId = this.record!.id;
    const budget = Math.floor(CLOUD_CONTEXT_BUDGET / Math.max(1, sources.length));
    const context = sources
      .filter(
        (source) => source.context.text.trim() !== "" || (source.context.pages?.length ?? 0) > 0,
      )
      .map((source) => selectContextExcerpts(source.context, prompt, undefined, budget));
    const input = TaskInputSchema.parse({
      requestId,
      prompt: buildCloudBrief(
        prompt,
        plan.format,
        sources.map((source) => ({ kind: source.context.kind, name: source.context.name })),
      ),
      context,
      research: false,
    });
    // With the run's own material (a revised result), so that a citation of it is told apart.
    const stored = new Set(host.session.state.sources.map((source) => source.context.id));
    const snapshot = [
      ...host.session.state.sources,
      ...sources.filter((source) => !stored.has(source.context.id)),
    ];
    const resultIds = new Set(
      sources
        .filter(
          (source) =>
            isResultSource(source.context) ||
            this.record!.revision?.resultSourceIds.includes(source.context.id) === true,
        )
        .map((source) => source.context.id.toLowerCase()),
    );
    const conversationId = host.conversationId();
    const answerId = crypto.randomUUID();
    this.addExchange(requestId, answerId, prompt, conversationId);

    let started = false;
    let result: { title: string; markdown: string } | undefined;
    let failed: string | undefined;
    const references: SourceReference[] = [];
    const onEvent = (event: TaskEvent) => {
      if (!alive()) return;
      if (event.type === "progress") {
        if (!started) this.step("think", "active");
      } else if (event.type === "text") {
        if (!started) {
          started = true;
          this.beginWriting();
        }
        this.appendAnswer(answerId, event.text);
      } else if (event.type === "citation") {
        if (references.length >= CITATION_LIMIT) return;
        let reference: SourceReference;
        try {
          reference = checkCitation(event.citation, input.context, snapshot);
        } catch {
          return;
        }
        // A Tavro result given to the run is read, never cited.
        if (resultIds.has(reference.contextId.toLowerCase())) {
          const warning = localized(T.resultCited);
          if (!this.record!.warnings.includes(warning))
            this.publish({ warnings: [...this.record!.warnings, warning] });
          return;
        }
        references.push(reference);
        this.publish({ citations: [...this.record!.citations, event.citation] });
        this.updateMessage(answerId, (message) => ({
          ...message,
          citations: [...(message.citations ?? []), event.citation],
          sourceRefs: [...(message.sourceRefs ?? []), reference],
        }));
      } else if (event.type === "result") {
        result = { title: event.title, markdown: event.markdown };
      } else if (event.type === "error") {
        failed = event.message;
      }
    };
    await run(host.session.state.settings, token, input, onEvent, signal);
    if (!alive()) return undefined;
    this.updateMessage(answerId, (message) => ({ ...message, status: "Tavro Cloud" }));
    if (failed !== undefined) throw new Error(failed);
    if (result === undefined && this.record!.mode === "chat") {
      const reply = this.record!.text.trim();
      if (reply === "") throw new Error(localized(T.noAnswer));
      this.step("work", "done");
      this.publish({
        status: "done",
        steps: this.record!.steps.filter((step) => step.id !== "file"),
      });
      host.setAvatar("success");
      return undefined;
    }
    if (result === undefined) throw new Error(localized(T.noDocument));
    if (this.record!.mode === "chat") {
      this.publish({ mode: "document", steps: withFileStep(this.record!.steps, plan.format) });
      host.setView("result");
    }
    const document = arrivedDocument(
      createDocument(result.title, result.markdown),
      references,
      snapshot
        .filter((source) => !resultIds.has(source.context.id.toLowerCase()))
        .map((source) => source.context.name),
    );
    this.step("work", "done");
    return document;
  }

  private progress(event: AssistantProgress, answerId: string): void {
    const { host } = this;
    const record = this.record!;
    switch (event.type) {
      case "memory": {
        host.session.update((state) => {
          const others = state.settings.memories.filter((memory) => memory.id !== event.memory.id);
          const memories =
            event.action === "saved" ? [...others, event.memory].slice(-MEMORY_LIMIT) : others;
          return { ...state, settings: { ...state.settings, memories } };
        });
        const prefix = localized(event.action === "saved" ? T.remembered : T.forgotten);
        host.showNotice?.(`${prefix}${event.memory.text}`);
        break;
      }
      case "activity": {
        this.publish({ activityLabel: event.label, activityTool: event.tool });
        if (record.steps.some((step) => step.id === "think" && step.state === "active"))
          this.step("think", "active", event.label);
        host.setAvatar(
          event.tool === "read_source" || event.tool === "search_sources" ? "reading" : "thinking",
        );
        break;
      }
      case "plan":
        this.publish({ agentPlan: event.steps });
        break;
      case "warnings":
        this.publish({ warnings: [...record.warnings, ...event.warnings] });
        break;
      case "reset":
        this.publish({ text: "" });
        this.updateMessage(answerId, (message) => ({ ...message, text: "" }));
        this.step("work", "pending");
        this.step("think", "active");
        host.setAvatar("thinking");
        break;
      case "delivery": {
        const steps = withFileStep(record.steps, event.format);
        this.publish({ format: event.format, mode: "document", steps });
        host.setView("result");
        break;
      }
    }
  }

  /** Stores the result, makes its file and ends the run. */
  private async finish(
    document: TavroDocument | undefined,
    made: ExportFile | undefined,
    origin: string | undefined,
    signal: AbortSignal,
    alive: () => boolean,
  ): Promise<void> {
    const { host } = this;
    if (!this.record!.steps.some((step) => step.id === "file"))
      this.publish({ steps: withFileStep(this.record!.steps, this.record!.format) });
    const record = this.record!;
    this.step("file", "active");
    if (document !== undefined) {
      // Stored before the file is written: a writer that fails must not lose the result.
      host.session.update((state) => storeResult(state, document, origin, record));
      this.publish({ documentId: document.id });
    }
    let file = made;
    const warnings = [...record.warnings];
    if (file === undefined && document !== undefined) {
      const format = this.record!.format;
      const workbook = isTableResult(format) ? host.exporter.tableWorkbook(document) : undefined;
      if (isTableResult(format) && workbook !== undefined) {
        file = await host.exporter.exportTable(workbook, format, 0, signal);
      } else {
        if (isTableResult(format)) {
          // The file is a Word file: the step and the main save button say so, as the notice does.
          warnings.push(localized(T.noTable));
          this.publish({ format: "docx", steps: withFileStep(this.record!.steps, "docx") });
        }
        const documentFormat = isTableResult(format) ? "docx" : format === "md" ? "md" : format;
        file = await host.exporter.exportDocument(document, documentFormat, signal);
      }
      // Slides or a presentation were asked for: the student learns what they got instead.
      const named = record.revision === undefined ? namedRevisionFormat(record.prompt) : undefined;
      if (named?.kind === "unmade") {
        const presentation = PRESENTATION_WORDS.includes(lowerDe(named.word));
        const label = formatLabel(this.record!.format);
        warnings.unshift(localized(unmadeFormatNotice(named.word, presentation, label)));
      }
    }
    if (!alive()) return;
    // The file's writer names the same unlisted citations the run already named.
    for (const warning of file?.warnings ?? [])
      if (!warnings.includes(warning)) warnings.push(warning);
    const used = new Set(record.sourceIds);
    host.session.update((state) => ({
      ...state,
      sources: state.sources.map((source) =>
        used.has(source.context.id) && source.context.selected
          ? { ...source, context: { ...source.context, selected: false } }
          : source,
      ),
    }));
    this.step("file", "done");
    this.publish({
      status: "done",
      ...(file === undefined ? {} : { file }),
      ...(document === undefined ? {} : { fileVersion: document.updatedAt }),
      warnings,
    });
    host.setAvatar("success");
    host.onCelebrate?.();
  }

  private fail(failure: unknown, service: string | undefined): void {
    const setup = failure instanceof SetupNeeded;
    const message = failure instanceof Error ? failure.message : errorText(failure, service);
    this.publish({
      status: "failed",
      error: message,
      steps: failActive(this.record!.steps),
      ...(setup ? { needsSetup: true } : {}),
    });
    this.host.setAvatar(setup ? "needsAttention" : "error");
    if (setup) this.host.setView("result");
    const { prompt, questionId } = this.record!;
    if (this.host.askText() === "") {
      this.host.setAskText(prompt);
      this.restoredPrompt = prompt;
    } else if (questionId === undefined) {
      // Never in the conversation: what the student typed since must not cost them the question.
      this.keepUnsentPrompt(prompt);
    }
  }
}

/**
 * The answer's document as it arrives, with the references its citations gave: the sources
 * list the model wrote itself goes now, once, since Tavro writes its own below the text. The
 * names of the sources the run could cite tell its entries, also of sources it did not cite.
 */
export function arrivedDocument(
  made: TavroDocument,
  references: readonly SourceReference[],
  sourceNames: readonly string[] = [],
): TavroDocument {
  const document = validateDocument({ ...made, sourceRefs: [...references] });
  const blocks = withoutModelSourcesList(document, sourceNames);
  return { ...document, ...(blocks.length === 0 ? {} : { blocks }), modelListTaken: true };
}

/** The workspace with a new result: stored, linked, last in the history and opened. */
export function storeResult(
  state: StoredWorkspace,
  document: TavroDocument,
  origin: string | undefined,
  record: Pick<RunRecord, "answerId">,
): StoredWorkspace {
  const documents = state.documents.some((entry) => entry.id === document.id)
    ? state.documents.map((entry) => (entry.id === document.id ? document : entry))
    : [...state.documents, document];
  const next: StoredWorkspace = {
    ...state,
    documents,
    resultIds: [...(state.resultIds ?? []).filter((id) => id !== document.id), document.id],
    activeDoc: document.id,
  };
  if (origin !== undefined)
    next.documentOrigins = { ...state.documentOrigins, [document.id]: origin };
  if (record.answerId !== undefined) {
    next.messages = state.messages.map((message) =>
      message.id === record.answerId ? { ...message, documentId: document.id } : message,
    );
  }
  return next;
}
