import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { installNativeDouble } from "../../../test/nativeDouble";
import { parseStoredWorkspace } from "../../workspace/parse";
import { emptyWorkspace } from "../../workspace/types";
import { PAGE_HANDLERS, renderPage } from "../testing/renderPage";

beforeEach(() => localStorage.clear());

describe("the introduction", () => {
  it("walks a new student through four steps and hands over to the ask field", async () => {
    const { native, file } = await renderPage({ stored: null });
    const dialog = await screen.findByRole("dialog", { name: "Hi, ich bin Tavro!" });
    expect(dialog.getAttribute("aria-modal")).toBe("true");
    expect(screen.getByRole("group", { name: "Schritt 1 von 4" })).toBeTruthy();
    expect(document.activeElement?.textContent).toBe("Los geht’s");

    // Neither Escape nor a click beside it closes it.
    fireEvent.keyDown(dialog, { key: "Escape" });
    fireEvent.pointerDown(document.body);
    expect(screen.getByRole("dialog")).toBeTruthy();

    // English at once, for every text, and the native side hears of it.
    fireEvent.click(screen.getByRole("radio", { name: "English" }));
    expect(await screen.findByRole("dialog", { name: "Hi, I'm Tavro!" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Skip" })).toBeTruthy();
    await waitFor(() =>
      expect(native!.callsOf("configure").at(-1)!.args.settings).toMatchObject({
        language: "en",
        locale: "en",
      }),
    );

    fireEvent.click(screen.getByRole("button", { name: "Let's go" }));
    // No cloud address: the built-in AI cannot answer, so the step speaks of the student's own.
    expect(screen.getByRole("dialog", { name: "Connect my brain" })).toBeTruthy();
    expect(
      screen.getByText(
        "For answers I need an AI: connect your own below – or work fully offline with Ollama.",
      ),
    ).toBeTruthy();
    expect(screen.queryByText(/built-in Tavro AI/)).toBeNull();
    expect(native!.callsOf("show_bar")).toEqual([]);
    fireEvent.click(screen.getByRole("button", { name: "Set up later" }));
    expect(screen.getByRole("dialog", { name: "I live at the top of your screen" })).toBeTruthy();
    expect(screen.getByText("Ctrl + Shift + D")).toBeTruthy();
    expect(document.activeElement?.textContent).toBe("Got it");
    fireEvent.click(screen.getByRole("button", { name: "Step 1" }));
    expect(screen.getByRole("dialog", { name: "Hi, I'm Tavro!" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Step 4" }));
    expect(screen.getByRole("group", { name: "Step 4 of 4" })).toBeTruthy();
    expect(
      screen.getByText(
        "For answers, only what the task needs goes to the AI – straight to the AI you connect.",
      ),
    ).toBeTruthy();
    expect(screen.queryByText(/Tavro AI/)).toBeNull();

    vi.useFakeTimers();
    try {
      fireEvent.click(screen.getByRole("button", { name: "Done – show me Tavro" }));
      expect(screen.queryByRole("dialog")).toBeNull();
      // A first start: the bar, hidden until now, is shown for the pointer to find.
      expect(native!.callsOf("show_bar")).toHaveLength(1);
      vi.advanceTimersByTime(80);
      expect(document.activeElement).toBe(screen.getByLabelText("What should Tavro do?"));
      // Past the autosave delay, so the finished introduction is stored.
      vi.advanceTimersByTime(500);
    } finally {
      vi.useRealTimers();
    }
    await waitFor(() => expect(parseStoredWorkspace(file.text!).settings.onboarded).toBe(true));
  });

  it("promises the built-in AI only where the cloud lets it answer", async () => {
    const state = emptyWorkspace();
    await renderPage({
      stored: { ...state, settings: { ...state.settings, apiUrl: "https://tavro.example" } },
      handlers: {
        ai_status: () => ({
          providers: [{ id: "tavro", label: "Tavro KI", configured: true, local: false }],
        }),
      },
    });
    fireEvent.click(await screen.findByRole("button", { name: "Los geht’s" }));
    expect(
      await screen.findByRole("dialog", { name: "Mein Kopf ist schon eingebaut" }),
    ).toBeTruthy();
    expect(screen.getByText(/^Die eingebaute Tavro KI braucht keine Einrichtung/)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Schritt 4" }));
    expect(screen.getByText(/über Tavro KI ohne Speicherung der Inhalte/)).toBeTruthy();
  });

  it("shows the bar only when it ends a first start, not when shown again", async () => {
    const { native } = await renderPage();
    await screen.findByLabelText("Was soll Tavro tun?");
    fireEvent.click(screen.getByRole("button", { name: "Einstellungen" }));
    fireEvent.click(await screen.findByRole("button", { name: "Ansehen" }));
    fireEvent.click(await screen.findByRole("button", { name: "Überspringen" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(native!.callsOf("show_bar")).toEqual([]);
  });

  it("stays closed for a student who finished it", async () => {
    await renderPage();
    await screen.findByLabelText("Was soll Tavro tun?");
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("never shows in the bar", async () => {
    installNativeDouble({ window: "bar", handlers: PAGE_HANDLERS });
    vi.resetModules();
    const { App } = await import("../../app/App");
    render(<App role="bar" />);
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
