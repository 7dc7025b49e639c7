import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { setLanguage } from "../i18n/language";
import { createDocument } from "../documents/model/create";
import { encodeWorkspace } from "../workspace/codec";
import { FakeDraftFile } from "../workspace/testing/fakeDraftStore";
import { emptyWorkspace } from "../workspace/types";
import { parseStoredWorkspace } from "../workspace/parse";
import { source } from "../workspace/testing/fixtures";
import { WorkspacePage } from "./WorkspacePage";

/** Opens the page in English and types until its first save reached the file. */
async function openWithFirstSave() {
  setLanguage("en");
  const file = new FakeDraftFile();
  render(<WorkspacePage deps={{ store: file.storeFor("workspace") }} />);
  const ask = await screen.findByLabelText("What should Tavro do?");
  fireEvent.change(ask, { target: { value: "Erste Fassung" } });
  await waitFor(() => expect(file.text).not.toBeNull(), { timeout: 3_000 });
  return { file, ask };
}

describe("WorkspacePage", () => {
  it("says when its first read keeps failing and opens once commands answer again", async () => {
    setLanguage("en");
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      const file = new FakeDraftFile();
      file.text = encodeWorkspace({ ...emptyWorkspace(), draftPrompt: "Noch da" });
      file.busy = true;
      render(<WorkspacePage deps={{ store: file.storeFor("workspace") }} />);
      expect(
        await screen.findByText("Your workspace can't be read yet. Trying again …"),
      ).toBeTruthy();
      expect(screen.getByText("Tavro is waking up …")).toBeTruthy();
      await act(() => vi.advanceTimersByTimeAsync(4_000));
      expect(screen.getByRole("alert").textContent).toBe(
        "Tavro can't load your workspace right now and keeps trying. What is stored stays as it is. " +
          "This window is still waiting for too many answers.",
      );
      file.busy = false;
      await act(() => vi.advanceTimersByTimeAsync(5_000));
      const ask = await screen.findByLabelText("What should Tavro do?");
      expect((ask as HTMLTextAreaElement).value).toBe("Noch da");
    } finally {
      vi.useRealTimers();
    }
  });

  it("draws no loading view when the stored text is at hand, and one when it comes late", async () => {
    setLanguage("en");
    const file = new FakeDraftFile();
    file.text = encodeWorkspace({ ...emptyWorkspace(), draftPrompt: "Schon da" });
    const atHand = {
      ...file.storeFor("workspace"),
      firstReadArrived: () => true,
      firstRead: () => Promise.resolve(file.text),
    };
    const { unmount } = render(<WorkspacePage deps={{ store: atHand }} />);
    expect(screen.queryByText("Tavro is waking up …")).toBeNull();
    const ask = await screen.findByLabelText("What should Tavro do?");
    expect((ask as HTMLTextAreaElement).value).toBe("Schon da");
    unmount();

    // The text went out of date after all and is read again: the loading view shows meanwhile.
    const outOfDate = {
      ...file.storeFor("workspace"),
      firstReadArrived: () => true,
      firstRead: () => new Promise<string | null>(() => undefined),
    };
    render(<WorkspacePage deps={{ store: outOfDate }} />);
    expect(await screen.findByText("Tavro is waking up …")).toBeTruthy();
  });

  it("says once why a damaged store cannot be read, and does not read it again", async () => {
    setLanguage("en");
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      const file = new FakeDraftFile();
      file.readFailure = {
        code: "STORE_INVALID",
        message: "Der gespeicherte Entwurf ist beschädigt.",
      };
      render(<WorkspacePage deps={{ store: file.storeFor("workspace") }} />);
      const alert = await screen.findByRole("alert");
      expect(alert.textContent).toBe(
        "Tavro can't read your stored workspace. The saved draft is damaged or has an unknown format.",
      );
      await act(() => vi.advanceTimersByTimeAsync(30_000));
      expect(file.readsTried).toBe(1);
      expect(screen.getByRole("alert").textContent).toBe(alert.textContent);
      // Nothing is waited for any more, so the page does not say it is waking up.
      expect(screen.queryByText("Tavro is waking up …")).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it("adds pasted text as a source chip and keeps it in the stored workspace", async () => {
    setLanguage("de");
    const file = new FakeDraftFile();
    const deps = { store: file.storeFor("workspace") };
    render(<WorkspacePage deps={deps} />);
    const ask = await screen.findByLabelText("Was soll Tavro tun?");
    const text = "Die Zelle ist die kleinste Einheit des Lebens. ".repeat(5);
    const paste = new Event("paste", { bubbles: true, cancelable: true });
    Object.defineProperty(paste, "clipboardData", {
      value: { files: [], getData: () => text },
    });
    act(() => {
      document.querySelector("main")!.dispatchEvent(paste);
    });
    expect(await screen.findByText("Die Zelle ist die kleinste")).toBeTruthy();
    expect(
      screen.getByRole("button", { name: "Die Zelle ist die kleinste entfernen" }),
    ).toBeTruthy();
    await waitFor(() => expect(file.text).not.toBeNull(), { timeout: 2_000 });
    expect(parseStoredWorkspace(file.text!).sources[0]?.context.text).toBe(text);
    fireEvent.change(ask, { target: { value: "Fass das zusammen" } });
    expect((ask as HTMLTextAreaElement).value).toBe("Fass das zusammen");
  }, 20_000);

  it("shows stored sources that are not attached apart, each removable and attachable again", async () => {
    setLanguage("en");
    const [attached, first, second] = [source(1), source(2), source(3)];
    first.context.selected = false;
    second.context.selected = false;
    // A name with a right-to-left override is shown, and named to assistive technology, without it.
    second.context.name = "Quelle\u202E 3";
    const state = emptyWorkspace();
    const file = new FakeDraftFile();
    file.text = encodeWorkspace({
      ...state,
      settings: { ...state.settings, onboarded: true },
      sources: [attached, first, second],
    });
    render(<WorkspacePage deps={{ store: file.storeFor("workspace") }} />);
    const names = (list: HTMLElement) =>
      within(list)
        .getAllByRole("listitem")
        .map((item) => item.textContent?.replace("×", ""));
    const filesList = await screen.findByRole("list", { name: "Files for Tavro" });
    const notAttached = screen.getByRole("list", { name: "Not attached" });
    expect(names(filesList)).toEqual(["Quelle 1"]);
    expect(names(notAttached)).toEqual(["Quelle 2", "Quelle 3"]);
    expect(within(notAttached).getByText("Quelle 3").tagName).toBe("BDI");
    expect(screen.getByLabelText("What should Tavro do?").getAttribute("placeholder")).toBe(
      "What should I do with it?",
    );

    fireEvent.click(within(notAttached).getByRole("button", { name: "Remove Quelle 2" }));
    fireEvent.click(within(notAttached).getByRole("button", { name: "Attach Quelle 3 again" }));
    expect(screen.queryByRole("list", { name: "Not attached" })).toBeNull();
    expect(names(screen.getByRole("list", { name: "Files for Tavro" }))).toEqual([
      "Quelle 1",
      "Quelle 3",
    ]);
    await waitFor(
      () =>
        expect(
          parseStoredWorkspace(file.text!).sources.map((entry) => [
            entry.context.name,
            entry.context.selected,
          ]),
        ).toEqual([
          ["Quelle 1", true],
          ["Quelle\u202E 3", true],
        ]),
      { timeout: 3_000 },
    );
  }, 20_000);

  it("opens the settings on the AI panel from the home view", async () => {
    setLanguage("en");
    const file = new FakeDraftFile();
    render(<WorkspacePage deps={{ store: file.storeFor("workspace") }} />);
    fireEvent.click(await screen.findByRole("button", { name: "Set up AI" }));
    expect(await screen.findByRole("dialog", { name: "Settings" })).toBeTruthy();
    expect(screen.getByText("Choose which AI Tavro writes with.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Close settings" }));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("starts every view at its top, whatever the last one scrolled to", async () => {
    setLanguage("de");
    const result = createDocument("Zellatmung", "Mitochondrien liefern ATP.");
    const state = emptyWorkspace();
    const file = new FakeDraftFile();
    file.text = encodeWorkspace({
      ...state,
      settings: { ...state.settings, onboarded: true },
      documents: [result],
      resultIds: [result.id],
    });
    render(<WorkspacePage deps={{ store: file.storeFor("workspace") }} />);
    const scroller = document.scrollingElement ?? document.documentElement;
    scroller.scrollTop = 640;
    fireEvent.click(await screen.findByRole("button", { name: /Zellatmung/ }));
    expect(await screen.findByRole("heading", { name: "Zellatmung" })).toBeTruthy();
    expect(scroller.scrollTop).toBe(0);
    scroller.scrollTop = 300;
    fireEvent.click(screen.getByRole("button", { name: "Neuer Chat" }));
    await screen.findByLabelText("Was soll Tavro tun?");
    expect(scroller.scrollTop).toBe(0);
  });

  it("after another window saved, keeps saving the typing when that window only added a source", async () => {
    const { file, ask } = await openWithFirstSave();
    const added = source(1);
    file.text = encodeWorkspace({
      ...parseStoredWorkspace(file.text!),
      sources: [added],
      activeSource: added.context.id,
    });
    fireEvent.change(ask, { target: { value: "Zweite Fassung" } });
    await waitFor(
      () => expect(parseStoredWorkspace(file.text!).draftPrompt).toBe("Zweite Fassung"),
      { timeout: 3_000 },
    );
    expect(parseStoredWorkspace(file.text!).sources).toEqual([added]);
    fireEvent.change(ask, { target: { value: "Dritte Fassung" } });
    await waitFor(
      () => expect(parseStoredWorkspace(file.text!).draftPrompt).toBe("Dritte Fassung"),
      { timeout: 3_000 },
    );
    expect(screen.queryByText(/^Another Tavro window saved\./)).toBeNull();
    expect((ask as HTMLTextAreaElement).value).toBe("Dritte Fassung");
    // A prompt changed in both windows is a real conflict and still stops saving.
    file.text = file.text!.replace("Dritte Fassung", "Fassung des anderen Fensters");
    fireEvent.change(ask, { target: { value: "Vierte Fassung" } });
    await screen.findByText(/^Another Tavro window saved\./, {}, { timeout: 3_000 });
    expect(parseStoredWorkspace(file.text!).draftPrompt).toBe("Fassung des anderen Fensters");
  }, 20_000);

  it("after another window saved, says the version here exists in this window only", async () => {
    const { file, ask } = await openWithFirstSave();
    file.text = file.text!.replace("Erste Fassung", "Fassung des anderen Fensters");
    fireEvent.change(ask, { target: { value: "Zweite Fassung" } });
    const banner = await screen.findByText(/^Another Tavro window saved\./, {}, { timeout: 3_000 });
    expect(banner.textContent).toBe(
      "Another Tavro window saved. Your version exists in this window only and is lost when Tavro closes unless you back it up.",
    );
  }, 20_000);
});
