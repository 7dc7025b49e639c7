// What the Chromium benchmarks share: the workspace page of the built pages, and the median.
import type { Page } from "playwright-core";
import { inject } from "vitest";
import { launchChromium, type BrowserSession } from "../../../test/browser/chromium";

/** A fresh Chromium on the built workspace page, in the given locale. */
export async function openWorkspacePage(
  locale: string,
): Promise<{ session: BrowserSession; page: Page }> {
  const session = await launchChromium(locale);
  const page = await session.context.newPage();
  await page.goto(`${inject("appOrigin")}/index.html?window=workspace`, { waitUntil: "load" });
  return { session, page };
}

export function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)]!;
}
