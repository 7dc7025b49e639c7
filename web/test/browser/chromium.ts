// Debian's Chromium, driven by playwright-core: headless, without sandbox, background
// networking and component updates, on a fresh profile that is removed afterwards.
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium, type BrowserContext, type Page } from "playwright-core";

export const CHROMIUM_PATH = process.env.TAVRO_CHROMIUM ?? "/usr/bin/chromium";

const ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

export interface BrowserSession {
  context: BrowserContext;
  close(): Promise<void>;
}

// WebGL on the CPU (SwiftShader), for the pages that draw in 3-D.
const SOFTWARE_WEBGL = [
  "--use-angle=swiftshader",
  "--enable-unsafe-swiftshader",
  "--ignore-gpu-blocklist",
];

export async function launchChromium(
  locale = "de-DE",
  /** webgl "software": drawn by SwiftShader; "none": no WebGL at all. */
  options: {
    webgl?: "software" | "none";
    viewport?: { width: number; height: number };
    deviceScaleFactor?: number;
  } = {},
): Promise<BrowserSession> {
  // Playwright passes the profile folder to Chromium as --user-data-dir.
  const profile = await mkdtemp(join(tmpdir(), "tavro-chromium-"));
  const { webgl, ...display } = options;
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM_PATH,
    headless: true,
    chromiumSandbox: false,
    args:
      webgl === "software"
        ? [...ARGS.filter((arg) => arg !== "--disable-gpu"), ...SOFTWARE_WEBGL]
        : webgl === "none"
          ? [...ARGS, "--disable-3d-apis"]
          : ARGS,
    locale,
    timeout: 30_000,
    ...display,
  });
  return {
    context,
    close: async () => {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

/** What a page did that a shipped page must never do. */
export interface PageWatch {
  violations: string[];
  outsideRequests: string[];
  errors: string[];
}

export async function watchPage(page: Page, origin: string): Promise<PageWatch> {
  const watch: PageWatch = { violations: [], outsideRequests: [], errors: [] };
  page.on("request", (request) => {
    const url = request.url();
    if (!url.startsWith(origin + "/") && !url.startsWith("data:") && !url.startsWith("blob:")) {
      watch.outsideRequests.push(url);
    }
  });
  page.on("pageerror", (error) => watch.errors.push(error.message));
  page.on("console", (message) => {
    if (message.text().includes("Content-Security-Policy")) watch.violations.push(message.text());
  });
  await page.exposeFunction("__reportViolation", (text: string) => watch.violations.push(text));
  await page.addInitScript(() => {
    document.addEventListener("securitypolicyviolation", (event) => {
      const report = (window as unknown as { __reportViolation: (text: string) => void })
        .__reportViolation;
      report(`${event.violatedDirective} ${event.blockedURI}`);
    });
  });
  return watch;
}
