import { describe, expect, it } from "vitest";
import { setLanguage } from "../../i18n/language";
import { encodeWorkspace } from "../../workspace/codec";
import { mergeWorkspaces } from "../../workspace/merge";
import { parseStoredWorkspace } from "../../workspace/parse";
import { emptyWorkspace } from "../../workspace/types";
import {
  askTextWithQuestion,
  giveBackHeldQuestions,
  withHeldQuestion,
  withHeldWaitsFor,
  withoutHeldQuestion,
} from "./heldQuestions";

const question = (text: string, sentAt: string, waitsFor: string[] = []) => ({
  text,
  sentAt,
  waitsFor,
});

describe("held questions", () => {
  it("are stored and read back; the last one let go leaves the stored text as before", () => {
    const base = emptyWorkspace();
    const held = withHeldQuestion(
      base,
      "k1",
      question("Was zeigt das Foto?", "2026-01-01T10:00:00Z", ["foto.jpg"]),
    );
    expect(parseStoredWorkspace(encodeWorkspace(held)).heldQuestions).toEqual(held.heldQuestions);
    expect(encodeWorkspace(withoutHeldQuestion(held, "k1"))).toBe(encodeWorkspace(base));
    expect(withoutHeldQuestion(base, "k1")).toBe(base);
  });

  it("keeps the usable ones of a damaged stored field and opens a workspace stored without it", () => {
    const text = JSON.stringify({
      ...emptyWorkspace(),
      heldQuestions: {
        good: question("Bleibt", "2026-01-01T10:00:00Z"),
        noDate: { text: "x", waitsFor: [] },
        badNames: { text: "x", sentAt: "2026-01-01T10:00:00Z", waitsFor: [1] },
      },
    });
    expect(Object.keys(parseStoredWorkspace(text).heldQuestions!)).toEqual(["good"]);
    const broken = JSON.stringify({ ...emptyWorkspace(), heldQuestions: ["x"] });
    expect(parseStoredWorkspace(broken).heldQuestions).toBeUndefined();
    expect(parseStoredWorkspace(JSON.stringify(emptyWorkspace())).heldQuestions).toBeUndefined();
  });

  it("held in both windows at once are both kept by the merge", () => {
    const base = emptyWorkspace();
    const bar = withHeldQuestion(base, "b", question("Aus dem Balken", "2026-01-01T10:00:00Z"));
    const workspace = withHeldQuestion(
      base,
      "w",
      question("Aus dem Fenster", "2026-01-01T10:00:01Z"),
    );
    expect(Object.keys(mergeWorkspaces(base, bar, workspace)!.heldQuestions!)).toEqual(["b", "w"]);
  });

  it("go back into the ask field oldest first, ahead of a draft, each once, and are said", () => {
    setLanguage("de");
    let state = withHeldQuestion(
      emptyWorkspace(),
      "2",
      question("Zweite", "2026-01-01T10:00:02Z", ["scan.pdf"]),
    );
    state = withHeldQuestion(state, "1", question("Erste", "2026-01-01T10:00:01Z", ["foto.jpg"]));
    const given = giveBackHeldQuestions(state, "Entwurf")!;
    expect(given.askText).toBe("Erste\n\nZweite\n\nEntwurf");
    expect(given.state.heldQuestions).toBeUndefined();
    expect(given.notice).toBe(
      "Deine Fragen warteten noch auf „\u2068foto.jpg\u2069“, „\u2068scan.pdf\u2069“ und wurden nicht mehr beantwortet, weil Tavro beendet wurde. Sie stehen wieder im Eingabefeld – sende sie erneut, wenn du möchtest.",
    );
    // A text the field holds already is not added again.
    expect(giveBackHeldQuestions(state, "Erste")!.askText).toBe("Zweite\n\nErste");
    expect(giveBackHeldQuestions(emptyWorkspace(), "x")).toBeUndefined();
    setLanguage("en");
    const one = withHeldQuestion(emptyWorkspace(), "1", question("Why?", "2026-01-01T10:00:01Z"));
    expect(giveBackHeldQuestions(one, "")).toMatchObject({
      askText: "Why?",
      notice:
        "Your question was not answered because Tavro ended. It is back in the ask field – send it again when you like.",
    });
    setLanguage("de");
  });

  it("name the files a question comes to wait for later once, after those it named", () => {
    const held = withHeldQuestion(
      emptyWorkspace(),
      "k",
      question("Was steht drin?", "2026-01-01T10:00:00Z", ["foto.jpg"]),
    );
    const more = withHeldWaitsFor(held, "k", ["scan.pdf", "foto.jpg", "scan.pdf"]);
    expect(more.heldQuestions!.k!.waitsFor).toEqual(["foto.jpg", "scan.pdf"]);
    expect(withHeldWaitsFor(more, "k", ["scan.pdf"])).toBe(more);
    expect(withHeldWaitsFor(more, "other", ["x.pdf"])).toBe(more);
  });

  it.each([
    ["", "Frage?", "Frage?"],
    ["Nächste Frage", "Frage?", "Frage?\n\nNächste Frage"],
    ["  ", "Frage?", "Frage?\n\n  "],
    ["Frage?", "Frage?", "Frage?"],
    ["Davor Frage? danach", "Frage?", "Davor Frage? danach"],
    ["Nächste", "  ", "Nächste"],
  ])("come back into a field holding %j ahead of it, never twice", (typed, asked, field) => {
    expect(askTextWithQuestion(typed, asked)).toBe(field);
  });
});
