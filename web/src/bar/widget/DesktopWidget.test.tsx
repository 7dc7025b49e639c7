import { act, createEvent, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setLanguage } from "../../i18n/language";
import type { AddResult } from "../../sources/intake";
import type { MascotStageProps } from "../mascot";
import { DesktopWidget, type DesktopWidgetProps } from "./DesktopWidget";

// The 3-D stage itself is tested on its own; here it is a stand-in that keeps what it was given.
const stage = vi.hoisted(() => ({ props: undefined as MascotStageProps | undefined, made: 0 }));
vi.mock("../mascot", async (importOriginal) => {
  const real = await importOriginal<typeof import("../mascot")>();
  const { createElement, useEffect } = await import("react");
  return {
    ...real,
    MascotStage: (given: MascotStageProps) => {
      stage.props = given;
      useEffect(() => {
        stage.made += 1;
      }, []);
      return createElement("div", { "data-testid": "mascot-stage" });
    },
  };
});
const shown = () => stage.props!;

const COLLAPSED = [{ x: 52, y: 0, width: 216, height: 28 }];
const EXPANDED = [{ x: 2, y: 0, width: 316, height: 216 }];

function props(overrides: Partial<DesktopWidgetProps> = {}): DesktopWidgetProps {
  return {
    state: "idle",
    settings: { reducedMotion: false, energySaver: false, textScale: 1 },
    activationKey: 0,
    nativeHover: false,
    windowDrag: false,
    attachments: [],
    suggestions: [],
    reading: false,
    talkPulse: 0,
    celebrate: 0,
    ...overrides,
  };
}

const widget = () => screen.getByTestId("desktop-widget");
const islandWidth = () => widget().style.getPropertyValue("--island-w");

describe("the desktop widget", () => {
  beforeEach(() => {
    setLanguage("en");
    vi.useFakeTimers({
      toFake: [
        "setTimeout",
        "clearTimeout",
        "setInterval",
        "clearInterval",
        "Date",
        "requestAnimationFrame",
        "cancelAnimationFrame",
        "performance",
      ],
    });
  });
  afterEach(() => {
    vi.useRealTimers();
    stage.props = undefined;
    stage.made = 0;
  });

  it("reports the expanded region before the island grows and the collapsed one after it shrank", async () => {
    const reports: { regions: unknown; force: boolean; width: string }[] = [];
    const onHitRegionsChange = (regions: unknown, force: boolean) =>
      reports.push({ regions, force, width: islandWidth() });
    const view = render(<DesktopWidget {...props({ onHitRegionsChange })} />);
    await act(() => vi.advanceTimersByTimeAsync(50));
    expect(reports).toEqual([{ regions: COLLAPSED, force: false, width: "200.00px" }]);

    view.rerender(<DesktopWidget {...props({ onHitRegionsChange, nativeHover: true })} />);
    expect(reports[1]).toEqual({ regions: EXPANDED, force: true, width: "200.00px" });
    await act(() => vi.advanceTimersByTimeAsync(1_000));
    expect(islandWidth()).toBe("300.00px");
    expect(widget().dataset.widgetExpanded).toBe("true");

    view.rerender(<DesktopWidget {...props({ onHitRegionsChange, nativeHover: false })} />);
    await act(() => vi.advanceTimersByTimeAsync(179));
    expect(widget().dataset.widgetExpanded).toBe("true");
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(reports).toHaveLength(2);
    await act(() => vi.advanceTimersByTimeAsync(690));
    expect(reports).toHaveLength(3);
    // The shrink settled before the 700 ms fallback and the region followed it.
    expect(reports[2]).toEqual({ regions: COLLAPSED, force: false, width: "200.00px" });
  });

  it("reports the collapsed region after 700 ms when the shrink does not settle", async () => {
    const onHitRegionsChange = vi.fn();
    const view = render(<DesktopWidget {...props({ onHitRegionsChange, nativeHover: true })} />);
    await act(() => vi.advanceTimersByTimeAsync(1_000));
    onHitRegionsChange.mockClear();
    // No more animation frames from here on: the island never settles.
    const frames = vi.spyOn(window, "requestAnimationFrame").mockImplementation(() => 1);
    view.rerender(<DesktopWidget {...props({ onHitRegionsChange, nativeHover: false })} />);
    await act(() => vi.advanceTimersByTimeAsync(180));
    expect(widget().dataset.widgetExpanded).toBe("false");
    await act(() => vi.advanceTimersByTimeAsync(699));
    expect(onHitRegionsChange).not.toHaveBeenCalled();
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(onHitRegionsChange).toHaveBeenCalledWith(COLLAPSED, false);
    frames.mockRestore();
  });

  it("on a window cut to the island, changes shape at once and gives up the region at the close", async () => {
    const reports: { regions: unknown; force: boolean; width: string }[] = [];
    const onHitRegionsChange = (regions: unknown, force: boolean) =>
      reports.push({ regions, force, width: islandWidth() });
    const view = render(<DesktopWidget {...props({ onHitRegionsChange, cutToIsland: true })} />);
    await act(() => vi.advanceTimersByTimeAsync(50));
    view.rerender(
      <DesktopWidget {...props({ onHitRegionsChange, cutToIsland: true, nativeHover: true })} />,
    );
    expect(islandWidth()).toBe("300.00px");
    view.rerender(
      <DesktopWidget {...props({ onHitRegionsChange, cutToIsland: true, nativeHover: false })} />,
    );
    await act(() => vi.advanceTimersByTimeAsync(180));
    expect(widget().dataset.widgetExpanded).toBe("false");
    // No shrinking animation the window could not show: the pill and its region at once.
    expect(reports.at(-1)).toEqual({ regions: COLLAPSED, force: true, width: "200.00px" });
  });

  it("lets the island go when the program shows the bar collapsed after an activation", async () => {
    const onHitRegionsChange = vi.fn();
    const view = render(<DesktopWidget {...props({ onHitRegionsChange })} />);
    await act(() => vi.advanceTimersByTimeAsync(50));
    view.rerender(<DesktopWidget {...props({ onHitRegionsChange, activationKey: 1 })} />);
    await act(() => vi.advanceTimersByTimeAsync(1_000));
    expect(widget().dataset.widgetExpanded).toBe("true");
    // The window never had the keyboard (the student stayed in the introduction): nothing
    // closes the island by itself.
    await act(() => vi.advanceTimersByTimeAsync(5_000));
    expect(widget().dataset.widgetExpanded).toBe("true");

    const shown = { onHitRegionsChange, activationKey: 1, collapseKey: 1 };
    view.rerender(<DesktopWidget {...props(shown)} />);
    await act(() => vi.advanceTimersByTimeAsync(180));
    expect(widget().dataset.widgetExpanded).toBe("false");
    await act(() => vi.advanceTimersByTimeAsync(1_000));
    expect(onHitRegionsChange).toHaveBeenLastCalledWith(COLLAPSED, false);
    // The pointer and the shortcut open it again.
    view.rerender(<DesktopWidget {...props({ ...shown, nativeHover: true })} />);
    expect(widget().dataset.widgetExpanded).toBe("true");
    view.rerender(<DesktopWidget {...props({ ...shown, nativeHover: false })} />);
    await act(() => vi.advanceTimersByTimeAsync(180));
    expect(widget().dataset.widgetExpanded).toBe("false");
    view.rerender(<DesktopWidget {...props({ ...shown, activationKey: 2 })} />);
    expect(widget().dataset.widgetExpanded).toBe("true");
  });

  // The program keeps the bar out of sight until the island an activation opened is drawn.
  it("says once per activation, after a frame with the island open was drawn, that it is drawn", async () => {
    const onActivationDrawn = vi.fn();
    const at = (extra: Partial<DesktopWidgetProps>) => (
      <DesktopWidget {...props({ onActivationDrawn, cutToIsland: true, ...extra })} />
    );
    const view = render(at({}));
    // Opened by the pointer, not by an activation: nothing to say.
    view.rerender(at({ nativeHover: true }));
    await act(() => vi.advanceTimersByTimeAsync(200));
    expect(widget().dataset.widgetExpanded).toBe("true");
    expect(onActivationDrawn).not.toHaveBeenCalled();

    // An activation of the open island: said after the frame that follows the next one.
    view.rerender(at({ nativeHover: true, activationKey: 1 }));
    await act(() => vi.advanceTimersByTimeAsync(16));
    expect(onActivationDrawn).not.toHaveBeenCalled();
    await act(() => vi.advanceTimersByTimeAsync(16));
    expect(onActivationDrawn).toHaveBeenCalledTimes(1);
    view.rerender(at({ nativeHover: false, activationKey: 1 }));
    await act(() => vi.advanceTimersByTimeAsync(1_000));
    expect(onActivationDrawn).toHaveBeenCalledTimes(1);

    // An activation of the closed island (the bar shown anew): said once it is drawn open, also
    // when the island changes again before that frame.
    view.rerender(at({ nativeHover: false, activationKey: 2 }));
    expect(widget().dataset.widgetExpanded).toBe("true");
    view.rerender(at({ nativeHover: true, activationKey: 2 }));
    await act(() => vi.advanceTimersByTimeAsync(200));
    expect(onActivationDrawn).toHaveBeenCalledTimes(2);

    // Gone before its frame: nothing is said for a widget that went away.
    view.rerender(at({ nativeHover: true, activationKey: 3 }));
    view.unmount();
    await act(() => vi.advanceTimersByTimeAsync(200));
    expect(onActivationDrawn).toHaveBeenCalledTimes(2);
  });

  it("draws no live mascot while collapsed: the pill's head is a still picture", async () => {
    render(<DesktopWidget {...props({ state: "thinking" })} />);
    await act(() => vi.advanceTimersByTimeAsync(1_000));
    expect(widget().dataset.widgetExpanded).toBe("false");
    expect(widget().querySelector("[data-avatar-renderer], canvas")).toBeNull();
    const head = widget().querySelector<HTMLImageElement>(".island__head img");
    expect(head?.getAttribute("src")).toMatch(/tavro-head-96/);
    expect([head?.width, head?.height]).toEqual([20, 20]);
  });

  it("keeps the no-notch shapes for a refused notch and hangs under an accepted one", async () => {
    const onHitRegionsChange = vi.fn();
    const view = render(
      <DesktopWidget {...props({ onHitRegionsChange, notch: { width: 30, height: 20 } })} />,
    );
    await act(() => vi.advanceTimersByTimeAsync(50));
    expect(widget().dataset.notch).toBe("false");
    expect(onHitRegionsChange).toHaveBeenLastCalledWith(COLLAPSED, false);
    view.rerender(
      <DesktopWidget {...props({ onHitRegionsChange, notch: { width: 200, height: 32 } })} />,
    );
    await act(() => vi.advanceTimersByTimeAsync(1_000));
    expect(onHitRegionsChange).toHaveBeenLastCalledWith(
      [{ x: 16, y: 0, width: 288, height: 32 }],
      false,
    );
    expect(islandWidth()).toBe("272.00px");
  });

  it("takes a dropped text, shows receiving for 1,250 ms and ignores a second drop meanwhile", async () => {
    const result: AddResult = { name: "one two", kind: "text", added: 1, sourceIds: ["s"] };
    const onDropContext = vi.fn(
      () => new Promise<AddResult>((resolve) => setTimeout(() => resolve(result), 200)),
    );
    const onReceived = vi.fn();
    render(<DesktopWidget {...props({ onDropContext, onReceived })} />);
    const island = screen.getByTestId("widget-island");
    const data = {
      types: ["text/plain"],
      files: [],
      getData: (type: string) => (type === "text/plain" ? "one two" : ""),
      dropEffect: "",
    };
    fireEvent.dragOver(island, { dataTransfer: data });
    expect(widget().dataset.widgetDrop).toBe("preview");
    fireEvent.drop(island, { dataTransfer: data });
    expect(onDropContext).toHaveBeenCalledWith({ kind: "text", text: "one two" });
    expect(widget().dataset.widgetDrop).toBe("receiving");
    fireEvent.dragOver(island, { dataTransfer: data });
    expect(data.dropEffect).toBe("none");
    fireEvent.drop(island, { dataTransfer: data });
    expect(onDropContext).toHaveBeenCalledTimes(1);
    await act(() => vi.advanceTimersByTimeAsync(1_249));
    expect(widget().dataset.widgetDrop).toBe("receiving");
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(widget().dataset.widgetDrop).toBe("accepted");
    expect(screen.getByTestId("widget-bubble").textContent).toBe("Got it! What shall I do?");
    await act(() => vi.advanceTimersByTimeAsync(650));
    expect(onReceived).toHaveBeenCalledWith(result);
    expect(widget().dataset.widgetDrop).toBe("idle");
  });

  it("takes a window offer once per token", async () => {
    const onWindowDropContext = vi.fn(() => Promise.resolve(undefined));
    const token = "6f1c2d3e-4a5b-4c6d-8e7f-8091a2b3c4d5";
    const view = render(<DesktopWidget {...props({ onWindowDropContext, windowOffer: token })} />);
    await act(() => vi.advanceTimersByTimeAsync(1_300));
    view.rerender(
      <DesktopWidget {...props({ onWindowDropContext, windowOffer: token, state: "thinking" })} />,
    );
    await act(() => vi.advanceTimersByTimeAsync(1_300));
    expect(onWindowDropContext).toHaveBeenCalledTimes(1);
    expect(onWindowDropContext).toHaveBeenCalledWith(token);
  });

  it("takes files the program took from a bar drop once per drop, as a drop of its own", async () => {
    const result = {
      name: "a.md",
      kind: "files" as const,
      added: 1,
      duplicates: 0,
      sourceIds: ["s1"],
    };
    const onFileDropContext = vi.fn(() => Promise.resolve(result));
    const first = { paths: ["/home/s/a.md"], key: 1 };
    const view = render(<DesktopWidget {...props({ onFileDropContext, fileDrop: first })} />);
    await act(() => vi.advanceTimersByTimeAsync(50));
    expect(widget().dataset.widgetDrop).toBe("receiving");
    await act(() => vi.advanceTimersByTimeAsync(1_300));
    expect(widget().dataset.widgetDrop).toBe("accepted");
    view.rerender(
      <DesktopWidget {...props({ onFileDropContext, fileDrop: first, state: "thinking" })} />,
    );
    await act(() => vi.advanceTimersByTimeAsync(1_000));
    expect(onFileDropContext).toHaveBeenCalledTimes(1);
    expect(onFileDropContext).toHaveBeenCalledWith(["/home/s/a.md"], {});
    view.rerender(
      <DesktopWidget {...props({ onFileDropContext, fileDrop: { ...first, key: 2 } })} />,
    );
    await act(() => vi.advanceTimersByTimeAsync(50));
    expect(onFileDropContext).toHaveBeenCalledTimes(2);
  });

  it("shows two attachment chips and the count of the rest", async () => {
    render(
      <DesktopWidget
        {...props({
          nativeHover: true,
          attachments: [
            { id: "1", name: "a.pdf", kind: "pdf" },
            { id: "2", name: "b.csv", kind: "table" },
            { id: "3", name: "c.txt", kind: "text" },
          ],
        })}
      />,
    );
    await act(() => vi.advanceTimersByTimeAsync(50));
    expect(widget().dataset.widgetView).toBe("attached");
    expect(screen.getByRole("list", { name: "Files for Tavro" }).textContent).toContain("+1");
    expect(screen.getByRole("button", { name: "Remove a.pdf" })).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Remove c.txt" })).toBeNull();
    expect(screen.getByTestId("widget-status").textContent).toBe("3 sources ready");
  });

  it("shows the note its status points to, and the chips again once it is gone", async () => {
    const note =
      "Tavro can't read your stored workspace. The stored draft is damaged or has an unknown format.";
    const attachments = [{ id: "1", name: "a.pdf", kind: "pdf" }];
    const view = render(
      <DesktopWidget {...props({ nativeHover: true, warning: note, attachments })} />,
    );
    await act(() => vi.advanceTimersByTimeAsync(50));
    expect(screen.getByTestId("widget-status").textContent).toBe("See the note");
    expect(widget().dataset.widgetView).toBe("note");
    expect(screen.getByRole("alert").textContent).toBe(note);
    // The mascot stands aside for it.
    expect(shown().home).toMatchObject({ x: 52, y: 64 });
    view.rerender(<DesktopWidget {...props({ nativeHover: true, attachments })} />);
    await act(() => vi.advanceTimersByTimeAsync(400));
    expect(screen.queryByTestId("widget-note")).toBeNull();
    expect(screen.getByTestId("widget-status").textContent).toBe("1 file ready");
  });
});

describe("the mascot on the open island", () => {
  beforeEach(() => {
    setLanguage("en");
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date", "performance"] });
  });
  afterEach(() => {
    vi.useRealTimers();
    stage.props = undefined;
    stage.made = 0;
  });

  const textDrag = {
    types: ["text/plain"],
    files: [],
    getData: (type: string) => (type === "text/plain" ? "one two" : ""),
    dropEffect: "",
  };

  it("shows the drop flow's phases on the stage and reaches for the held drop", async () => {
    const result: AddResult = { name: "one two", kind: "text", added: 1, sourceIds: ["s"] };
    let answer: (value: AddResult) => void = () => undefined;
    let refuse: (failure: Error) => void = () => undefined;
    const onDropContext = vi
      .fn()
      .mockImplementationOnce(() => new Promise<AddResult>((resolve) => (answer = resolve)))
      .mockImplementationOnce(() => new Promise<AddResult>((_, reject) => (refuse = reject)));
    const base = {
      state: "thinking" as const,
      activity: "planning" as const,
      nativeHover: true,
      notch: { width: 200, height: 32 },
      onDropContext,
    };
    render(<DesktopWidget {...props(base)} />);
    const island = screen.getByTestId("widget-island");
    const seen: unknown[] = [];
    const look = (what: string) => {
      const { state, activity, reachPoint, grabKey } = shown();
      seen.push([what, widget().dataset.widgetDrop, state, activity, reachPoint, grabKey]);
    };

    // jsdom's drag events carry no pointer position: it is put on by hand.
    const dragAt = (type: "dragOver" | "drop", clientX: number, clientY: number) => {
      const event = createEvent[type](island, { dataTransfer: textDrag });
      Object.defineProperties(event, { clientX: { value: clientX }, clientY: { value: clientY } });
      fireEvent(island, event);
    };

    look("idle");
    // The pointer is at (200, 140) of the widget; the stage starts at (10, 31) below the notch.
    dragAt("dragOver", 200, 140);
    look("held");
    dragAt("drop", 200, 140);
    look("dropped");
    await act(async () => answer(result));
    await act(() => vi.advanceTimersByTimeAsync(1_250));
    look("taken");
    await act(() => vi.advanceTimersByTimeAsync(650));
    look("settled");
    dragAt("drop", 200, 140);
    await act(async () => refuse(new Error("Kaputt")));
    await act(() => vi.advanceTimersByTimeAsync(1_250));
    look("refused");

    const reach = { x: 190, y: 77 };
    expect(seen).toEqual([
      ["idle", "idle", "thinking", "planning", null, 0],
      ["held", "preview", "receivingContext", null, reach, 0],
      ["dropped", "receiving", "receivingContext", null, reach, 1],
      ["taken", "accepted", "success", null, null, 1],
      ["settled", "idle", "thinking", "planning", null, 1],
      ["refused", "error", "error", null, null, 2],
    ]);
  });

  it("is made on the first opening, stands by view and pauses while the island is collapsed", async () => {
    const view = render(<DesktopWidget {...props()} />);
    await act(() => vi.advanceTimersByTimeAsync(50));
    expect(screen.queryByTestId("mascot-stage")).toBeNull();
    expect(widget().dataset.widgetRenderer).toBe("loading");

    view.rerender(<DesktopWidget {...props({ nativeHover: true })} />);
    await act(() => vi.advanceTimersByTimeAsync(50));
    expect(shown()).toMatchObject({
      width: 300,
      height: 178,
      home: { x: 150, y: 70 },
      botHeight: 112,
      paused: false,
      label: "Tavro. Click him to tell him something. You can drag files and windows onto him.",
    });
    act(() => shown().onAvailabilityChange?.(false, "static"));
    expect(widget().dataset.widgetRenderer).toBe("static");

    const attachments = [{ id: "1", name: "a.pdf", kind: "pdf" as const }];
    view.rerender(<DesktopWidget {...props({ nativeHover: true, attachments })} />);
    expect(shown()).toMatchObject({ home: { x: 52, y: 64 }, botHeight: 90 });

    view.rerender(<DesktopWidget {...props({ nativeHover: false, attachments })} />);
    await act(() => vi.advanceTimersByTimeAsync(180));
    expect(widget().dataset.widgetExpanded).toBe("false");
    expect(shown().paused).toBe(true);
    expect(screen.getByTestId("mascot-stage").closest("[inert]")).not.toBeNull();
    view.rerender(<DesktopWidget {...props({ nativeHover: true, attachments })} />);
    expect(shown().paused).toBe(false);
    expect(stage.made).toBe(1);
    expect(widget().dataset.widgetRenderer).toBe("static");
  });

  it("stays open while the mascot is carried, and is not shown hovered then", async () => {
    const view = render(<DesktopWidget {...props({ nativeHover: true })} />);
    await act(() => vi.advanceTimersByTimeAsync(50));
    expect(shown().hovered).toBe(true);
    act(() => shown().onCarryChange?.(true));
    expect(shown().hovered).toBe(false);
    view.rerender(<DesktopWidget {...props({ nativeHover: false })} />);
    await act(() => vi.advanceTimersByTimeAsync(1_000));
    expect(widget().dataset.widgetExpanded).toBe("true");
    act(() => shown().onCarryChange?.(false));
    await act(() => vi.advanceTimersByTimeAsync(180));
    expect(widget().dataset.widgetExpanded).toBe("false");
  });

  it("greets when the mascot is hovered and opens the ask field when it is activated", async () => {
    render(<DesktopWidget {...props({ nativeHover: true })} />);
    await act(() => vi.advanceTimersByTimeAsync(50));
    // The pointer on the island alone is no greeting; on the mascot it is.
    expect(screen.queryByTestId("widget-bubble")).toBeNull();
    act(() => shown().onHoverChange?.(true));
    expect(screen.getByTestId("widget-bubble").textContent).toBe("Hi! Give me a file");

    act(() => shown().onActivate?.());
    expect(screen.getByTestId("widget-bubble").textContent).toBe("What can I do?");
    await act(() => vi.advanceTimersByTimeAsync(19));
    expect(document.activeElement).not.toBe(screen.getByTestId("widget-ask"));
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(document.activeElement).toBe(screen.getByTestId("widget-ask"));
  });
});

describe("the ask field after an activation", () => {
  let windowHasKeyboard = false;
  beforeEach(() => {
    setLanguage("en");
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date", "performance"] });
    windowHasKeyboard = false;
    vi.spyOn(document, "hasFocus").mockImplementation(() => windowHasKeyboard);
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
    (document.activeElement as HTMLElement | null)?.blur();
  });

  const field = () => screen.getByTestId<HTMLTextAreaElement>("widget-ask");
  const windowGetsKeyboard = () => {
    windowHasKeyboard = true;
    act(() => void window.dispatchEvent(new FocusEvent("focus")));
  };

  // The island opened by a first activation, its field holding text with the caret in front.
  async function activatedWithText(text: string) {
    const view = render(<DesktopWidget {...props()} />);
    view.rerender(<DesktopWidget {...props({ activationKey: 1 })} />);
    await act(() => vi.advanceTimersByTimeAsync(50));
    fireEvent.change(field(), { target: { value: text } });
    field().setSelectionRange(0, 0);
    return view;
  }

  it("takes the keyboard when the window gets it, with the caret after the text", async () => {
    await activatedWithText("Zellatmung");
    // Whatever focus the page gave before is lost as the window manager hands over the keyboard.
    field().blur();
    expect(document.activeElement).toBe(document.body);
    windowGetsKeyboard();
    expect(document.activeElement).toBe(field());
    expect([field().selectionStart, field().selectionEnd]).toEqual([10, 10]);
    // Done with it: the window's next focus leaves the keyboard where the student put it.
    field().blur();
    windowGetsKeyboard();
    expect(document.activeElement).toBe(document.body);
  });

  it("takes it at once when the window already has the keyboard, and again on each activation", async () => {
    windowHasKeyboard = true;
    const view = await activatedWithText("abc");
    expect(document.activeElement).toBe(field());
    field().blur();
    view.rerender(<DesktopWidget {...props({ activationKey: 2 })} />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(document.activeElement).toBe(field());
    expect([field().selectionStart, field().selectionEnd]).toEqual([3, 3]);
  });

  it.each([
    ["x", true],
    ["Ä", true],
    ["Tab", false],
    ["Shift", false],
  ])("a key %s typed before the window's focus came takes the field: %s", async (key, taken) => {
    await activatedWithText("abc");
    field().blur();
    fireEvent.keyDown(document.body, { key });
    expect(document.activeElement === field()).toBe(taken);
    if (taken) expect(field().selectionStart).toBe(3);
  });

  it("sends Enter while files are read, and keeps new text while that question waits", async () => {
    const onSubmit = vi.fn();
    const view = render(<DesktopWidget {...props({ reading: true, onSubmit })} />);
    view.rerender(<DesktopWidget {...props({ reading: true, onSubmit, activationKey: 1 })} />);
    await act(() => vi.advanceTimersByTimeAsync(50));
    fireEvent.change(field(), { target: { value: "Was ist ATP?" } });
    fireEvent.keyDown(field(), { key: "Enter" });
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(onSubmit.mock.calls).toEqual([["Was ist ATP?"]]);
    expect(field().value).toBe("");

    view.rerender(
      <DesktopWidget {...props({ reading: true, askWaiting: true, onSubmit, activationKey: 1 })} />,
    );
    fireEvent.change(field(), { target: { value: "Und NADH?" } });
    fireEvent.keyDown(field(), { key: "Enter" });
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(onSubmit).toHaveBeenCalledTimes(1);
    expect(field().value).toBe("Und NADH?");
  });

  it.each([
    ["a pointer press", () => fireEvent.pointerDown(document.body)],
    ["Escape", () => fireEvent.keyDown(window, { key: "Escape" })],
  ])("stops waiting for the window after %s", async (_name, interrupt) => {
    await activatedWithText("");
    field().blur();
    act(interrupt);
    windowGetsKeyboard();
    expect(document.activeElement).not.toBe(field());
  });
});
