// Asking for a revision of a finished result: the result document goes in as a source of its
// own (the same text again is found, not added twice), the student's sources it cited go in
// beside it, and the instruction is asked with them, in the format of the run that made it.
import type { TavroDocument } from "../../documents";
import { formatTime } from "../../i18n/format";
import { localized } from "../../i18n/language";
import type { AddOptions, AddResult, TextSourceOptions } from "../../sources/intake";
import type { StoredSource } from "../../workspace/types";
import type { AskOptions } from "./materials";
import { revisionMaterials } from "./revisionMaterials";
import { ASK_TEXTS as T } from "./texts";

export type RevisionHost = {
  session: { readonly state: { readonly sources: readonly StoredSource[] } };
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
  const materials = revisionMaterials(document, host.session.state.sources);
  const added = await host.intake.addTextSource(materials.markdown, document.title, {
    ...options,
    kind: "document",
    scope: `${localized(T.revisionScope)}${formatTime(document.updatedAt)}`,
  });
  const ids = added?.sourceIds ?? [];
  if (ids.length === 0) return;
  const format = host.ask.run?.format;
  await host.ask.ask(instruction, {
    extraSourceIds: [...ids, ...materials.sourceIds],
    revision: { passages: materials.passages, warnings: materials.warnings },
    ...(format === undefined ? {} : { format }),
  });
}
