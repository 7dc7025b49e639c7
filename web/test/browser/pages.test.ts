import { readFile, readdir } from "node:fs/promises";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, inject, it } from "vitest";
import type { Page } from "playwright-core";
import { launchChromium, watchPage, type BrowserSession } from "./chromium";

const appOrigin = inject("appOrigin");
const appDir = inject("appDir");
const fixtureOrigin = inject("fixtureOrigin");

let session: BrowserSession;
beforeAll(async () => {
  session = await launchChromium("de-DE");
});
afterAll(async () => {
  await session?.close();
});

async function openPage(url: string, origin: string) {
  const page = await session.context.newPage();
  const watch = await watchPage(page, origin);
  await page.goto(url, { waitUntil: "load" });
  return { page, watch };
}

describe("the built page", () => {
  it("has no inline script and names nothing outside its own origin", async () => {
    const html = await readFile(join(appDir, "index.html"), "utf8");
    const scripts = [...html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/g)];
    expect(scripts.length).toBeGreaterThan(0);
    for (const [, attributes, body] of scripts) {
      // A path on the page's own origin: the built modules, or a small script of its own.
      expect(attributes).toMatch(/\bsrc="\/(?!\/)[^"]+"/);
      expect(body?.trim()).toBe("");
    }
    expect(html).not.toMatch(/(?:src|href)="(?:https?:)?\/\//);
    expect(html).toContain('<html lang="de">');
    expect(html).toContain('<meta name="color-scheme" content="light dark"');
    expect(html).toContain("<title>Tavro \u2014 ");
    const assets = await readdir(join(appDir, "assets"));
    expect(assets.some((name) => name.endsWith(".map"))).toBe(false);
  });
});

describe.each([
  ["workspace", "/index.html?window=workspace"],
  ["workspace", "/index.html"],
  ["bar", "/index.html?window=bar"],
])("the browser preview in the %s role (%s)", (role, path) => {
  it("boots under the release policy without outside loads or errors", async () => {
    const { page, watch } = await openPage(appOrigin + path, appOrigin);
    await page.waitForSelector(`[data-testid="${role}-view"]`);
    const facts = await page.evaluate(() => ({
      role: document.documentElement.dataset.window,
      rootRole: document.getElementById("root")?.dataset.window,
      lang: document.documentElement.lang,
      title: document.title,
      native: "__TAVRO_NATIVE__" in window,
    }));
    expect(facts).toEqual({
      role,
      rootRole: undefined,
      lang: "de",
      title: "Tavro \u2014 Dein KI-Lernassistent",
      native: false,
    });
    expect(watch).toEqual({ violations: [], outsideRequests: [], errors: [] });
    await page.close();
  });
});

describe("the bar role", () => {
  it("paints nothing behind its content: transparent, dark scheme, no overflow", async () => {
    const { page } = await openPage(`${appOrigin}/index.html?window=bar`, appOrigin);
    await page.waitForSelector('[data-testid="bar-view"]');
    const styles = await page.evaluate(() =>
      [document.documentElement, document.body, document.getElementById("root")!].map((element) => {
        const style = getComputedStyle(element);
        return {
          background: style.backgroundColor,
          image: style.backgroundImage,
          scheme: style.colorScheme,
        };
      }),
    );
    for (const style of styles) {
      expect(style).toEqual({ background: "rgba(0, 0, 0, 0)", image: "none", scheme: "dark" });
    }
    expect(await page.evaluate(() => getComputedStyle(document.body).overflow)).toBe("hidden");
    await page.close();
  });

  it("keeps the workspace opaque to the same rules", async () => {
    const { page } = await openPage(`${appOrigin}/index.html?window=workspace`, appOrigin);
    await page.waitForSelector(".ask-field__text");
    // Opaque in the student's colour mode, which follows the system's by default.
    const scheme = await page.evaluate(() => ({
      scheme: getComputedStyle(document.documentElement).colorScheme,
      theme: document.documentElement.dataset.theme,
      background: getComputedStyle(document.querySelector(".workspace-view")!).backgroundColor,
    }));
    expect(scheme.scheme).toBe(scheme.theme);
    expect(["light", "dark"]).toContain(scheme.theme);
    expect(scheme.background).not.toBe("rgba(0, 0, 0, 0)");
    await page.close();
  });
});

describe("a view that fails to render", () => {
  it("shows the error view with at most 300 characters, and Neu laden reloads", async () => {
    const { page, watch } = await openPage(`${fixtureOrigin}/index.html`, fixtureOrigin);
    const alert = page.getByRole("alert");
    await alert.waitFor();
    expect(await page.getByRole("heading").textContent()).toBe(
      "Hoppla \u2013 da ist etwas schiefgelaufen.",
    );
    const detail = (await alert.locator("pre").textContent()) ?? "";
    expect(detail).toBe("A".repeat(250) + "B".repeat(50));
    expect(await page.evaluate(() => sessionStorage.getItem("loads"))).toBe("1");

    await Promise.all([
      page.waitForEvent("load"),
      page.getByRole("button", { name: "Neu laden" }).click(),
    ]);
    await page.getByRole("alert").waitFor();
    expect(await page.evaluate(() => sessionStorage.getItem("loads"))).toBe("2");
    expect(watch.violations).toEqual([]);
    expect(watch.outsideRequests).toEqual([]);
    await page.close();
  });
});

describe("the native layer inside the built page", () => {
  type NativeModule = typeof import("../../src/native/index");
  type WithNative = { __native: NativeModule; __calls?: string[] };

  // Loads the page's own instance of the native layer into `window.__native`. Passed as text
  // so the test runner's module transform leaves the dynamic import alone.
  async function loadNativeLayer(page: Page): Promise<void> {
    await page.evaluate('import("/assets/native.js").then((m) => { window.__native = m; })');
  }

  it("in the preview: no shell, SHA-256 works, unsafe links are refused", async () => {
    const { page, watch } = await openPage(`${appOrigin}/index.html?window=bar`, appOrigin);
    await loadNativeLayer(page);
    const result = await page.evaluate(async () => {
      const native = (window as unknown as WithNative).__native;
      const refused = await native.openExternal("http://example.com").then(
        () => "opened",
        (error: Error) => error.message,
      );
      const stop = await native.listenNative("tavro:avatar-state", () => {});
      stop();
      return {
        isNative: native.isNative,
        digest: await native.sha256Hex("Grüße aus Köln"),
        refused,
        base64: native.bytesToBase64(native.base64ToBytes("R3LDvMOfZQ==")),
      };
    });
    expect(result).toEqual({
      isNative: false,
      digest: "2777d72cb995ea5c9004acab23e5d09ffa4cad272349c891063d2a29a8fff866",
      refused: "Nur sichere HTTPS-Links sind erlaubt.",
      base64: "R3LDvMOfZQ==",
    });
    expect(watch).toEqual({ violations: [], outsideRequests: [], errors: [] });
    await page.close();
  });

  it("with the shell's channel injected: the page's instance sends commands through it", async () => {
    const page = await session.context.newPage();
    // Stands in for the shell's document-start script: refuses what the bar may not call.
    await page.addInitScript(() => {
      const calls: string[] = [];
      Object.defineProperty(window, "__TAVRO_NATIVE__", {
        value: Object.freeze({
          invoke: (command: string) => {
            calls.push(command);
            return command === "app_info"
              ? Promise.reject(`Command ${command} not allowed by ACL`)
              : Promise.resolve(null);
          },
          listen: () => Promise.resolve(() => {}),
        }),
      });
      Object.defineProperty(window, "__calls", { value: calls });
    });
    await page.goto(`${appOrigin}/index.html?window=bar`, { waitUntil: "load" });
    await page.waitForSelector('[data-testid="bar-view"]');
    await loadNativeLayer(page);
    const result = await page.evaluate(async () => {
      const page = window as unknown as WithNative;
      // The bar sends its own start-up calls at any time; only the two below are of interest.
      page.__calls?.splice(0);
      const refusal = await page.__native.invokeNative("app_info").then(
        () => "resolved",
        (reason: unknown) => reason,
      );
      await page.__native.openExternal("https://example.com/help");
      return {
        isNative: page.__native.isNative,
        refusal,
        calls: page.__calls?.filter((name) => name === "app_info" || name === "open_external"),
      };
    });
    expect(result).toEqual({
      isNative: true,
      refusal: "Command app_info not allowed by ACL",
      calls: ["app_info", "open_external"],
    });
    await page.close();
  });
});
