import { beforeEach, describe, expect, it } from "vitest";
import type { Citation, SourceReference } from "../../documents";
import { setLanguage } from "../../i18n/language";
import { numberedCitationLabel } from "./numberedCitations";

beforeEach(() => setLanguage("de"));

const ID = "0b0b7c39-5a9a-4d57-8d3c-4a1f6c6f1c11";
const citation = (label: string, page?: number): Citation => ({
  contextId: ID,
  quote: `Zitat ${label}`,
  label,
  ...(page === undefined ? {} : { page }),
});
const reference = ({ contextId, quote, label, page }: Citation): SourceReference => ({
  contextId,
  hash: "h",
  quote,
  label: label === "" ? "skript.pdf" : label,
  ...(page === undefined ? {} : { page }),
});

describe("the result view's citation buttons", () => {
  const s4 = citation("S4 · niederschlag.csv");
  const s1 = citation("S1 · skript.pdf · S. 2", 2);
  const s2 = citation("S2 · notiz.txt");
  const cloud = citation("Lexikon: Photosynthese");
  const unlabelled = citation("");
  // The source check kept S4, S1, the cloud's and the unlabelled citation, and dropped S2.
  const document = { sourceRefs: [s4, s1, cloud, unlabelled].map(reference) };

  it.each([
    ["a citation by its marker", s4, "1 · niederschlag.csv"],
    ["with its page", s1, "2 · skript.pdf · S. 2"],
    ["a citation without a marker by its passage", cloud, "3 · Lexikon: Photosynthese"],
    ["a citation without a label by its passage, named as listed", unlabelled, "4 · skript.pdf"],
    ["a citation the document has no entry for, as labelled", s2, "S2 · notiz.txt"],
  ])("number %s", (_case, cited, label) => {
    expect(numberedCitationLabel(document, cited)).toBe(label);
  });
});
