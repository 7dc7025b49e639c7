import { beforeEach, describe, expect, it } from "vitest";
import { setLanguage } from "../../i18n/language";
import type { AvatarState } from "../../sources/avatar";
import type { DropPhase } from "./dropFlow";
import {
  activityLine,
  askPlaceholder,
  isBusy,
  livePieces,
  speechBubble,
  statusLine,
  tickerText,
  widgetView,
  type WidgetTaskView,
} from "./widgetText";

function task(change: Partial<WidgetTaskView> = {}): WidgetTaskView {
  return { status: "running", prompt: "Fass zusammen", stream: "", mode: "document", ...change };
}

const one = [{ id: "a", name: "skript.pdf", kind: "pdf" }];

beforeEach(() => setLanguage("de"));

describe("the bar's view", () => {
  it.each([
    ["a drop wins over a run", "preview", task(), [], false, "center"],
    ["running", "idle", task(), [], false, "working"],
    ["a chat answer", "idle", task({ status: "done", mode: "chat" }), [], false, "reply"],
    ["a document", "idle", task({ status: "done" }), [], false, "result"],
    ["failed", "idle", task({ status: "failed" }), one, false, "failed"],
    ["cancelled", "idle", task({ status: "cancelled" }), [], false, "failed"],
    ["attachments", "idle", undefined, one, false, "attached"],
    ["still reading", "idle", undefined, [], true, "attached"],
    ["nothing", "idle", undefined, [], false, "center"],
  ] as const)("%s", (_, drop, current, attachments, reading, view) => {
    expect(widgetView(drop, current, attachments, reading)).toBe(view);
  });

  it.each([
    ["a note wins over attachments", "idle", undefined, one, "note"],
    ["a note with nothing else", "idle", undefined, [], "note"],
    ["a run's own view wins over a note", "idle", task({ status: "failed" }), [], "failed"],
    ["a drop wins over a note", "receiving", undefined, [], "center"],
  ] as const)("%s", (_, drop, current, attachments, view) => {
    expect(widgetView(drop, current, attachments, false, "Da stimmt was nicht.")).toBe(view);
  });
});

describe("the status line", () => {
  const base = {
    drop: "idle" as DropPhase,
    task: undefined as WidgetTaskView | undefined,
    activity: "Liest skript.pdf",
    warning: undefined as string | undefined,
    attachments: [] as { kind: string }[],
    state: "idle" as AvatarState,
  };
  const of = (...kinds: string[]) => kinds.map((kind) => ({ kind }));

  it.each([
    [{ drop: "preview" }, "Loslassen …", "Let go …"],
    [{ drop: "receiving" }, "Nimmt an …", "Taking it …"],
    [{ drop: "accepted", task: task() }, "Aufgenommen", "Added"],
    [{ drop: "error" }, "Bitte ansehen", "Please have a look"],
    [{ task: task() }, "Liest skript.pdf", "Liest skript.pdf"],
    [{ task: task({ status: "done", mode: "chat" }) }, "Hat geantwortet", "Answered"],
    [{ task: task({ status: "done" }) }, "Fertig!", "Done!"],
    [{ task: task({ status: "failed" }), warning: "x" }, "Braucht dich kurz", "Needs you briefly"],
    [{ warning: "Kaputt", attachments: of("pdf", "pdf") }, "Hinweis ansehen", "See the note"],
    [{ attachments: of("pdf") }, "1 Datei bereit", "1 file ready"],
    [
      { attachments: of("pdf", "table", "snapshot"), state: "thinking" },
      "3 Dateien bereit",
      "3 files ready",
    ],
    [{ attachments: of("text") }, "1 Text bereit", "1 text ready"],
    [{ attachments: of("text", "browser") }, "2 Texte bereit", "2 texts ready"],
    [{ attachments: of("url") }, "1 Link bereit", "1 link ready"],
    [{ attachments: of("url", "url") }, "2 Links bereit", "2 links ready"],
    [{ attachments: of("pdf", "text") }, "2 Quellen bereit", "2 sources ready"],
    [{ attachments: of("document", "url", "text") }, "3 Quellen bereit", "3 sources ready"],
    [{ attachments: of("pdf", "pdf"), unsaved: true }, "Nicht gespeichert", "Not saved"],
    [
      { attachments: of("pdf"), unsaved: true, warning: "Konflikt" },
      "Nicht gespeichert",
      "Not saved",
    ],
    // The stored workspace not read (yet, or damaged): never "Ready".
    [{ loading: true }, "Lädt …", "Loading …"],
    [{ loading: true, state: "hover" }, "Lädt …", "Loading …"],
    [{ loading: true, warning: "beschädigt" }, "Hinweis ansehen", "See the note"],
    [{ loading: true, state: "reading" }, "Liest …", "Reading …"],
  ] as const)("%j", (change, de, en) => {
    const input = { ...base, ...change } as typeof base;
    expect(statusLine(input)).toBe(de);
    setLanguage("en");
    expect(statusLine(input)).toBe(en);
  });

  it.each([
    ["idle", "Bereit", "Ready"],
    ["hover", "Bereit", "Ready"],
    ["receivingContext", "Nimmt etwas an", "Taking something"],
    ["reading", "Liest …", "Reading …"],
    ["thinking", "Überlegt …", "Thinking …"],
    ["writing", "Schreibt …", "Writing …"],
    ["success", "Fertig!", "Done!"],
    ["needsAttention", "Schau mal rein", "Have a look"],
    ["error", "Braucht dich kurz", "Needs you briefly"],
    ["sleeping", "Ruht", "Resting"],
  ] as const)("in the state %s", (state, de, en) => {
    expect(statusLine({ ...base, state })).toBe(de);
    setLanguage("en");
    expect(statusLine({ ...base, state })).toBe(en);
  });
});

describe("the speech bubble", () => {
  const base = {
    view: "center" as const,
    drop: "idle" as DropPhase,
    message: "Hab’s! Was soll ich tun?",
    warning: undefined as string | undefined,
    state: "idle" as AvatarState,
    askOpen: false,
    hovered: false,
  };

  it.each([
    [{ view: "working" as const, drop: "preview" }, undefined],
    [
      { drop: "preview", hovered: true },
      { text: "Her damit!", tone: "neutral" },
    ],
    [{ drop: "receiving" }, { text: "Hab’s!", tone: "neutral" }],
    [{ drop: "accepted" }, { text: "Hab’s! Was soll ich tun?", tone: "success" }],
    [
      { drop: "error", message: "Zu groß" },
      { text: "Zu groß", tone: "error" },
    ],
    [
      { warning: "x", state: "error" },
      { text: "Da hakt was", tone: "error" },
    ],
    [
      { warning: "x", state: "needsAttention" },
      { text: "Schau mal kurz rein", tone: "neutral" },
    ],
    [
      { warning: "x", state: "success", askOpen: true },
      { text: "Was darf’s sein?", tone: "success" },
    ],
    [{ hovered: true }, { text: "Hi! Gib mir eine Datei", tone: "neutral" }],
    [{}, undefined],
  ] as const)("%j", (change, bubble) => {
    expect(speechBubble({ ...base, ...change } as typeof base)).toEqual(bubble);
  });
});

describe("the ask field's placeholder, the activity line and the busy flag", () => {
  it.each([
    ["Frag nach Kapitel 2", task(), 0, "Frag nach Kapitel 2"],
    ["", task(), 1, "Tavro arbeitet …"],
    ["", task({ status: "done", mode: "chat" }), 0, "Antworten …"],
    ["", task({ status: "done" }), 0, "Noch etwas ändern?"],
    ["", undefined, 2, "Was soll ich damit machen?"],
    ["", task({ status: "failed" }), 0, "Sag mir, was du brauchst …"],
  ] as const)("placeholder with hint %j → %j", (hint, current, attachments, placeholder) => {
    expect(askPlaceholder(hint, current, attachments)).toBe(placeholder);
  });

  it.each([
    [task({ stream: "Die", activity: "Liest", step: "Plan" }), "Schreibt …"],
    [task({ activity: "Liest skript.pdf", step: "Plan" }), "Liest skript.pdf"],
    [task({ activity: "", step: "Plan" }), "Plan"],
    [task(), "Tavro arbeitet …"],
    [undefined, "Tavro arbeitet …"],
  ])("activity %#", (current, line) => {
    expect(activityLine(current)).toBe(line);
  });

  it.each([
    ["idle", undefined, false],
    ["success", undefined, false],
    ["sleeping", undefined, false],
    ["thinking", undefined, true],
    ["receivingContext", undefined, true],
    ["idle", task(), true],
    ["idle", task({ status: "done" }), false],
  ] as const)("%s with %j is busy: %s", (state, current, busy) => {
    expect(isBusy(state, current)).toBe(busy);
  });
});

describe("the streamed answer", () => {
  it("the ticker is the last 90 characters on one line, markup and citations gone", () => {
    const stream = `# Titel\n\n**Mitochondrien** liefern ATP [S1].\n\n${"Wort ".repeat(30)}Ende`;
    const ticker = tickerText(stream);
    expect(Array.from(ticker)).toHaveLength(90);
    expect(ticker.endsWith("Wort Wort Ende")).toBe(true);
    expect(tickerText("Kurz **und** gut [S2].")).toBe("Kurz und gut.");
    expect(Array.from(tickerText("😀".repeat(100)))).toHaveLength(90);
  });

  it("live text appends only the new piece and keeps the last 1,400 characters", () => {
    let pieces = livePieces([], "", "Die");
    expect(pieces).toEqual(["Die"]);
    pieces = livePieces(pieces, "Die", "Die Zelle");
    expect(pieces).toEqual(["Die", " Zelle"]);
    expect(livePieces(pieces, "Die Zelle", "Die Zelle")).toEqual(pieces);

    // Old pieces go while the later ones alone exceed the limit.
    const long = "a".repeat(1_000);
    let text = "Anfang";
    pieces = livePieces([], "", text);
    for (let i = 0; i < 3; ++i) {
      pieces = livePieces(pieces, text, text + long);
      text += long;
    }
    expect(pieces).toEqual([long, long]);

    // A text that does not extend the last one starts over with its end.
    expect(livePieces(pieces, text, "Neu")).toEqual(["Neu"]);
    const replaced = livePieces(pieces, text, `X${"b".repeat(1_500)}`);
    expect(replaced).toEqual(["b".repeat(1_400)]);
    expect(livePieces(pieces, text, "")).toEqual([]);
  });
});
