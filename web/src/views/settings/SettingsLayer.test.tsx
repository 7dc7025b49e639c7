import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { parseStoredWorkspace } from "../../workspace/parse";
import { renderPage } from "../testing/renderPage";

async function openSettings() {
  fireEvent.click(await screen.findByRole("button", { name: "Einstellungen" }));
  return screen.findByRole("dialog", { name: "Einstellungen" });
}

beforeEach(() => localStorage.clear());

describe("the shortcut field", () => {
  it("sends nothing when only focused and left, and sends a typed shortcut once", async () => {
    const { native, file } = await renderPage();
    await openSettings();
    const field = screen.getByRole("textbox", { name: "Tastenkürzel" }) as HTMLInputElement;
    expect(field.value).toBe("Strg + Umschalt + D");
    await waitFor(() => expect(native!.callsOf("configure")).toHaveLength(1));

    fireEvent.focus(field);
    fireEvent.blur(field);
    fireEvent.change(field, { target: { value: "strg+umschalt+d" } });
    fireEvent.blur(field);
    expect(native!.callsOf("configure")).toHaveLength(1);
    expect(field.value).toBe("Strg + Umschalt + D");

    fireEvent.change(field, { target: { value: "strg + umschalt + k" } });
    fireEvent.blur(field);
    // Beside a busy build the save can take longer than the default second.
    await waitFor(() => expect(field.value).toBe("Strg + Umschalt + K"), { timeout: 3_000 });
    expect(native!.callsOf("configure")).toHaveLength(2);
    expect(native!.callsOf("configure")[1]!.args.settings).toMatchObject({
      shortcut: "CommandOrControl+Shift+K",
    });
    await waitFor(
      () =>
        expect(parseStoredWorkspace(file.text!).settings.shortcut).toBe("CommandOrControl+Shift+K"),
      { timeout: 3_000 },
    );
  });

  it("keeps the old shortcut when the native side refuses the new one", async () => {
    const { native } = await renderPage();
    await openSettings();
    await waitFor(() => expect(native!.callsOf("configure")).toHaveLength(1));
    native!.fail("configure", {
      code: "SHORTCUT_UNAVAILABLE",
      message: "Dieses Tastenkürzel ist schon belegt.",
    });
    const field = screen.getByRole("textbox", { name: "Tastenkürzel" }) as HTMLInputElement;
    fireEvent.change(field, { target: { value: "Alt+Space" } });
    fireEvent.blur(field);
    await waitFor(() => expect(field.value).toBe("Strg + Umschalt + D"));
    expect(await screen.findByRole("alert")).toBeTruthy();
  });
});

describe("what the student tells about themselves", () => {
  it("is stored when the program ends while the field is still focused", async () => {
    const { native, file } = await renderPage();
    await openSettings();
    const field = screen.getByRole("textbox", { name: "Über dich (optional)" });
    field.focus();
    fireEvent.change(field, { target: { value: "  Ich studiere Biologie.  " } });
    act(() => native!.emit("tavro:flush-workspace", null));
    await waitFor(() => expect(native!.callsOf("workspace_flushed")).toHaveLength(1), {
      timeout: 3_000,
    });
    expect(parseStoredWorkspace(file.text!).settings.aboutMe).toBe("Ich studiere Biologie.");
  });
});

describe("launch at login", () => {
  it("waits for the capabilities, then turns back when the change fails", async () => {
    const { native } = await renderPage({
      handlers: {
        set_autostart: () => {
          throw {
            code: "AUTOSTART_FAILED",
            message: "Der Autostart konnte nicht geändert werden.",
          };
        },
      },
    });
    await openSettings();
    const toggle = screen.getByRole("switch", { name: "Mit dem Computer starten" });
    await waitFor(() => expect(toggle).toHaveProperty("disabled", false));
    fireEvent.click(toggle);
    expect(toggle.getAttribute("aria-checked")).toBe("true");
    await waitFor(() => expect(toggle.getAttribute("aria-checked")).toBe("false"));
    expect(native!.callsOf("set_autostart")[0]!.args).toEqual({ enabled: true });
    expect(screen.getByRole("alert").textContent).toContain("Autostart");
  });

  it("says so when it worked", async () => {
    await renderPage({ handlers: { set_autostart: () => null } });
    await openSettings();
    const toggle = screen.getByRole("switch", { name: "Mit dem Computer starten" });
    await waitFor(() => expect(toggle).toHaveProperty("disabled", false));
    fireEvent.click(toggle);
    expect((await screen.findByRole("status")).textContent).toContain(
      "Tavro startet jetzt mit dem Computer.",
    );
  });
});

describe("updates", () => {
  it.each([
    ["up-to-date", { state: "up-to-date", currentVersion: "1.1.1" }, "Tavro ist aktuell."],
    ["ready", { state: "ready", currentVersion: "1.1.1" }, "linux · x86_64"],
    ["a failure without text", Symbol("nothing"), "Der Update-Dienst ist nicht erreichbar."],
    [
      "a failure with its code",
      { code: "UPDATE_CHECK_FAILED", message: "…" },
      "Die Update-Aktion konnte nicht abgeschlossen werden.",
    ],
  ])("a check that answers %s shows its text", async (_, reply, text) => {
    await renderPage({
      handlers: {
        updater_check: () => {
          if (typeof reply === "symbol" || "code" in reply) throw reply;
          return reply;
        },
      },
    });
    await openSettings();
    fireEvent.click(await screen.findByRole("button", { name: "Nach Updates suchen" }));
    await waitFor(() => expect(screen.getByText(text, { exact: false })).toBeTruthy());
  });

  it("asks before installing and installs only on yes", async () => {
    const asked: string[] = [];
    let answer = false;
    const { native } = await renderPage({
      confirm: (question) => {
        asked.push(question);
        return answer;
      },
      handlers: {
        updater_check: () => ({
          state: "available",
          currentVersion: "1.1.1",
          version: "1.2.0",
          updateId: "u-1",
        }),
        updater_install: () => null,
      },
    });
    await openSettings();
    const button = await screen.findByRole("button", { name: "Nach Updates suchen" });
    fireEvent.click(button);
    await waitFor(() =>
      expect(asked).toEqual(["Tavro 1.2.0 installieren? Die App startet danach neu."]),
    );
    await waitFor(() => expect(button).toHaveProperty("disabled", false));
    expect(native!.callsOf("updater_install")).toHaveLength(0);

    answer = true;
    fireEvent.click(button);
    await waitFor(() => expect(native!.callsOf("updater_install")).toHaveLength(1));
    expect(native!.callsOf("updater_install")[0]!.args).toEqual({ updateId: "u-1" });
  });

  it("shows no button for a build without updates", async () => {
    await renderPage({ handlers: { updater_status: () => ({ state: "not-configured" }) } });
    await openSettings();
    expect(
      await screen.findByText("Updates sind für diesen Build noch nicht eingerichtet"),
    ).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Nach Updates suchen" })).toBeNull();
  });
});

describe("retention", () => {
  it("asks before shortening and changes nothing when declined", async () => {
    const asked: string[] = [];
    const { file } = await renderPage({
      confirm: (question) => {
        asked.push(question);
        return false;
      },
    });
    await openSettings();
    const choice = screen.getByRole("combobox", { name: "Lokale Inhalte aufbewahren" });
    fireEvent.change(choice, { target: { value: "7" } });
    expect(asked).toEqual([
      "Inhalte, die seit 7 Tagen nicht geändert wurden, werden automatisch aus Tavro entfernt. Deine Originaldateien bleiben erhalten.",
    ]);
    expect((choice as HTMLSelectElement).value).toBe("0");
    expect(parseStoredWorkspace(file.text!).settings.localRetentionDays).toBe(0);
  });
});

describe("in the browser preview", () => {
  it("leaves out what only the desktop program can do", async () => {
    await renderPage({ native: false });
    const layer = await openSettings();
    expect(within(layer).queryByRole("switch", { name: "Mit dem Computer starten" })).toBeNull();
    expect(within(layer).queryByRole("button", { name: "Ordner öffnen" })).toBeNull();
    expect(within(layer).queryByRole("button", { name: "Nach Updates suchen" })).toBeNull();
    expect(within(layer).getByText("Version 1.0.0")).toBeTruthy();
  });

  it("applies appearance at once and starts the introduction from the layer", async () => {
    await renderPage({ native: false });
    const layer = await openSettings();
    fireEvent.click(within(layer).getByRole("radio", { name: "Dunkel" }));
    expect(document.documentElement.dataset.theme).toBe("dark");
    fireEvent.click(within(layer).getByRole("radio", { name: "Sehr groß" }));
    expect(document.documentElement.style.getPropertyValue("--text-scale")).toBe("1.3");
    fireEvent.click(within(layer).getByRole("button", { name: "Ansehen" }));
    expect(screen.queryByRole("dialog", { name: "Einstellungen" })).toBeNull();
    expect(await screen.findByRole("dialog", { name: "Hi, ich bin Tavro!" })).toBeTruthy();
    await act(() => vi.waitFor(() => undefined));
  });
});
