// The PDF viewer in Chromium on an eight-page PDF: paging, clamping, cancelled renders and the
// passage selection rules.
import { PDFDocument, rgb, StandardFonts } from "pdf-lib";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, inject, it } from "vitest";
import { launchChromium, watchPage, type BrowserSession, type PageWatch } from "./chromium";

const viewerOrigin = inject("viewerOrigin");

let session: BrowserSession;
let page: Page;
let watch: PageWatch;
let pdfBase64: string;

const MARKS_PER_PAGE = 12_000;

// Every page carries thousands of small filled marks, so drawing one takes a while.
async function eightPages(): Promise<string> {
  const pdf = await PDFDocument.create();
  const font = await pdf.embedFont(StandardFonts.Helvetica);
  for (let number = 1; number <= 8; number += 1) {
    const sheet = pdf.addPage([595, 842]);
    sheet.drawText(`Seite ${number}`, { x: 72, y: 760, size: 28, font });
    for (let mark = 0; mark < MARKS_PER_PAGE; mark += 1) {
      const x = 40 + (mark % 120) * 4;
      const y = 60 + Math.floor(mark / 120) * 6;
      sheet.drawRectangle({ x, y, width: 3, height: 3, color: rgb(0.2, 0.3, 0.8) });
    }
  }
  return Buffer.from(await pdf.save()).toString("base64");
}

type Viewer = {
  show: (base64: string, page: number, texts?: { number: number; text: string }[]) => void;
  reported: number[];
  selected: { page: number; text: string }[];
};

async function show(number: number, texts?: { number: number; text: string }[]) {
  await page.evaluate(
    ({ data, number, texts }) =>
      (window as unknown as { viewer: Viewer }).viewer.show(data, number, texts),
    { data: pdfBase64, number, texts },
  );
}

const viewerState = () =>
  page.evaluate(() => {
    const region = document.querySelector<HTMLElement>(".pdf-viewer")!;
    return {
      page: Number(region.dataset.page),
      renders: Number(region.dataset.renderCount),
      rendered: Number(region.dataset.renderedPage),
      position: document.querySelector(".pdf-viewer__position")!.textContent,
      reported: (window as unknown as { viewer: Viewer }).viewer.reported,
    };
  });

beforeAll(async () => {
  pdfBase64 = await eightPages();
  session = await launchChromium("en-US");
  page = await session.context.newPage();
  watch = await watchPage(page, viewerOrigin);
  await page.goto(`${viewerOrigin}/index.html`, { waitUntil: "load" });
});

afterAll(async () => {
  await session?.close();
});

describe("the PDF viewer", () => {
  it("shows page 8 when asked for page 9 and reports it", async () => {
    await show(9);
    await page.waitForFunction(
      () => document.querySelector<HTMLElement>(".pdf-viewer")?.dataset.renderedPage === "8",
    );
    const state = await viewerState();
    expect(state.position).toBe("Page 8 / 8");
    expect(state.reported).toEqual([8]);
    expect(await page.getByRole("button", { name: "Next page" }).isDisabled()).toBe(true);
    expect(await page.locator(".pdf-viewer__page-text").textContent()).toContain("Seite 8");
  });

  it("cancels the renders of pages left before they were drawn", async () => {
    await show(1);
    await page.waitForFunction(
      () => document.querySelector<HTMLElement>(".pdf-viewer")?.dataset.renderedPage === "1",
    );
    // Counts the fills the viewer's canvas receives from now on.
    await page.evaluate(() => {
      const counter = window as unknown as { fills: number };
      counter.fills = 0;
      const fill = CanvasRenderingContext2D.prototype.fill;
      CanvasRenderingContext2D.prototype.fill = function (...args: never[]) {
        counter.fills += 1;
        return (fill as (...rest: never[]) => void).apply(this, args);
      };
    });
    // Each click comes once the page before has begun to be drawn.
    await page.evaluate(async () => {
      const counter = window as unknown as { fills: number };
      const next = document.querySelector<HTMLButtonElement>('button[aria-label="Next page"]')!;
      for (let click = 0; click < 5; click += 1) {
        const before = counter.fills;
        next.click();
        if (click === 4) break;
        const deadline = Date.now() + 5_000;
        while (counter.fills === before && Date.now() < deadline)
          await new Promise((resolve) => setTimeout(resolve, 1));
      }
    });
    await page.waitForFunction(
      () => document.querySelector<HTMLElement>(".pdf-viewer")?.dataset.renderedPage === "6",
    );
    await page.waitForTimeout(1_000);
    const state = await viewerState();
    expect(state.page).toBe(6);
    expect(state.position).toBe("Page 6 / 8");
    const fills = await page.evaluate(() => (window as unknown as { fills: number }).fills);
    // Five finished renders would fill every mark five times; cancelled ones stop early.
    expect(fills).toBeGreaterThanOrEqual(MARKS_PER_PAGE);
    expect(fills).toBeLessThan(3 * MARKS_PER_PAGE);
    expect(watch.errors).toEqual([]);
  });

  it("offers a selection of the page text only when it lies wholly inside it", async () => {
    const long = "Zellatmung ".repeat(1_200);
    await show(2, [{ number: 2, text: `Mitochondrien liefern Energie. ${long}` }]);
    const button = page.getByRole("button", { name: "Use selected PDF text in request" });
    await page.waitForSelector(".pdf-viewer__page-text");
    const select = (script: string) => page.evaluate(script);

    await select(`(() => {
      const text = document.querySelector(".pdf-viewer__page-text").firstChild;
      getSelection().setBaseAndExtent(text, 0, text, 29);
    })()`);
    await expect.poll(() => button.isEnabled()).toBe(true);
    await button.click();
    expect(
      await page.evaluate(() => (window as unknown as { viewer: Viewer }).viewer.selected),
    ).toEqual([{ page: 2, text: "Mitochondrien liefern Energie" }]);

    await select(`(() => {
      const text = document.querySelector(".pdf-viewer__page-text").firstChild;
      const control = document.querySelector(".pdf-viewer__position").firstChild;
      getSelection().setBaseAndExtent(control, 0, text, 10);
    })()`);
    await expect.poll(() => button.isEnabled()).toBe(false);

    await select(`(() => {
      const text = document.querySelector(".pdf-viewer__page-text").firstChild;
      getSelection().setBaseAndExtent(text, 0, text, 12_000);
    })()`);
    await expect.poll(() => button.isEnabled()).toBe(false);
  });
});
