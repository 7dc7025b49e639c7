import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { setLanguage } from "../../i18n/language";
import type { WorkspacePageModel } from "../pageModel";
import { createDocument } from "../../documents/model/create";
import type { TavroDocument } from "../../documents/model/schema";
import { ResultSaveButtons } from "./ResultSaveButtons";

const worker = vi.hoisted(() => ({ exportDocument: vi.fn(), exportTable: vi.fn() }));
vi.mock("../../documents/worker/export/client", () => worker);
const native = vi.hoisted(() => ({ saveExport: vi.fn() }));
vi.mock("../../documents/save/saveExport", () => native);

/** The parts of the page model the buttons read. */
function pageModel(document: TavroDocument, format = "pdf") {
  const notices: string[] = [];
  const model = {
    subscribe: () => () => undefined,
    getVersion: () => 0,
    workspace: { documents: [document], documentOrigins: { [document.id]: "token-7" } },
    ask: { active: false, run: { format, documentId: document.id } },
    setAvatar: vi.fn(),
    showNotice: (text: string) => notices.push(text),
    showError: vi.fn(),
  };
  return { model: model as unknown as WorkspacePageModel, notices };
}

beforeEach(() => {
  native.saveExport.mockReset();
  worker.exportDocument.mockReset();
  worker.exportDocument.mockImplementation(async (document: TavroDocument, format: string) => ({
    name: `${document.title}.${format}`,
    bytes: new Uint8Array([1]),
    mime: "application/octet-stream",
  }));
});

const names = () => screen.getAllByRole("button").map((button) => button.textContent);

describe("ResultSaveButtons", () => {
  it("offers the run's format first and Excel only for a document with a table", () => {
    setLanguage("de");
    const plain = createDocument("Bericht", "Nur Text.");
    const { unmount } = render(
      <ResultSaveButtons {...pageModel(plain, "docx")} documentId={plain.id} />,
    );
    expect(names()).toEqual(["Als Word speichern", "PDF", "Markdown"]);
    unmount();
    setLanguage("en");
    const table = createDocument("Noten", "| Fach | Note |\n| --- | --- |\n| Mathe | 2 |");
    render(<ResultSaveButtons {...pageModel(table)} documentId={table.id} />);
    expect(names()).toEqual(["Save as PDF", "Word", "Excel", "Markdown"]);
  });

  it("opens the conflict dialog on a refused overwrite and saves the copy with the same token", async () => {
    setLanguage("de");
    const document = createDocument("Lernzettel", "Text.");
    native.saveExport
      .mockRejectedValueOnce({ code: "SOURCE_CONFLICT", message: "Die Originaldatei …" })
      .mockResolvedValueOnce("/home/student/Lernzettel-Tavro.docx");
    const { model, notices } = pageModel(document, "docx");
    render(<ResultSaveButtons model={model} documentId={document.id} />);
    fireEvent.click(screen.getByRole("button", { name: "Als Word speichern" }));
    const dialog = await screen.findByRole("dialog", { name: "Originaldatei wurde verändert" });
    expect(dialog.textContent).toContain("Tavro überschreibt sie nicht.");
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Als Kopie speichern" }));
    });
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(native.saveExport.mock.calls.map((call) => [call[0], call[3]])).toEqual([
      ["Lernzettel.docx", "token-7"],
      ["Lernzettel-Tavro.docx", "token-7"],
    ]);
    expect(notices).toEqual(["Gespeichert: Lernzettel-Tavro.docx"]);
  });

  it("closes the conflict dialog without saving", async () => {
    setLanguage("en");
    const document = createDocument("Notes", "Text.");
    native.saveExport.mockRejectedValueOnce({ code: "SOURCE_CONFLICT", message: "…" });
    render(<ResultSaveButtons {...pageModel(document)} documentId={document.id} />);
    fireEvent.click(screen.getByRole("button", { name: "Save as PDF" }));
    await screen.findByRole("dialog", { name: "The original file was changed" });
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(native.saveExport).toHaveBeenCalledTimes(1);
  });
});
