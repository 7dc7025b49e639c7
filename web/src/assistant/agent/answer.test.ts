import { beforeEach, describe, expect, it } from "vitest";
import type { ContextItem } from "../../context/contextItem";
import { setLanguage } from "../../i18n/language";
import type { Evidence } from "../evidence";
import { publicSourceUrl } from "../sources";
import { collectCitations, removeUnbackedMarkers, stripThinkTags } from "./citations";
import { selectAgentExcerpts } from "./excerpts";
import { normalizeAiStatus, selectAiProvider } from "./providers";
import { splitResultTitle } from "./resultTitle";

beforeEach(() => setLanguage("de"));

const ID = "11111111-1111-4111-8111-111111111111";

describe("citations", () => {
  const evidence: Evidence[] = [1, 2, 3, 4, 5].map((n) => ({
    id: `S${n}`,
    contextId: ID,
    name: "skript.pdf",
    hash: "h",
    quote: `Passage ${n}`,
    ...(n === 3 ? { page: 7 } : {}),
  }));

  it.each([
    ["Er nutzt. [S9] Dabei", "Er nutzt. Dabei"],
    ["in the cell [S9].", "in the cell."],
    ["Wort[S9] danach", "Wort danach"],
    ["[S9] Am Zeilenanfang\nund [S9]\tweiter", "Am Zeilenanfang\nund weiter"],
    ["Quelle [S9][S3].", "Quelle [S3]."],
    ["Quelle [S9] [S9] danach", "Quelle danach"],
  ])("closes up the blanks an invented marker leaves: %j", (text, expected) => {
    expect(removeUnbackedMarkers(text, evidence)).toBe(expected);
  });

  it.each([
    ["a list", "Stroma [S1, S3].", "Stroma [S1][S3]."],
    ["a list with an invented source", "Stroma [S3, S9].", "Stroma [S3]."],
    ["a range", "Lava [S2–4].", "Lava [S2][S3][S4]."],
    ["a range running past the passages", "Lava [S4-S6] heiß", "Lava [S4][S5] heiß"],
    ["a list of invented sources only", "Lava [S8, S9] heiß", "Lava heiß"],
    ["a fenced code block", "```\nsiehe [S9], [S1, S3]\n```", "```\nsiehe [S9], [S1, S3]\n```"],
    ["a code span", "Schreib `[S9]` [S9].", "Schreib `[S9]`."],
  ])("reads %s as the document will: %j", (_case, text, expected) => {
    expect(removeUnbackedMarkers(text, evidence)).toBe(expected);
  });

  it("cites each source in the order the document first cites it, never from code", () => {
    const markdown = removeUnbackedMarkers(
      "```\nsiehe [S5]\n```\n\n## Gletscher [S2]\n\nStroma [S1, S2]. Lava [S3–4] `[S5]`.\n\n| a |\n|---|\n| [S4] [S4] [S1] |",
      evidence,
    );
    expect(collectCitations(markdown, evidence).map((citation) => citation.label)).toEqual([
      "S2 · skript.pdf",
      "S1 · skript.pdf",
      "S3 · skript.pdf · S. 7",
      "S4 · skript.pdf",
    ]);
  });

  it("keeps backed markers, drops invented ones and cites each passage once", () => {
    const text = removeUnbackedMarkers("Erstens [S3]. Zweitens [S9]. Wieder [S3][S1].", evidence);
    expect(text).toBe("Erstens [S3]. Zweitens. Wieder [S3][S1].");
    expect(collectCitations(text, evidence)).toEqual([
      {
        contextId: ID,
        quote: "Passage 3",
        label: "S3 · skript.pdf · S. 7",
        page: 7,
        sourceHash: "h",
      },
      { contextId: ID, quote: "Passage 1", label: "S1 · skript.pdf", sourceHash: "h" },
    ]);
  });

  it("hands on only citations that pass the shared record check", () => {
    const broken: Evidence[] = [
      { id: "S1", contextId: "not-a-uuid", name: "x", hash: "h", quote: "q" },
    ];
    expect(collectCitations("[S1]", broken)).toEqual([]);
  });

  it.each([
    ["<think>plan</think>Antwort", "Antwort"],
    ["A<think>x</think>B<think>offen", "AB"],
    ["  </think>Antwort", "Antwort"],
    ["kein Denken", "kein Denken"],
  ])("strips think sections from %j", (raw, clean) => {
    expect(stripThinkTags(raw)).toBe(clean);
  });
});

describe("splitResultTitle", () => {
  it.each([
    ["# Lernzettel\n\nText", "Lernzettel", "Text"],
    ["\ufeff  \n## **Zell**_biologie_ [S1][^2]\nText", "Zellbiologie", "Text"],
    ["# Ergebnis [S1, S3]\nText", "Ergebnis", "Text"],
    ["# Gletscher [S2–4] und Eis\nText", "Gletscher und Eis", "Text"],
    ["Zellteilung\n===========\n\nMitose", "Zellteilung", "Mitose"],
    ["Einleitung\n\n# Titel\nText", "Titel", "Einleitung\n\n# Titel\nText"],
    // A Markdown fence holding a heading is read as the reader reads it: as if not there.
    ["```md\n# Kein Titel\n```\n# Echter Titel\nx", "Kein Titel", "# Echter Titel\nx"],
    ["```markdown\n# Klima [S1]\n\nText [S1].\n```", "Klima", "Text [S1]."],
    [
      "```text\n# Code\n```\n# Echter Titel\nx",
      "Echter Titel",
      "```text\n# Code\n```\n# Echter Titel\nx",
    ],
    [
      "> # Zitat\n    # Code\n- Liste\n---\n# Danach\nx",
      "Danach",
      "> # Zitat\n    # Code\n- Liste\n---\n# Danach\nx",
    ],
    ["# Nur Titel", "Nur Titel", "# Nur Titel"],
    ["# \n# `a_b` und\u200b\u202e ä\n\nText", "a_b und ä", "# \n# `a_b` und\u200b\u202e ä\n\nText"],
    ["Ohne Überschrift", "Tavro-Ergebnis", "Ohne Überschrift"],
    ["### Ende ###  \nText", "Ende", "Text"],
    ["# a # #\nText", "a #", "Text"],
    ["# C#\nText", "C#", "Text"],
    ["#Kein Titel\n####### Auch nicht", "Tavro-Ergebnis", "#Kein Titel\n####### Auch nicht"],
  ])("%j", (markdown, title, body) => {
    expect(splitResultTitle(markdown)).toEqual({ title, body });
  });

  // Inputs that once took seconds each: long runs of blanks around the heading text.
  it.each([
    ["blanks after the text", `# Titel${" ".repeat(80_000)}x\nText`, "Titel x", "Text"],
    ["blanks before closing hashes", `# Titel${"\t".repeat(80_000)}#\nText`, "Titel", "Text"],
    ["blanks only", `#${" ".repeat(80_000)}x`, "x", `#${" ".repeat(80_000)}x`],
  ])("reads a heading with %s in one pass", (_case, markdown, title, body) => {
    expect(splitResultTitle(markdown)).toEqual({ title, body });
  });

  it("shortens a long title at a word end and keeps the whole text as body", () => {
    const heading = `${"Wort ".repeat(30)}Ende`;
    const { title, body } = splitResultTitle(`# ${heading}\n\nText`);
    expect(title.length).toBeLessThanOrEqual(100);
    expect(title).toMatch(/Wort…$/);
    expect(body).toBe(`# ${heading}\n\nText`);
  });

  it("never cuts inside a grapheme", () => {
    const { title } = splitResultTitle(`# ${"👍🏽".repeat(60)}`);
    expect(title.endsWith("👍🏽…")).toBe(true);
  });

  it("uses the English fallback title in English", () => {
    setLanguage("en");
    expect(splitResultTitle("plain").title).toBe("Tavro result");
  });
});

describe("selectAgentExcerpts", () => {
  const item = (overrides: Partial<ContextItem>): ContextItem => ({
    id: ID,
    kind: "text",
    name: "notiz",
    capturedAt: "2027-03-15T10:00:00Z",
    hash: "h",
    scope: "Text",
    text: "",
    selected: true,
    operations: ["ask"],
    ...overrides,
  });

  it("takes the best chunk of each source first, then the next best, in reading order", () => {
    const filler = "Füllwort ".repeat(140); // > 1,200 characters of nothing relevant
    const many = item({
      id: "22222222-2222-4222-8222-222222222222",
      name: "lang",
      text: `${filler}Mitose Phasen ${filler}`.repeat(15),
    });
    const small = item({
      name: "kurz",
      text: "Etwas ganz anderes.",
      source: "https://uni.beispiel.de/kurz",
    });
    const off = item({
      id: "33333333-3333-4333-8333-333333333333",
      name: "aus",
      text: "Mitose",
      selected: false,
    });
    const excerpts = selectAgentExcerpts({
      prompt: "Erkläre die Phasen der Mitose",
      context: [many, small, off],
    });

    expect(excerpts).toHaveLength(20);
    expect(excerpts.map((excerpt) => excerpt.id)).toEqual(
      Array.from({ length: 20 }, (_, i) => `S${i + 1}`),
    );
    expect(excerpts.filter((excerpt) => excerpt.name === "kurz")).toEqual([
      expect.objectContaining({
        quote: "Etwas ganz anderes.",
        sourceUrl: "https://uni.beispiel.de/kurz",
      }),
    ]);
    expect(excerpts.some((excerpt) => excerpt.name === "aus")).toBe(false);
    // The short source comes after the long one: reading order, not score order.
    expect(excerpts.at(-1)!.name).toBe("kurz");
    expect(
      excerpts.filter((excerpt) => excerpt.quote.includes("Mitose")).length,
    ).toBeGreaterThanOrEqual(15);
  });

  it("reads pages with their numbers and segments only within their range", () => {
    const paged = item({ kind: "pdf", pages: [{ number: 4, text: "Seite vier" }] });
    const segmented = item({ text: "AAAAsichtbarBBBB", textSegments: [{ start: 4, end: 12 }] });
    const excerpts = selectAgentExcerpts({ prompt: "x", context: [paged, segmented] });
    expect(excerpts.map((excerpt) => [excerpt.quote, excerpt.page])).toEqual([
      ["Seite vier", 4],
      ["sichtbar", undefined],
    ]);
  });
});

describe("publicSourceUrl", () => {
  it.each([
    ["https://uni.beispiel.de/skript", true],
    ["https://uni.beispiel.de:443/skript", true],
    ["http://uni.beispiel.de/skript", false],
    ["https://nutzer:geheim@uni.beispiel.de/", false],
    ["https://uni.beispiel.de:8443/", false],
    ["https://192.168.1.10/", false],
    ["https://[::1]/", false],
    ["https://intranet/", false],
    ["https://drucker.local/", false],
    ["https://dev.localhost/", false],
    ["https://seite.example/", false],
    ["https://wiki.internal/", false],
    [`https://uni.beispiel.de/${"x".repeat(2_100)}`, false],
    ["kein link", false],
  ])("%s → %s", (address, kept) => {
    expect(publicSourceUrl(address)).toBe(kept ? address : undefined);
  });
});

describe("providers", () => {
  const status = (configured: Record<string, boolean>) =>
    normalizeAiStatus({
      configured: false,
      provider: "GLM Coding Plan",
      model: "glm-5.3",
      providers: Object.entries(configured).map(([id, on]) => ({
        id,
        label: id.toUpperCase(),
        configured: on,
        local: id === "ollama",
      })),
    });

  it("reads the status strictly and the older single form as zai", () => {
    expect(
      normalizeAiStatus({
        providers: [
          { id: "openai", label: "OpenAI", configured: true, local: false },
          { id: "unbekannt", label: "?", configured: true, local: false },
          { id: "gemini", configured: "ja" },
          { id: "ollama", configured: true },
        ],
      }),
    ).toEqual({
      providers: [
        { id: "openai", label: "OpenAI", configured: true, local: false },
        { id: "ollama", label: "Ollama", configured: true, local: true },
      ],
    });
    expect(normalizeAiStatus({ configured: true, provider: "GLM Coding Plan" })).toEqual({
      providers: [{ id: "zai", label: "GLM", configured: true, local: false }],
    });
    expect(normalizeAiStatus(null)).toEqual({ providers: [] });
    expect(normalizeAiStatus({ provider: "x" })).toEqual({ providers: [] });
  });

  it.each([
    [
      "the chosen, configured provider with its model",
      { aiProvider: "openai", aiModel: "gpt-5.9", aiEffort: "max" },
      { openai: true, tavro: true },
      { provider: "openai", model: "gpt-5.9", effort: "max" },
    ],
    [
      "the fallback model when none is set",
      { aiProvider: "ollama" },
      { ollama: true },
      { provider: "ollama", model: "qwen3:8b", effort: "high", local: true },
    ],
    [
      "the built-in provider when the chosen one is not configured",
      { aiProvider: "openai", aiModel: "gpt-5.9", apiUrl: "https://api.tavro.app" },
      { openai: false, tavro: true, zai: true },
      { provider: "tavro", model: "tavro" },
    ],
    [
      "no built-in provider without a cloud address",
      { aiProvider: "", apiUrl: "" },
      { tavro: true },
      undefined,
    ],
    [
      "not even when chosen, without a cloud address",
      { aiProvider: "tavro", apiUrl: " " },
      { tavro: true, ollama: true },
      undefined,
    ],
    [
      "zai rather than an unreachable built-in provider",
      { aiProvider: "" },
      { tavro: true, zai: true },
      { provider: "zai" },
    ],
    [
      "zai only when nothing is chosen",
      { aiProvider: "" },
      { tavro: false, zai: true },
      { provider: "zai", model: "glm-5.3" },
    ],
    [
      "no zai when another provider is chosen",
      { aiProvider: "openai" },
      { tavro: false, zai: true },
      undefined,
    ],
    ["nothing configured", {}, { openai: false }, undefined],
  ])("selects %s", (_case, settings, configured, expected) => {
    const selection = selectAiProvider(settings, status(configured));
    if (expected === undefined) expect(selection).toBeUndefined();
    else expect(selection).toMatchObject(expected);
  });

  it("names the provider in the page's language, whatever the native status calls it", () => {
    const german = normalizeAiStatus({
      providers: [{ id: "tavro", label: "Tavro KI", configured: true, local: false }],
    });
    setLanguage("en");
    const settings = { apiUrl: "https://api.tavro.app" };
    expect(selectAiProvider(settings, german)?.label).toBe("Tavro AI");
    setLanguage("de");
    expect(selectAiProvider(settings, german)?.label).toBe("Tavro KI");
  });
});
