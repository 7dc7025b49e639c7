// Reading a produced PDF back with pdf.js, as a reader that no one here wrote sees it.
import { getDocument } from "pdfjs-dist/legacy/build/pdf.mjs";

export type ReadPage = { text: string; links: string[]; width: number; height: number };
export type ReadOutline = { title: string; items: ReadOutline[] };
export type ReadPdf = { pages: ReadPage[]; outline: ReadOutline[]; title: string | undefined };

export async function readPdf(bytes: Uint8Array): Promise<ReadPdf> {
  const document = await getDocument({ data: bytes.slice(), useSystemFonts: false, verbosity: 0 })
    .promise;
  try {
    const pages: ReadPage[] = [];
    for (let number = 1; number <= document.numPages; number += 1) {
      const page = await document.getPage(number);
      const content = await page.getTextContent();
      const text = content.items
        .map((item) => ("str" in item ? item.str + (item.hasEOL ? "\n" : "") : ""))
        .join("");
      const annotations = (await page.getAnnotations()) as {
        subtype: string;
        url?: string;
        dest?: unknown;
      }[];
      const [, , width, height] = page.view as [number, number, number, number];
      pages.push({
        text,
        links: annotations
          .filter((annotation) => annotation.subtype === "Link")
          .map((annotation) => annotation.url ?? "#"),
        width,
        height,
      });
    }
    const toOutline = (items: { title: string; items: unknown[] }[] | null): ReadOutline[] =>
      (items ?? []).map((item) => ({ title: item.title, items: toOutline(item.items as never) }));
    const metadata = (await document.getMetadata()) as { info?: { Title?: string } };
    return { pages, outline: toOutline(await document.getOutline()), title: metadata.info?.Title };
  } finally {
    await document.destroy();
  }
}
