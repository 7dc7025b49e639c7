// What the bar says: its view, status line, speech bubble, activity line and placeholder,
// picked from the task, the drop flow and the mascot state. Pure, so each rule is tested
// without rendering.
import { localized } from "../../i18n/language";
import type { AvatarState } from "../../sources/avatar";
import type { DropPhase } from "./dropFlow";
import { plainReplyText } from "./plainReplyText";
import { WIDGET_TEXTS as T } from "./texts";

export type WidgetView = "center" | "working" | "reply" | "result" | "attached" | "failed" | "note";

export type WidgetTaskView = {
  status: "running" | "done" | "failed" | "cancelled";
  prompt: string;
  stream: string;
  activity?: string;
  step?: string;
  title?: string;
  format?: string;
  error?: string;
  needsSetup?: boolean;
  hasResult?: boolean;
  warning?: string;
  mode: "chat" | "document";
  reply?: string;
};

export type Attachment = { id: string; name: string; kind: string };

export function widgetView(
  drop: DropPhase,
  task: WidgetTaskView | undefined,
  attachments: readonly Attachment[],
  reading: boolean,
  warning?: string,
): WidgetView {
  if (drop !== "idle") return "center";
  if (task?.status === "running") return "working";
  if (task?.status === "done") return task.mode === "chat" ? "reply" : "result";
  if (task?.status === "failed" || task?.status === "cancelled") return "failed";
  // The status line then says "See the note": the note is what the panel shows.
  if (warning) return "note";
  if (attachments.length > 0 || reading) return "attached";
  return "center";
}

export function activityLine(task: WidgetTaskView | undefined): string {
  if (task !== undefined && task.stream !== "") return localized(T.writing);
  return task?.activity || task?.step || localized(T.working);
}

const QUIET: readonly AvatarState[] = [
  "idle",
  "hover",
  "sleeping",
  "success",
  "error",
  "needsAttention",
];

export function isBusy(state: AvatarState, task: WidgetTaskView | undefined): boolean {
  return task?.status === "running" || !QUIET.includes(state);
}

const STATE_LINES: Record<AvatarState, keyof typeof T> = {
  idle: "stateReady",
  hover: "stateReady",
  receivingContext: "stateTaking",
  reading: "stateReading",
  thinking: "stateThinking",
  writing: "stateWriting",
  success: "stateSuccess",
  needsAttention: "stateLook",
  error: "stateError",
  sleeping: "stateResting",
};

type ReadyKind = "file" | "text" | "link";

const READY_NAMES: Record<ReadyKind, readonly [keyof typeof T, keyof typeof T]> = {
  file: ["file", "files"],
  text: ["text", "texts"],
  link: ["link", "links"],
};

/** A text source (dropped or pasted, a text file, a browser page) is a text, a link a link. */
function readyKind(kind: string): ReadyKind {
  if (kind === "text" || kind === "browser") return "text";
  return kind === "url" ? "link" : "file";
}

/**
 * "1 file ready", "2 texts ready", "1 link ready": the attachments named by what they are; a mix
 * of kinds is counted as sources.
 */
function readyLine(attachments: readonly Pick<Attachment, "kind">[]): string {
  const count = attachments.length;
  const kinds = new Set(attachments.map((attachment) => readyKind(attachment.kind)));
  const [one, many] =
    kinds.size === 1 ? READY_NAMES[[...kinds][0]!] : (["source", "sources"] as const);
  return `${count} ${localized(T[count === 1 ? one : many])}${localized(T.ready)}`;
}

export function statusLine(input: {
  drop: DropPhase;
  task: WidgetTaskView | undefined;
  activity: string;
  warning: string | undefined;
  attachments: readonly Pick<Attachment, "kind">[];
  state: AvatarState;
  /** The bar holds changes it cannot store: it never claims its files are ready then. */
  unsaved?: boolean;
  /** The stored workspace is not loaded: the bar never says it is ready then. */
  loading?: boolean;
}): string {
  const { drop, task, warning, attachments, state } = input;
  if (drop === "preview") return localized(T.letGo);
  if (drop === "receiving") return localized(T.taking);
  if (drop === "accepted") return localized(T.added);
  if (drop === "error") return localized(T.pleaseLook);
  if (task?.status === "running") return input.activity;
  if (task?.status === "done") return localized(task.mode === "chat" ? T.answered : T.doneExcl);
  if (task?.status === "failed") return localized(T.needsYou);
  if (input.unsaved) return localized(T.notSaved);
  if (warning) return localized(T.seeNote);
  if (attachments.length > 0) return readyLine(attachments);
  if (input.loading && STATE_LINES[state] === "stateReady") return localized(T.stateLoading);
  return localized(T[STATE_LINES[state]]);
}

export type Bubble = { text: string; tone: "error" | "success" | "neutral" } | undefined;

export function speechBubble(input: {
  view: WidgetView;
  drop: DropPhase;
  message: string;
  warning: string | undefined;
  state: AvatarState;
  askOpen: boolean;
  hovered: boolean;
}): Bubble {
  const { view, drop, state } = input;
  if (view !== "center") return undefined;
  const tone =
    drop === "error" || state === "error"
      ? "error"
      : drop === "accepted" || state === "success"
        ? "success"
        : "neutral";
  let text: string | undefined;
  if (drop === "preview") text = localized(T.handItOver);
  else if (drop === "receiving") text = localized(T.gotIt);
  else if (drop === "accepted" || drop === "error") text = input.message;
  else if (input.warning && state === "error") text = localized(T.stuck);
  else if (input.warning && state === "needsAttention") text = localized(T.quickLook);
  else if (input.askOpen) text = localized(T.whatCanIDo);
  else if (input.hovered) text = localized(T.hiGiveFile);
  return text === undefined ? undefined : { text, tone };
}

export function askPlaceholder(
  hint: string | undefined,
  task: WidgetTaskView | undefined,
  attachments: number,
): string {
  if (hint) return hint;
  if (task?.status === "running") return localized(T.working);
  if (task?.status === "done")
    return localized(task.mode === "chat" ? T.replyPlaceholder : T.changePlaceholder);
  if (attachments > 0) return localized(T.withItPlaceholder);
  return localized(T.needPlaceholder);
}

/** The last 90 characters of the streamed answer as one line, for the collapsed pill. */
export function tickerText(stream: string): string {
  const line = plainReplyText(stream).replace(/\s+/g, " ").trim();
  return Array.from(line).slice(-90).join("");
}

const LIVE_LIMIT = 1_400;

/**
 * The live text as pieces: an extension of the previous text appends only the new piece;
 * old pieces go while the later ones alone exceed the limit; anything else starts over.
 */
export function livePieces(
  previous: readonly string[],
  previousText: string,
  text: string,
): string[] {
  if (previousText !== "" && text.startsWith(previousText)) {
    const pieces =
      text.length > previousText.length
        ? [...previous, text.slice(previousText.length)]
        : [...previous];
    const rest = () => pieces.slice(1).reduce((sum, piece) => sum + piece.length, 0);
    while (pieces.length > 1 && rest() > LIVE_LIMIT) pieces.shift();
    return pieces;
  }
  return text === "" ? [] : [text.slice(-LIVE_LIMIT)];
}
