import { act, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { setLanguage } from "../../i18n/language";

// A one-page document whose text is read only when the test says so.
let releaseText: (text: string) => void = () => {};
vi.mock("../pdfjs/load", () => ({
  PDF_OPEN_OPTIONS: {},
  loadPdfJs: async () => ({
    getDocument: () => ({
      promise: Promise.resolve({
        numPages: 1,
        destroy: async () => {},
        getPage: async () => ({
          getViewport: () => ({ width: 100, height: 140 }),
          render: () => ({ promise: Promise.resolve(), cancel: () => {} }),
          getTextContent: () =>
            new Promise((resolve) => {
              releaseText = (text) => resolve({ items: text === "" ? [] : [{ str: text }] });
            }),
        }),
      }),
    }),
  }),
}));

afterEach(() => {
  vi.restoreAllMocks();
  setLanguage("en");
});

describe("PdfViewer", () => {
  it("says a page has no text only once its text was read", async () => {
    setLanguage("de");
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(
      {} as CanvasRenderingContext2D,
    );
    const { default: PdfViewer } = await import("./PdfViewer");
    const { container } = render(<PdfViewer bytes={new Uint8Array([1])} />);
    await vi.waitFor(() =>
      expect(container.querySelector("[data-rendered-page='1']")).not.toBeNull(),
    );
    expect(container.querySelector(".pdf-viewer__empty")).toBeNull();
    await act(async () => releaseText(""));
    expect(container.querySelector(".pdf-viewer__empty")?.textContent).toMatch(/^Kein Textlayer/);
  });
});
