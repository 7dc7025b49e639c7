import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { encodeWorkspace } from "../../workspace/codec";
import { FakeDraftFile } from "../../workspace/testing/fakeDraftStore";
import { emptyWorkspace } from "../../workspace/types";
import { WorkspacePageModel } from "../pageModel";
import { setLanguage } from "../../i18n/language";
import { source, uuid } from "../../workspace/testing/fixtures";
import type { ChatMessage } from "../../workspace/types";
import type { RunRecord } from "../../assistant/ask/askHandler";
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

  it("says of answers an end cut off that Tavro ended, and not of one streaming now", async () => {
    setLanguage("en");
    const file = new FakeDraftFile();
    const at = "2027-03-01T10:00:00Z";
    const said = (id: string, role: "user" | "assistant", text: string, unfinished = false) => ({
      id,
      createdAt: at,
      conversationId: "c1",
      role,
      text,
      ...(unfinished ? { unfinished: true } : {}),
    });
    file.text = encodeWorkspace({
      ...emptyWorkspace(),
      messages: [
        said("q1", "user", "What is osmosis?"),
        said("a1", "assistant", "Osmosis is", true),
        said("q2", "user", "And diffusion?"),
        // Asked, and the end came before the first word.
        said("a2", "assistant", "", true),
      ],
    });
    const model = new WorkspacePageModel({ store: file.storeFor("workspace") });
    stop = model.start();
    await waitFor(() => expect(model.session.snapshot().loaded).toBe(true));
    act(() => {
      model.openConversation("c1");
      model.session.update((state) => ({
        ...state,
        messages: [
          ...state.messages,
          said("q3", "user", "Once more?"),
          said("a3", "assistant", "Streaming now", true),
        ],
      }));
    });
    render(<Live model={model}>{() => <ChatView model={model} />}</Live>);
    const items = within(screen.getByRole("log")).getAllByRole("listitem");
    const cutOff = "Tavro ended before this answer was finished.";
    expect(items.map((item) => item.textContent)).toEqual([
      "What is osmosis?",
      "Osmosis is",
      cutOff,
      "And diffusion?",
      cutOff,
      "Once more?",
      "Streaming now",
    ]);
  });

  // The bubble's mascot is only a picture of the run: the pointer leaves it as it is.
  it("shows the running tool in the thinking bubble's mascot, and hovering changes nothing", async () => {
    setLanguage("en");
    const loaded = await loadedModel();
    stop = loaded.stop;
    vi.spyOn(loaded.model.ask, "run", "get").mockReturnValue({
      mode: "chat",
      status: "running",
      activityTool: "search_sources",
      activityLabel: "Searching the sources",
    } as unknown as RunRecord);
    render(<Live model={loaded.model}>{() => <ChatView model={loaded.model} />}</Live>);
    const bubble = within(screen.getByRole("log")).getByRole("listitem");
    expect(bubble.textContent).toContain("Searching the sources");
    const mascot = within(bubble).getByRole("img");
    expect(mascot.dataset.avatarState).toBe("idle");
    expect(mascot.dataset.avatarActivity).toBe("searching");
    fireEvent.pointerEnter(mascot);
    fireEvent.click(mascot);
    expect(mascot.dataset.avatarState).toBe("idle");
  });
});
