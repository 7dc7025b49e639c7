import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { setLanguage } from "../../i18n/language";
import { source, uuid } from "../../workspace/testing/fixtures";
import type { ChatMessage } from "../../workspace/types";
import { Live, loadedModel } from "../testing/pageHarness";
import { ChatView } from "./ChatView";

let stop = () => {};
afterEach(() => stop());

function messages(count: number, conversationId: string): ChatMessage[] {
  return Array.from({ length: count }, (_, index) => ({
    id: `m${index + 1}`,
    createdAt: "2027-03-01T10:00:00Z",
    conversationId,
    role: index % 2 === 0 ? "user" : "assistant",
    text: `Nachricht ${index + 1}`,
  }));
}

describe("ChatView", () => {
  it("shows the last 60 of 70 messages in order", async () => {
    setLanguage("de");
    const loaded = await loadedModel((state, model) => ({
      ...state,
      messages: messages(70, model.page.conversationId),
    }));
    stop = loaded.stop;
    render(<Live model={loaded.model}>{() => <ChatView model={loaded.model} />}</Live>);
    const log = screen.getByRole("log", { name: "Unterhaltung" });
    const items = within(log).getAllByRole("listitem");
    expect(items).toHaveLength(60);
    expect(items[0]!.textContent).toBe("Nachricht 11");
    expect(items[59]!.textContent).toBe("Nachricht 70");
  });

  it("renders an answer without its markers, with one button per citation", async () => {
    setLanguage("en");
    const loaded = await loadedModel((state, model) => ({
      ...state,
      sources: [source(1)],
      messages: [
        {
          id: "a1",
          createdAt: "2027-03-01T10:00:00Z",
          conversationId: model.page.conversationId,
          role: "assistant",
          text: "Cells **breathe** [S1, S3] all the time [S2–4].\n\nSecond paragraph.",
          citations: [
            { contextId: uuid(1), quote: "Text 1", label: "S1 · Quelle 1", page: 3 },
            { contextId: uuid(9), quote: "Gone", label: "S2 · Old" },
          ],
        },
      ],
    }));
    stop = loaded.stop;
    render(<Live model={loaded.model}>{() => <ChatView model={loaded.model} />}</Live>);
    const log = screen.getByRole("log");
    const paragraphs = log.querySelectorAll("p.doc-p");
    expect([...paragraphs].map((p) => p.textContent)).toEqual([
      "Cells breathe all the time.",
      "Second paragraph.",
    ]);
    expect(log.querySelector("strong")?.textContent).toBe("breathe");
    const first = screen.getByRole("button", { name: "S1 · Quelle 1 · p. 3" });
    expect(first.getAttribute("title")).toBe("Text 1");
    act(() => fireEvent.click(first));
    expect(loaded.model.page.sourcePreview).toEqual({
      sourceId: uuid(1),
      page: 3,
      quote: "Text 1",
    });
    act(() => fireEvent.click(screen.getByRole("button", { name: "S2 · Old" })));
    expect(loaded.model.page.error).toBe("This source no longer exists.");
  });
});
