import { act, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { setLanguage } from "../../i18n/language";

// A one-page document whose text is read only when the test says so.
let releaseText: (text: string) => void = () => {};
// An A4 page at the viewer's scale is not a whole number of pixels wide.
const viewportSize = { width: 744.1, height: 1052.6 };
const renders: { transform?: number[] }[] = [];
vi.mock("../pdfjs/load", () => ({
  PDF_OPEN_OPTIONS: {},
  loadPdfJs: async () => ({
    getDocument: () => ({
      promise: Promise.resolve({
        numPages: 1,
        destroy: async () => {},
        getPage: async () => ({
          getViewport: () => viewportSize,
          render: (options: { transform?: number[] }) => {
            renders.push(options);
            return { promise: Promise.resolve(), cancel: () => {} };
          },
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

  it("shows the page at the size it is drawn, with every pixel of the canvas painted", async () => {
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(
      {} as CanvasRenderingContext2D,
    );
    vi.spyOn(window, "devicePixelRatio", "get").mockReturnValue(1.5);
    renders.length = 0;
    const { default: PdfViewer } = await import("./PdfViewer");
    const { container } = render(<PdfViewer bytes={new Uint8Array([1])} />);
    await vi.waitFor(() =>
      expect(container.querySelector("[data-rendered-page='1']")).not.toBeNull(),
    );
    const canvas = container.querySelector("canvas")!;
    expect([canvas.width, canvas.height]).toEqual([1116, 1579]);
    // Shown at exactly its pixels divided by the ratio: no stretching, so no blur.
    expect(parseFloat(canvas.style.width) * 1.5).toBeCloseTo(canvas.width, 6);
    expect(parseFloat(canvas.style.height) * 1.5).toBeCloseTo(canvas.height, 6);
    // The drawing is stretched onto the whole canvas, so its right and bottom edges are not cut.
    const [scaleX, , , scaleY] = renders.at(-1)!.transform!;
    expect(viewportSize.width * scaleX!).toBeCloseTo(canvas.width, 6);
    expect(viewportSize.height * scaleY!).toBeCloseTo(canvas.height, 6);
  });
});
