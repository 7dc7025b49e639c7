// What the mascot can show: its states (as the native side accepts them) and the activities of a
// running task, each with its spoken label and glow colour.
import type { LocalizedText } from "../../i18n/language";
import { AVATAR_STATES, type AvatarState } from "../../sources/avatar";

export { AVATAR_STATES, type AvatarState };

export interface StateLook {
  label: LocalizedText;
  glow: number;
  /** Where the state's choreography is frozen under reduced motion, in seconds. */
  stillTime: number;
}

export const STATE_LOOKS: Readonly<Record<AvatarState, StateLook>> = {
  idle: { label: { de: "Bereit", en: "Ready" }, glow: 0xa8c6ff, stillTime: 0 },
  hover: { label: { de: "Hallo", en: "Hello" }, glow: 0xbcd4ff, stillTime: 2.5 },
  receivingContext: {
    label: { de: "Kontext wird hinzugefügt", en: "Adding context" },
    glow: 0x7fe0ff,
    stillTime: 1,
  },
  reading: {
    label: { de: "Dokument wird gelesen", en: "Reading the document" },
    glow: 0x8fb0ff,
    stillTime: 1,
  },
  thinking: { label: { de: "Denkt nach", en: "Thinking" }, glow: 0xa08cff, stillTime: 1 },
  writing: { label: { de: "Schreibt", en: "Writing" }, glow: 0x7fd8ff, stillTime: 2 },
  success: { label: { de: "Fertig", en: "Done" }, glow: 0x6ee7a8, stillTime: 3.5 },
  needsAttention: {
    label: { de: "Deine Aufmerksamkeit ist gefragt", en: "Needs your attention" },
    glow: 0xffc04d,
    stillTime: 1,
  },
  error: {
    label: { de: "Eine Aufgabe braucht Hilfe", en: "A task needs help" },
    glow: 0xff6b6b,
    stillTime: 4.4,
  },
  sleeping: { label: { de: "Ruht", en: "Resting" }, glow: 0x8f9bd6, stillTime: 1 },
};

export const AVATAR_ACTIVITIES = [
  "reading",
  "searching",
  "calculating",
  "planning",
  "writing",
  "talking",
  "converting",
  "scanning",
  "remembering",
] as const;

export type AvatarActivity = (typeof AVATAR_ACTIVITIES)[number];

export const ACTIVITY_LOOKS: Readonly<
  Record<AvatarActivity, { label: LocalizedText; glow: number }>
> = {
  reading: { label: { de: "liest", en: "reading" }, glow: 0x8fb0ff },
  searching: { label: { de: "sucht", en: "searching" }, glow: 0xffd36e },
  calculating: { label: { de: "rechnet", en: "calculating" }, glow: 0x7fe0c4 },
  planning: { label: { de: "plant", en: "planning" }, glow: 0xb4a0ff },
  writing: { label: { de: "schreibt", en: "writing" }, glow: 0x7fd8ff },
  talking: { label: { de: "antwortet", en: "answering" }, glow: 0xffb48a },
  converting: { label: { de: "wandelt um", en: "converting" }, glow: 0xff9ad5 },
  scanning: { label: { de: "scannt", en: "scanning" }, glow: 0x6ef0ff },
  remembering: { label: { de: "merkt sich etwas", en: "remembering" }, glow: 0xc59bff },
};

/** Activities are frozen here under reduced motion, in seconds. */
export const ACTIVITY_STILL_TIME = 1.2;

const ACTIVITY_STATES: ReadonlySet<AvatarState> = new Set([
  "idle",
  "hover",
  "reading",
  "thinking",
  "writing",
]);

/** An activity is only shown while the mascot is at rest or at work. */
export function activityShows(state: AvatarState, activity: AvatarActivity | null): boolean {
  return activity !== null && ACTIVITY_STATES.has(state);
}

const TOOL_ACTIVITIES: Readonly<Record<string, AvatarActivity>> = {
  read_source: "reading",
  list_sources: "reading",
  read_result: "reading",
  list_results: "reading",
  search_sources: "searching",
  calculate: "calculating",
  analyze_table: "calculating",
  set_plan: "planning",
  create_document: "writing",
  write: "writing",
  remember: "remembering",
  forget_memory: "remembering",
  ocr: "scanning",
  convert: "converting",
  talk: "talking",
};

/** The activity shown for the running task's tool or step, if it has one. */
export function toolActivity(tool: string | null | undefined): AvatarActivity | null {
  if (tool === null || tool === undefined) return null;
  return Object.hasOwn(TOOL_ACTIVITIES, tool) ? TOOL_ACTIVITIES[tool]! : null;
}

/** What a run shows it is doing: its tool's activity while it runs, else nothing. */
export function runActivity(
  run: { status: string; activityTool?: string | null } | undefined,
): AvatarActivity | null {
  return run?.status === "running" ? toolActivity(run.activityTool) : null;
}

export function isAvatarActivity(value: unknown): value is AvatarActivity {
  return typeof value === "string" && (AVATAR_ACTIVITIES as readonly string[]).includes(value);
}
