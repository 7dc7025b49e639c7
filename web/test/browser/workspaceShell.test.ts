// The workspace page in Chromium with the shell's channel played by the native test double:
// a new student's first start from the introduction into the settings and back after a reload.
import { afterAll, beforeAll, describe, expect, inject, it } from "vitest";
import type { Page } from "playwright-core";
import { NativeDouble } from "../nativeDouble";
import { launchChromium, watchPage, type BrowserSession } from "./chromium";

const appOrigin = inject("appOrigin");

let session: BrowserSession;
beforeAll(async () => {
  session = await launchChromium("de-DE");
});
afterAll(async () => {
  await session?.close();
});

type Outcome = { ok: unknown } | { rejected: unknown };

/** A page whose command channel is served by `double` on the test's side. */
async function pageWith(double: NativeDouble): Promise<Page> {
  const page = await session.context.newPage();
  await page.exposeFunction(
    "__invokeDouble",
    async (command: string, args: Record<string, unknown>): Promise<Outcome> => {
      try {
        return { ok: await double.channel.invoke(command, args) };
      } catch (rejected) {
        return { rejected };
      }
    },
  );
  await page.addInitScript(() => {
    type Handler = (payload: unknown) => void;
    const handlers: { event: string; handler: Handler }[] = [];
    const invoke = (window as unknown as Record<string, unknown>).__invokeDouble as (
      command: string,
      args: Record<string, unknown>,
    ) => Promise<{ ok?: unknown; rejected?: unknown }>;
    Object.defineProperty(window, "__TAVRO_NATIVE__", {
      value: Object.freeze({
        invoke: async (command: string, args: Record<string, unknown> = {}) => {
          const outcome = await invoke(command, args);
          if ("rejected" in outcome) throw outcome.rejected;
          return outcome.ok;
        },
        listen: async (event: string, handler: Handler) => {
          const entry = { event, handler };
          handlers.push(entry);
          return () => handlers.splice(handlers.indexOf(entry), 1);
        },
      }),
    });
    Object.defineProperty(window, "__emit", {
      value: (event: string, payload: unknown) => {
        for (const entry of handlers) if (entry.event === event) entry.handler(payload);
      },
    });
  });
  return page;
}

function shellDouble(store: { text: string | null }): NativeDouble {
  return new NativeDouble({
    handlers: {
      load_workspace: () => store.text,
      save_workspace: (args) => {
        // A whole text, or a patch of the stored one, as the program takes them.
        const patch = args.patch as { at: number; remove: number; insert: string } | undefined;
        const stored = store.text ?? "";
        store.text =
          patch === undefined
            ? (args.data as string)
            : stored.slice(0, patch.at) + patch.insert + stored.slice(patch.at + patch.remove);
        return "revision";
      },
      configure: () => null,
      ai_status: () => ({ providers: [] }),
      report_avatar_state: () => null,
      native_capabilities: () => ({ autostart: false }),
      updater_status: () => ({ state: "ready", currentVersion: "1.1.1" }),
      "plugin:window|is_maximized": () => false,
    },
  });
}

describe("the workspace page of a new student", () => {
  it("introduces Tavro, opens the settings, and stays introduced after a reload", async () => {
    const store: { text: string | null } = { text: null };
    const double = shellDouble(store);
    const page = await pageWith(double);
    const watch = await watchPage(page, appOrigin);
    await page.goto(`${appOrigin}/index.html?window=workspace`, { waitUntil: "load" });

    const intro = page.getByRole("dialog", { name: "Hi, ich bin Tavro!" });
    await intro.waitFor();
    await page.keyboard.press("Escape");
    await page.mouse.click(5, 5);
    await intro.waitFor();

    await page.getByRole("radio", { name: "English" }).click();
    await page.getByRole("dialog", { name: "Hi, I'm Tavro!" }).waitFor();
    await page.getByRole("button", { name: "Let's go" }).click();
    await page.getByRole("button", { name: "Set up later" }).click();
    await page.getByText("Ctrl + Shift + D").waitFor();
    await page.getByRole("button", { name: "Got it" }).click();
    await page.getByRole("button", { name: "Done – show me Tavro" }).click();
    await page.getByRole("dialog").waitFor({ state: "detached" });
    await page.waitForFunction(
      () => document.activeElement?.getAttribute("aria-label") === "What should Tavro do?",
    );

    // The settings: keyboard only, from the top bar's button.
    await page.getByRole("button", { name: "Settings" }).focus();
    await page.keyboard.press("Enter");
    const settings = page.getByRole("dialog", { name: "Settings" });
    await settings.waitFor();
    await settings.getByRole("radio", { name: "Dark" }).click();
    expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe("dark");
    await settings.getByRole("radio", { name: "Deutsch" }).click();
    await page.getByRole("dialog", { name: "Einstellungen" }).waitFor();
    await page.keyboard.press("Escape");
    await page.getByRole("dialog").waitFor({ state: "detached" });

    const configured = double.callsOf("configure").map((call) => call.args.settings);
    expect(configured.at(-1)).toMatchObject({
      language: "de",
      locale: "de",
      theme: "dark",
      onboarded: true,
    });
    // The save comes after a pause in typing; on this software renderer, the introduction's
    // mascot (its context closed while it still draws) can hold the page a few seconds more.
    await expect
      .poll(() => store.text !== null && JSON.parse(store.text).settings, { timeout: 15_000 })
      .toMatchObject({
        onboarded: true,
        theme: "dark",
        language: "de",
      });

    await page.reload({ waitUntil: "load" });
    await page.getByLabel("Was soll Tavro tun?").waitFor();
    await page.waitForTimeout(300);
    expect(await page.getByRole("dialog").count()).toBe(0);
    expect(watch).toEqual({ violations: [], outsideRequests: [], errors: [] });
    await page.close();
  });
});
