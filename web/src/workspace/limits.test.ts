import { afterEach, describe, expect, it } from "vitest";
import { type Language, setLanguage } from "../i18n/language";
import { checkSourceLimits, SOURCE_LIMITS } from "./limits";
import { source } from "./testing/fixtures";
import type { StoredSource } from "./types";

/** `count` stored sources, the last `detached` of them left unattached by a finished result. */
function stored(count: number, detached: number): StoredSource[] {
  return Array.from({ length: count }, (_, n) => {
    const entry = source(n + 1);
    entry.context.selected = n < count - detached;
    return entry;
  });
}

/** A source whose PDF bytes alone bring the total over the byte limit. */
function huge(n: number): StoredSource {
  return source(n, undefined, { pdf: new Uint8Array(SOURCE_LIMITS.bytes) });
}

function refusal(sources: StoredSource[], candidate?: StoredSource): string | undefined {
  try {
    checkSourceLimits(sources, candidate);
    return undefined;
  } catch (failure) {
    return (failure as Error).message;
  }
}

afterEach(() => setLanguage("de"));

describe("limit messages", () => {
  const cases: [string, Language, StoredSource[], StoredSource | undefined, string | undefined][] =
    [
      ["eleven sources leave room", "de", stored(11, 4), undefined, undefined],
      [
        "twelve attached sources",
        "de",
        stored(12, 0),
        undefined,
        "Maximal 12 Kontextquellen sind möglich. Entferne zuerst eine Quelle.",
      ],
      [
        "twelve with one not attached",
        "de",
        stored(12, 1),
        undefined,
        "Maximal 12 Kontextquellen sind möglich. Entferne zuerst eine Quelle. 1 deiner Quellen ist gespeichert, aber nicht angehängt.",
      ],
      [
        "twelve with five not attached",
        "de",
        stored(12, 5),
        undefined,
        "Maximal 12 Kontextquellen sind möglich. Entferne zuerst eine Quelle. 5 deiner Quellen sind gespeichert, aber nicht angehängt.",
      ],
      [
        "twelve attached sources",
        "en",
        stored(12, 0),
        undefined,
        "Tavro can work with up to 12 sources. Remove one first.",
      ],
      [
        "twelve with one not attached",
        "en",
        stored(12, 1),
        undefined,
        "Tavro can work with up to 12 sources. Remove one first. 1 of your sources is stored but not attached.",
      ],
      [
        "twelve with all of them not attached",
        "en",
        stored(12, 12),
        undefined,
        "Tavro can work with up to 12 sources. Remove one first. 12 of your sources are stored but not attached.",
      ],
      [
        "over 40 MB with nothing detached",
        "en",
        stored(2, 0),
        huge(3),
        "Your local sources would exceed 40 MB. Remove a large source first.",
      ],
      [
        "over 40 MB with two not attached",
        "de",
        [...stored(2, 2), huge(3)],
        source(4),
        "Der lokale Kontext überschreitet 40 MB. Entferne zuerst eine große Quelle. 2 deiner Quellen sind gespeichert, aber nicht angehängt.",
      ],
      [
        "over 40 MB with one not attached",
        "en",
        [huge(1), ...stored(1, 1)],
        undefined,
        "Your local sources would exceed 40 MB. Remove a large source first. 1 of your sources is stored but not attached.",
      ],
    ];

  it.each(cases)("%s (%s)", (_, language, sources, candidate, expected) => {
    setLanguage(language);
    expect(refusal(sources, candidate)).toBe(expected);
  });
});
