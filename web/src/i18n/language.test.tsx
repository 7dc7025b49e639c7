import { act, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

type LanguageModule = typeof import("./language");

// The language is fixed when the module loads, so each case loads it afresh with the given
// stored preference and browser languages.
async function loadWith(stored: string | null, browser: string[]): Promise<LanguageModule> {
  localStorage.clear();
  if (stored !== null) localStorage.setItem("tavro.language", stored);
  vi.spyOn(navigator, "languages", "get").mockReturnValue(browser);
  vi.spyOn(navigator, "language", "get").mockReturnValue(browser[0] ?? "");
  vi.resetModules();
  return import("./language");
}

afterEach(() => localStorage.clear());

describe("the language at load", () => {
  it.each([
    // stored preference, browser languages, expected
    [null, ["de-AT", "en"], "de"],
    ["system", ["de-AT"], "de"],
    ["system", ["fr-FR", "en-GB"], "en"],
    ["system", ["fr"], "en"],
    ["system", [], "en"],
    [null, ["DE_ch"], "de"],
    [null, ["deu", "en"], "en"],
    ["de", ["en-US"], "de"],
    ["en", ["de-DE"], "en"],
    ["fr", ["de-DE"], "de"],
    ["DE", ["en-US"], "en"],
  ])("stored %j with browser %j gives %s", async (stored, browser, expected) => {
    const language = await loadWith(stored, browser);
    expect(language.currentLanguage()).toBe(expected);
  });

  it("reads only valid preferences back", async () => {
    const language = await loadWith("fr", ["en"]);
    expect(language.readLanguagePreference()).toBeUndefined();
    language.storeLanguagePreference("system");
    expect(language.readLanguagePreference()).toBe("system");
  });

  it("survives a storage that throws", async () => {
    const language = await loadWith(null, ["de"]);
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("blocked", "SecurityError");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    expect(language.readLanguagePreference()).toBeUndefined();
    expect(() => language.storeLanguagePreference("en")).not.toThrow();
  });
});

describe("resolveLanguage", () => {
  it.each([
    ["de", "de"],
    ["en", "en"],
    ["system", "de"],
    [undefined, "de"],
    ["fr", "de"],
  ])("%j resolves to %s when the browser prefers German", async (value, expected) => {
    const language = await loadWith(null, ["de-DE"]);
    expect(language.resolveLanguage(value)).toBe(expected);
  });
});

describe("setLanguage", () => {
  it("sets the document language and tells subscribers only of a real change", async () => {
    const language = await loadWith("de", ["de"]);
    const seen = vi.fn();
    const stop = language.onLanguageChange(seen);

    language.setLanguage("de");
    expect(seen).not.toHaveBeenCalled();
    expect(document.documentElement.lang).toBe("de");

    language.setLanguage("en");
    expect(seen).toHaveBeenCalledWith("en");
    expect(document.documentElement.lang).toBe("en");
    expect(language.localized({ de: "Hallo", en: "Hello" })).toBe("Hello");
    expect(language.localeTag()).toBe("en-US");
    expect(language.localeTag("de")).toBe("de-DE");

    stop();
    language.setLanguage("de");
    expect(seen).toHaveBeenCalledTimes(1);
  });

  it("refuses a value that is no interface language", async () => {
    const language = await loadWith("de", ["de"]);
    expect(() => language.setLanguage("fr" as never)).toThrow(TypeError);
    expect(language.currentLanguage()).toBe("de");
  });
});

describe("useLanguage", () => {
  it("re-renders its component when the language changes", async () => {
    const language = await loadWith("de", ["de"]);
    const { useLanguage } = await import("./useLanguage");
    function Greeting() {
      useLanguage();
      return <p>{language.localized({ de: "Hallo", en: "Hello" })}</p>;
    }
    render(<Greeting />);
    expect(screen.getByText("Hallo")).toBeDefined();
    act(() => language.setLanguage("en"));
    expect(screen.getByText("Hello")).toBeDefined();
  });
});
