import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { Editor } from "@tiptap/core";
import { afterEach, describe, expect, it } from "vitest";
import { setLanguage } from "../../i18n/language";
import { parseStoredWorkspace } from "../../workspace/parse";
import { document as stored } from "../../workspace/testing/fixtures";
import { Live, loadedModel } from "../testing/pageHarness";
import { EditorView } from "./EditorView";

let stop = () => {};
afterEach(() => stop());

async function openEditor(language: "de" | "en") {
  setLanguage(language);
  const result = {
    ...stored(1),
    blocks: [{ type: "paragraph" as const, text: "Siehe [Quelle](https://example.org) hier." }],
  };
  const loaded = await loadedModel((state) => ({ ...state, documents: [result] }));
  stop = loaded.stop;
  loaded.model.openResult(result.id);
  loaded.model.setView("editor");
  render(<Live model={loaded.model}>{() => <EditorView model={loaded.model} />}</Live>);
  const area = await screen.findByRole(
    "textbox",
    {
      name: language === "de" ? "Dokument bearbeiten" : "Edit document",
    },
    // The editor is loaded on first use.
    { timeout: 10_000 },
  );
  const editor = (area as unknown as { editor: Editor }).editor;
  return { ...loaded, result, editor };
}

describe("EditorView", () => {
  it("holds an unsupported edit back from the workspace with the exact message", async () => {
    const { model, result, editor } = await openEditor("de");
    act(() => {
      editor.commands.setContent(
        {
          type: "doc",
          content: [
            {
              type: "blockquote",
              content: [
                {
                  type: "bulletList",
                  content: [
                    {
                      type: "listItem",
                      content: [{ type: "paragraph", content: [{ type: "text", text: "x" }] }],
                    },
                  ],
                },
              ],
            },
          ],
        },
        { emitUpdate: true },
      );
    });
    expect(model.page.editorValid).toBe(false);
    expect(model.page.error).toBe(
      "Dieses Zitat-Element wird nicht unterstützt. Passe die Änderung an oder mache sie rückgängig. Bis dahin wird diese Fassung weder gespeichert noch exportiert.",
    );
    expect(model.workspace.documents[0]).toEqual(result);

    act(() => {
      editor.commands.setContent("<p>Wieder gut</p>", { emitUpdate: true });
    });
    expect(model.page.editorValid).toBe(true);
    expect(model.workspace.documents[0]!.blocks).toEqual([
      { type: "paragraph", text: "Wieder gut" },
    ]);
  });

  it("stops holding saving back once the editor is left with an edit it could not take", async () => {
    const { model, editor } = await openEditor("en");
    act(() => {
      editor.commands.setContent(
        { type: "doc", content: [{ type: "blockquote", content: [{ type: "codeBlock" }] }] },
        { emitUpdate: true },
      );
    });
    expect(model.page.editorValid).toBe(false);
    expect(model.page.error).toMatch(/ Until then, this version won't be saved or exported\.$/);
    cleanup();
    expect(model.page.editorValid).toBe(true);
  });

  it("keeps https links only, and marks them with the hint", async () => {
    const { editor, model } = await openEditor("en");
    const link = screen.getByText("Quelle").closest("a")!;
    expect(link.getAttribute("title")).toBe("Ctrl or ⌘ + click to open in your browser");
    act(() => {
      editor.commands.setContent(
        '<p><a href="http://x">plain</a> <a href="https://u:p@x">secret</a> <a href="https://ok.example/">kept</a></p>',
        { emitUpdate: true },
      );
    });
    expect(model.workspace.documents[0]!.blocks).toEqual([
      { type: "paragraph", text: "plain secret [kept](https://ok.example/)" },
    ]);
  });

  it("stores a title typed and not left when the program ends", async () => {
    const { model, file } = await openEditor("en");
    const field = screen.getByLabelText("Title") as HTMLInputElement;
    field.focus();
    fireEvent.change(field, { target: { value: "  Zellatmung, kurz  " } });
    await act(() => model.session.flushNow());
    expect(parseStoredWorkspace(file.text!).documents[0]!.title).toBe("Zellatmung, kurz");
    expect(field.value).toBe("Zellatmung, kurz");
    expect(document.activeElement).toBe(field);
  });

  it("names an emptied title the default, and takes a new title from outside", async () => {
    const { model, result } = await openEditor("de");
    const field = screen.getByLabelText("Titel") as HTMLInputElement;
    fireEvent.change(field, { target: { value: "   " } });
    fireEvent.blur(field);
    expect(model.workspace.documents[0]!.title).toBe("Unbenanntes Dokument");
    await waitFor(() => expect(field.value).toBe("Unbenanntes Dokument"));
    act(() =>
      model.session.update((state) => ({
        ...state,
        documents: [{ ...state.documents[0]!, title: "Von außen" }],
      })),
    );
    await waitFor(() => expect(field.value).toBe("Von außen"));
    expect(result.id).toBe(model.workspace.documents[0]!.id);
  });
});
