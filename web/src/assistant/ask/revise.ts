// Asking for a revision of a finished result: the result document goes in as a source of its
// own (the same text again is found, not added twice) and the instruction is asked with it, in
// the format of the run that made it.
import { documentToMarkdown, type TavroDocument } from "../../documents";
import { formatTime } from "../../i18n/format";
import { localized } from "../../i18n/language";
import type { AddOptions, AddResult, TextSourceOptions } from "../../sources/intake";
import type { AskOptions } from "./materials";
import { ASK_TEXTS as T } from "./texts";

export type RevisionHost = {
  ask: {
    readonly active: boolean;
    readonly run: { readonly format: string } | undefined;
    ask: (prompt: string, options?: AskOptions) => Promise<void>;
  };
  intake: {
    addTextSource: (
      text: string,
      name: string,
      options?: TextSourceOptions,
    ) => Promise<AddResult | undefined>;
  };
};

export async function reviseDocument(
  host: RevisionHost,
  document: TavroDocument,
  instruction: string,
  options: AddOptions = {},
): Promise<void> {
  if (instruction.trim() === "" || host.ask.active) return;
  const markdown = documentToMarkdown(document, { includeTitle: true });
  const added = await host.intake.addTextSource(markdown, document.title, {
    ...options,
    kind: "document",
    scope: `${localized(T.revisionScope)}${formatTime(document.updatedAt)}`,
  });
  const ids = added?.sourceIds ?? [];
  if (ids.length === 0) return;
  const format = host.ask.run?.format;
  await host.ask.ask(instruction, {
    extraSourceIds: ids,
    ...(format === undefined ? {} : { format }),
  });
}
