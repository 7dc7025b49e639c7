import { act, fireEvent, render, screen } from "@testing-library/react";
import { useEffect } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setLanguage } from "../i18n/language";
import { bootPage, mountPage } from "./boot";
import { bootRecord } from "./bootOnce";
import { ErrorView } from "./ErrorView";
import type { WindowRole } from "./windowRole";

function RoleView({ role }: { role: WindowRole }) {
  return <p>role {role}</p>;
}

describe("bootPage", () => {
  let unmount: (() => void) | undefined;
  beforeEach(() => {
    document.body.innerHTML = '<div id="root"></div>';
    setLanguage("de");
  });
  afterEach(() => {
    act(() => unmount?.());
    window.history.replaceState(null, "", "/");
    delete document.documentElement.dataset.window;
  });

  it.each([
    ["?window=bar", "bar"],
    ["?window=workspace", "workspace"],
    ["", "workspace"],
    ["?window=BAR", "workspace"],
    ["?other=1&window=bar", "bar"],
  ])("address %j boots the %s role onto the html element", async (search, role) => {
    window.history.replaceState(null, "", `/index.html${search}`);
    let booted: ReturnType<typeof mountPage> | undefined;
    await act(async () => {
      booted = mountPage(RoleView);
    });
    unmount = () => booted?.root.unmount();
    expect(document.documentElement.dataset.window).toBe(role);
    expect(document.getElementById("root")?.hasAttribute("data-window")).toBe(false);
    expect(screen.getByText(`role ${role}`)).toBeDefined();
  });

  it("sets the document language and title before rendering", async () => {
    setLanguage("en");
    let booted: ReturnType<typeof mountPage> | undefined;
    await act(async () => {
      booted = mountPage(RoleView);
    });
    unmount = () => booted?.root.unmount();
    expect(document.documentElement.lang).toBe("en");
    expect(document.title).toBe("Tavro \u2014 Your AI study assistant");
  });

  it.each([
    [false, "taken down"],
    [true, "kept for the page's return"],
  ])("a page hidden with persisted %s is %s", async (persisted, _what) => {
    const ended = vi.fn();
    function Watched() {
      useEffect(() => ended, []);
      return <p>watched</p>;
    }
    let booted: ReturnType<typeof mountPage> | undefined;
    await act(async () => {
      booted = mountPage(Watched);
    });
    unmount = () => booted?.root.unmount();
    // Strict mode has ended and restarted the effect once already.
    const before = ended.mock.calls.length;
    act(() => {
      window.dispatchEvent(new PageTransitionEvent("pagehide", { persisted }));
    });
    expect(ended.mock.calls.length - before).toBe(persisted ? 0 : 1);
    expect(document.getElementById("root")?.textContent).toBe(persisted ? "watched" : "");
  });

  it("fails clearly when the page has no root element", () => {
    document.body.innerHTML = "";
    expect(() => mountPage(RoleView)).toThrow(/root/);
  });
});

describe("bootPage once per document", () => {
  const record = Symbol.for("tavro.page-boot");
  const forget = () => delete (document as unknown as Record<symbol, unknown>)[record];
  beforeEach(() => {
    document.body.innerHTML = '<div id="root"></div>';
    forget();
  });
  afterEach(forget);

  function Introduction() {
    return <div role="dialog">intro</div>;
  }

  it("mounts the view once however often the start code runs", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const booted: ReturnType<typeof bootPage>[] = [];
    // The start code run again, as a second copy of the module would: at once, and later.
    await act(async () => {
      booted.push(bootPage(Introduction), bootPage(Introduction));
    });
    await act(async () => {
      booted.push(bootPage(Introduction));
    });
    expect(screen.getAllByRole("dialog")).toHaveLength(1);
    expect(new Set(booted).size).toBe(1);
    expect(bootRecord(document)?.attempts).toBe(3);
    expect(warn).toHaveBeenCalledTimes(2);
    act(() => booted[0]!.root.unmount());
  });

  it("a start that failed for want of a root may be tried again", async () => {
    document.body.innerHTML = "";
    expect(() => bootPage(Introduction)).toThrow(/root/);
    expect(bootRecord(document)).toBeUndefined();
    document.body.innerHTML = '<div id="root"></div>';
    let booted: ReturnType<typeof bootPage> | undefined;
    await act(async () => {
      booted = bootPage(Introduction);
    });
    expect(screen.getAllByRole("dialog")).toHaveLength(1);
    expect(bootRecord(document)?.attempts).toBe(1);
    act(() => booted?.root.unmount());
  });
});

describe("ErrorView", () => {
  function Broken({ failure }: { failure: unknown }): never {
    throw failure;
  }

  beforeEach(() => setLanguage("de"));

  it("replaces a failed view with the alert, at most 300 characters of detail and a reload", () => {
    const consoleError = vi.spyOn(console, "error").mockImplementation(() => {});
    const onReload = vi.fn();
    const message = "x".repeat(299) + "\u{1F600}" + "y".repeat(200);
    render(
      <ErrorView onReload={onReload}>
        <Broken failure={new RangeError(message)} />
      </ErrorView>,
    );

    const alert = screen.getByRole("alert");
    expect(alert.tagName).toBe("MAIN");
    expect(screen.getByRole("heading").textContent).toBe(
      "Hoppla \u2013 da ist etwas schiefgelaufen.",
    );
    const detail = alert.querySelector("pre")?.textContent ?? "";
    expect(Array.from(detail)).toHaveLength(300);
    expect(detail.endsWith("\u{1F600}")).toBe(true);

    const entry = consoleError.mock.calls.find((call) => call[0] === "Tavro view error");
    expect(entry?.[1]).toBe("RangeError");
    expect(String(entry?.[2]).split("\n").length).toBeLessThanOrEqual(4);

    fireEvent.click(screen.getByRole("button", { name: "Neu laden" }));
    expect(onReload).toHaveBeenCalledTimes(1);
  });

  it("shows no detail block for a thrown value that is not an error, in English too", () => {
    const consoleError = vi.spyOn(console, "error").mockImplementation(() => {});
    setLanguage("en");
    render(
      <ErrorView>
        <Broken failure="just a string" />
      </ErrorView>,
    );
    expect(screen.getByRole("alert").querySelector("pre")).toBeNull();
    expect(screen.getByRole("button", { name: "Reload" })).toBeDefined();
    const entry = consoleError.mock.calls.find((call) => call[0] === "Tavro view error");
    expect(entry?.[1]).toBe("unknown");
  });

  it("renders its children while nothing fails", () => {
    render(
      <ErrorView>
        <p>fine</p>
      </ErrorView>,
    );
    expect(screen.getByText("fine")).toBeDefined();
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
