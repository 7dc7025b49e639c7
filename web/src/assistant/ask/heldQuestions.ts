// A question the student sent is kept in the stored workspace from the moment it is sent until
// it is in the conversation (or its run ended in this page): an end while it waits for a file
// being read, or before its run begins, must not lose it. The next start gives it back into the
// ask field, says it was not answered, and never sends it by itself.
import { localized } from "../../i18n/language";
import { quoted } from "../../sources/refusals";
import type { HeldQuestion, StoredWorkspace } from "../../workspace/types";

/** The files being read right now, by name: what a question sent now waits for. */
export function filesBeingRead(state: StoredWorkspace): string[] {
  return Object.values(state.readingFiles ?? {}).flat();
}

export function withHeldQuestion(
  state: StoredWorkspace,
  key: string,
  question: HeldQuestion,
): StoredWorkspace {
  return { ...state, heldQuestions: { ...state.heldQuestions, [key]: question } };
}

/**
 * The held question also waits for these files (their pages being recognised, say); the names
 * it named already keep their place. The same state when nothing is new.
 */
export function withHeldWaitsFor(
  state: StoredWorkspace,
  key: string,
  names: readonly string[],
): StoredWorkspace {
  const question = state.heldQuestions?.[key];
  if (question === undefined) return state;
  const added = names.filter((name) => !question.waitsFor.includes(name));
  if (added.length === 0) return state;
  return withHeldQuestion(state, key, {
    ...question,
    waitsFor: [...question.waitsFor, ...new Set(added)],
  });
}

/**
 * The ask field once a question that was not sent comes back into it: ahead of what the
 * student typed meanwhile, a blank line between, so both are there and neither is changed; a
 * field that holds the question already stays as it is.
 */
export function askTextWithQuestion(askText: string, question: string): string {
  if (question.trim() === "" || askText.includes(question.trim())) return askText;
  return askText === "" ? question : `${question}\n\n${askText}`;
}

/** Without the question; the field goes with its last entry, so the stored text is as before. */
export function withoutHeldQuestion(state: StoredWorkspace, key: string): StoredWorkspace {
  if (state.heldQuestions?.[key] === undefined) return state;
  const { [key]: _gone, ...others } = state.heldQuestions;
  const next: StoredWorkspace = { ...state, heldQuestions: others };
  if (Object.keys(others).length === 0) delete next.heldQuestions;
  return next;
}

export type GivenBack = { state: StoredWorkspace; askText: string; notice: string };

/**
 * The questions an end left held, oldest first, go back into the ask field ahead of what it
 * holds (a text it holds already is not added twice); the state no longer holds them.
 * Undefined when there are none.
 */
export function giveBackHeldQuestions(
  state: StoredWorkspace,
  askText: string,
): GivenBack | undefined {
  const held = Object.values(state.heldQuestions ?? {});
  if (held.length === 0) return undefined;
  held.sort((a, b) => a.sentAt.localeCompare(b.sentAt));
  const texts = [...new Set(held.map((question) => question.text.trim()))].filter(
    (text) => text !== "" && !askText.includes(text),
  );
  const { heldQuestions: _given, ...rest } = state;
  const joined = [...texts, ...(askText.trim() === "" ? [] : [askText])].join("\n\n");
  const waitedFor = [...new Set(held.flatMap((question) => question.waitsFor))];
  return { state: rest, askText: joined, notice: heldQuestionNotice(held.length, waitedFor) };
}

export function heldQuestionNotice(count: number, waitedFor: readonly string[]): string {
  const files = waitedFor.map(quoted).join(", ");
  const one = count === 1;
  const why =
    waitedFor.length === 0
      ? localized({
          de: one
            ? "Deine Frage wurde nicht mehr beantwortet, weil Tavro beendet wurde."
            : "Deine Fragen wurden nicht mehr beantwortet, weil Tavro beendet wurde.",
          en: one
            ? "Your question was not answered because Tavro ended."
            : "Your questions were not answered because Tavro ended.",
        })
      : localized({
          de: `${one ? "Deine Frage wartete" : "Deine Fragen warteten"} noch auf ${files} und ${one ? "wurde" : "wurden"} nicht mehr beantwortet, weil Tavro beendet wurde.`,
          en: `${one ? "Your question was" : "Your questions were"} still waiting for ${files} and ${one ? "was" : "were"} not answered because Tavro ended.`,
        });
  const again = localized({
    de: one
      ? "Sie steht wieder im Eingabefeld – sende sie erneut, wenn du möchtest."
      : "Sie stehen wieder im Eingabefeld – sende sie erneut, wenn du möchtest.",
    en: one
      ? "It is back in the ask field – send it again when you like."
      : "They are back in the ask field – send them again when you like.",
  });
  return `${why} ${again}`;
}
