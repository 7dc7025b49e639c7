// The bar's whole page: a black island hanging from the top edge of the screen. Collapsed it
// is a pill with the mascot's head and a status line; on hover, focus, a drag or a drop it
// springs open into a panel with a toolbar, the mascot, a speech bubble, the current work and
// an ask field. The one rectangle that takes the pointer is reported on every change of shape:
// before the island grows and only after it shrank.
import {
  type CSSProperties,
  type DragEvent as ReactDragEvent,
  type ReactNode,
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
} from "react";
import { PROMPT_LIMIT } from "../../assistant/planning/cloudBrief";
import type { SuggestionChip } from "../../assistant/planning/suggestions";
import { quoted } from "../../i18n/format";
import { localized } from "../../i18n/language";
import { plainName } from "../../i18n/shownName";
import { useLanguage } from "../../i18n/useLanguage";
import type { AvatarState } from "../../sources/avatar";
import {
  type FileDropLeftovers,
  type FileDropPayload,
  fileDropHoldsAnything,
} from "../../sources/fileDrop";
import type { AddResult } from "../../sources/intake";
import { type AvatarActivity, MascotStage, type StageRenderer } from "../mascot";
import { type DropContext, dropKindOf, readDropData } from "../drops/dropContext";
import { focusAtEnd, useActivationDrawn, useActivationFocus } from "./activationFocus";
import { DropFlow, type DropFlowState, type Point } from "./dropFlow";
import {
  acceptNotch,
  compactShape,
  expandedShape,
  islandRegion,
  type Notch,
  type Region,
  WIDGET_HEIGHT,
  WIDGET_WIDTH,
} from "./geometry";
import { IslandAnimator, SPRINGS } from "./islandAnimator";
import { plainReplyText } from "./plainReplyText";
import { WIDGET_TEXTS as T } from "./texts";
import {
  activityLine,
  askPlaceholder,
  type Attachment,
  isBusy,
  livePieces,
  speechBubble,
  statusLine,
  tickerText,
  widgetView,
  type WidgetTaskView,
  type WidgetView,
} from "./widgetText";
import headIconUrl from "./tavro-head-96.png";
import "./widget.css";

export type { Attachment, WidgetTaskView, WidgetView } from "./widgetText";

export type WidgetSettings = { reducedMotion: boolean; energySaver: boolean; textScale: number };

export type DesktopWidgetProps = {
  state: AvatarState;
  settings: WidgetSettings;
  warning?: string | undefined;
  activationKey: number;
  /** Moves on when the program shows the bar collapsed: what held the island open lets go. */
  collapseKey?: number;
  /**
   * The window is cut to the island's region (no compositing manager): what the island leaves
   * stays black until the region shrinks, so the island's shape changes at once, not animated.
   */
  cutToIsland?: boolean;
  nativeHover?: boolean | undefined;
  notch?: Notch | undefined;
  windowDrag: boolean;
  windowDragPoint?: Point | undefined;
  windowOffer?: string | undefined;
  /** Files the program took from a drop on the bar; a new key takes them. */
  fileDrop?: (Readonly<FileDropPayload> & { readonly key: number }) | undefined;
  task?: WidgetTaskView | undefined;
  attachments: readonly Attachment[];
  /** The bar holds changes it cannot store now. */
  unsaved?: boolean;
  /** The stored workspace is not loaded (yet, or it cannot be read). */
  loading?: boolean;
  suggestions: readonly SuggestionChip[];
  reading: boolean;
  /** A request sent from the field waits for the reading to end; the field keeps new text. */
  askWaiting?: boolean;
  hint?: string | undefined;
  /** The mascot's current activity, handed on to the mascot. */
  activity?: AvatarActivity | null | undefined;
  talkPulse: number;
  celebrate: number;
  onHitRegionsChange?: (regions: Region[], force: boolean) => void;
  /**
   * A frame with the island opened for the latest activation has been drawn. The program keeps
   * the bar out of sight until then, so that it never shows an empty window.
   */
  onActivationDrawn?: () => void;
  onOpenWorkspace?: () => Promise<void> | void;
  onOpenResult?: () => Promise<void> | void;
  onSetup?: () => Promise<void> | void;
  onPickFiles?: () => Promise<void> | void;
  onDropContext?: (context: DropContext) => Promise<AddResult | undefined>;
  onCaptureWindow?: () => Promise<AddResult | undefined>;
  onWindowDropContext?: (token: string) => Promise<AddResult | undefined>;
  onFileDropContext?: (
    paths: readonly string[],
    leftovers: Readonly<FileDropLeftovers>,
  ) => Promise<AddResult | undefined>;
  onReceived?: (result: AddResult) => Promise<void> | void;
  onSubmit?: (text: string) => Promise<void> | void;
  onRemoveAttachment?: (id: string) => void;
  onStop?: () => void;
  onRetry?: () => void;
  onSave?: () => Promise<boolean | void> | boolean | void;
  onCopy?: () => Promise<void> | void;
  onDismiss?: () => void;
  onCloseError?: () => void;
  onError?: (failure: unknown) => void;
};

export const WIDGET_TIMINGS = {
  collapseDelay: 180,
  collapsedRegionFallback: 700,
  leavingView: 170,
  unconfirmedPointer: 400,
  activityLine: 1_100,
  mascotFocus: 20,
  suggestionFocus: 10,
} as const;

const MODIFIERS = new Set(["Shift", "Control", "Alt", "Meta", "AltGraph"]);
const REDUCED_MOTION_QUERY = "(prefers-reduced-motion: reduce)";

function useSystemReducedMotion(): boolean {
  const [reduced, setReduced] = useState(
    () => typeof matchMedia === "function" && matchMedia(REDUCED_MOTION_QUERY).matches,
  );
  useEffect(() => {
    if (typeof matchMedia !== "function") return;
    const query = matchMedia(REDUCED_MOTION_QUERY);
    const changed = () => setReduced(query.matches);
    query.addEventListener?.("change", changed);
    return () => query.removeEventListener?.("change", changed);
  }, []);
  return reduced;
}

/** Timers that all go when the widget goes; a late one does nothing. */
function useTimers() {
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    const set = timers.current;
    return () => {
      alive.current = false;
      for (const timer of set) clearTimeout(timer);
      set.clear();
    };
  }, []);
  return useCallback((ms: number, work: () => void) => {
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      if (alive.current) work();
    }, ms);
    timers.current.add(timer);
    return () => {
      clearTimeout(timer);
      timers.current.delete(timer);
    };
  }, []);
}

// The mascot's stage inside the open island, and where the mascot stands on it by view.
const STAGE = { left: 10, top: 31, width: 300, height: 178 } as const;
const HOME = {
  center: { x: 150, y: 70, botHeight: 112 },
  aside: { x: 52, y: 64, botHeight: 90 },
} as const;

const IDLE_DROP: DropFlowState = { phase: "idle", point: undefined, message: "", busy: false };

export function DesktopWidget(props: DesktopWidgetProps) {
  useLanguage();
  const later = useTimers();
  const notch = acceptNotch(props.notch);
  const top = notch?.height ?? 0;
  const systemReduced = useSystemReducedMotion();
  const reducedMotion = props.settings.reducedMotion || systemReduced;
  const cutToIsland = props.cutToIsland === true;
  const instantShape = reducedMotion || cutToIsland;
  const task = props.task;
  const running = task?.status === "running";

  const rootRef = useRef<HTMLDivElement>(null);
  const islandRef = useRef<HTMLDivElement>(null);
  const askRef = useRef<HTMLTextAreaElement>(null);
  const animator = useRef<IslandAnimator | undefined>(undefined);
  const propsRef = useRef(props);
  propsRef.current = props;

  // What makes the island want to be open.
  const [pointerInside, setPointerInside] = useState(false);
  const [keyboardFocus, setKeyboardFocus] = useState(false);
  const [askFocus, setAskFocus] = useState(false);
  const [mascotHover, setMascotHover] = useState(false);
  const [carried, setCarried] = useState(false);
  const keyboardMode = useRef(false);
  const [expanded, setExpanded] = useState(false);
  const [askOpen, setAskOpen] = useState(false);
  const [askText, setAskText] = useState("");
  const [drop, setDrop] = useState<DropFlowState>(IDLE_DROP);
  const [grabKey, setGrabKey] = useState(0);
  const [renderer, setRenderer] = useState<StageRenderer>("loading");

  // A new activation opens the island with the ask field in the same pass that hears of it, so
  // the field is there when the window gets the keyboard: an already shown bar gets it at once,
  // and the student types right away.
  const [activation, setActivation] = useState(props.activationKey);
  if (props.activationKey !== activation) {
    setActivation(props.activationKey);
    setKeyboardFocus(true);
    setExpanded(true);
  }

  const focusAsk = useCallback(
    (delay: number, caretAtEnd = false) =>
      later(delay, () => {
        const field = askRef.current;
        if (field === null) return;
        if (caretAtEnd) focusAtEnd(field);
        else field.focus();
      }),
    [later],
  );

  const flow = useMemo(
    () =>
      new DropFlow({
        onChange: (state) => setDrop(state),
        defaultPoint: () => ({
          x: 268,
          y: 120 + (acceptNotch(propsRef.current.notch)?.height ?? 0),
        }),
        onError: (failure) => propsRef.current.onError?.(failure),
        onReceived: (result) => propsRef.current.onReceived?.(result),
        afterAccepted: () => {
          if (keyboardMode.current) askRef.current?.focus();
        },
        onGrab: () => setGrabKey((key) => key + 1),
      }),
    [],
  );
  useEffect(() => () => flow.dispose(), [flow]);

  const hoverKnown = props.nativeHover !== undefined;
  const pointerOver = hoverKnown ? props.nativeHover === true || pointerInside : pointerInside;
  const wantedOpen =
    pointerOver ||
    keyboardFocus ||
    askFocus ||
    carried ||
    props.windowDrag ||
    drop.phase !== "idle";

  useEffect(() => {
    if (wantedOpen) {
      setExpanded(true);
      return;
    }
    return later(WIDGET_TIMINGS.collapseDelay, () => setExpanded(false));
  }, [wantedOpen, later]);

  useEffect(() => {
    if (!expanded) setAskOpen(false);
  }, [expanded]);

  // The native hover decides when it is known: a pointer flag it does not confirm goes.
  useEffect(() => {
    if (props.nativeHover === false) {
      setPointerInside(false);
      setMascotHover(false);
    }
  }, [props.nativeHover]);
  useEffect(() => {
    if (!pointerInside || props.nativeHover !== false) return;
    return later(WIDGET_TIMINGS.unconfirmedPointer, () => {
      if (propsRef.current.nativeHover === false) setPointerInside(false);
    });
  }, [pointerInside, props.nativeHover, later]);

  // Keyboard mode, focus and leaving.
  useEffect(() => {
    const keydown = (event: KeyboardEvent) => {
      if (!MODIFIERS.has(event.key)) keyboardMode.current = true;
    };
    const pointerdown = () => {
      keyboardMode.current = false;
      setKeyboardFocus(false);
    };
    const blur = () => {
      keyboardMode.current = false;
      setKeyboardFocus(false);
      setAskFocus(false);
      setPointerInside(false);
      setMascotHover(false);
    };
    const mouseleave = () => {
      setPointerInside(false);
      setMascotHover(false);
    };
    window.addEventListener("keydown", keydown, true);
    window.addEventListener("pointerdown", pointerdown, true);
    window.addEventListener("blur", blur);
    document.documentElement.addEventListener("mouseleave", mouseleave);
    return () => {
      window.removeEventListener("keydown", keydown, true);
      window.removeEventListener("pointerdown", pointerdown, true);
      window.removeEventListener("blur", blur);
      document.documentElement.removeEventListener("mouseleave", mouseleave);
    };
  }, []);

  // A new activation from the shortcut or the menu switches keyboard mode on; the island opened
  // with it above. The ask field takes the keyboard once the window has it.
  const firstActivation = useRef(props.activationKey);
  useEffect(() => {
    if (props.activationKey === firstActivation.current) return;
    firstActivation.current = props.activationKey;
    keyboardMode.current = true;
  }, [props.activationKey]);
  useActivationFocus(props.activationKey, askRef, expanded && !running, props.collapseKey ?? 0);
  useActivationDrawn(props.activationKey, expanded, () => propsRef.current.onActivationDrawn?.());

  // The program showed the bar collapsed (at the end of the introduction): the keyboard an
  // earlier activation gave the island is let go, as Escape would, so the island closes unless
  // the pointer rests on it.
  const seenCollapse = useRef(props.collapseKey);
  useEffect(() => {
    if (props.collapseKey === seenCollapse.current) return;
    seenCollapse.current = props.collapseKey;
    keyboardMode.current = false;
    setKeyboardFocus(false);
    setAskFocus(false);
    setPointerInside(false);
    setMascotHover(false);
    const focused = document.activeElement;
    if (focused instanceof HTMLElement && rootRef.current?.contains(focused)) focused.blur();
  }, [props.collapseKey]);

  // Island shape and hit region.
  useEffect(() => {
    const element = rootRef.current;
    if (element === null) return;
    const created = new IslandAnimator(element, compactShape(acceptNotch(propsRef.current.notch)));
    animator.current = created;
    return () => {
      created.dispose();
      animator.current = undefined;
    };
  }, []);

  const notchWidth = notch?.width;
  const notchHeight = notch?.height;
  useEffect(() => {
    const island = animator.current;
    if (island === undefined) return;
    const shapeNotch =
      notchWidth === undefined || notchHeight === undefined
        ? undefined
        : { width: notchWidth, height: notchHeight };
    const report = (regions: Region[], force: boolean) =>
      propsRef.current.onHitRegionsChange?.(regions, force);
    if (expanded) {
      report([islandRegion(true, shapeNotch)], true);
      if (instantShape) island.set(expandedShape(shapeNotch));
      else island.to(expandedShape(shapeNotch), SPRINGS.open, SPRINGS.openWidth);
      return;
    }
    const collapsed = islandRegion(false, shapeNotch);
    if (instantShape) {
      island.set(compactShape(shapeNotch));
      // A cut window uncovers what lay under the island only when its region shrinks.
      report([collapsed], cutToIsland);
      return;
    }
    island.to(compactShape(shapeNotch), SPRINGS.close);
    let done = false;
    const finish = () => {
      if (done) return;
      done = true;
      report([collapsed], false);
    };
    const cancel = later(WIDGET_TIMINGS.collapsedRegionFallback, finish);
    void island.whenSettled().then(() => {
      if (!done) {
        cancel();
        finish();
      }
    });
    return () => {
      done = true;
      cancel();
    };
  }, [expanded, notchWidth, notchHeight, instantShape, cutToIsland, later]);

  // Bumps when a run ends or a drop lands.
  const lastStatus = useRef(task?.status);
  useEffect(() => {
    const before = lastStatus.current;
    lastStatus.current = task?.status;
    if (instantShape || before !== "running") return;
    if (task?.status === "done") animator.current?.bump(-150, expanded ? 90 : -30);
    if (task?.status === "failed") animator.current?.bump(-210, expanded ? 40 : -30);
  }, [task?.status, expanded, instantShape]);
  const lastPhase = useRef(drop.phase);
  useEffect(() => {
    const before = lastPhase.current;
    lastPhase.current = drop.phase;
    if (instantShape || before === drop.phase) return;
    if (drop.phase === "accepted") animator.current?.bump(-130, 80);
    if (drop.phase === "error") animator.current?.bump(-200, 30);
  }, [drop.phase, instantShape]);

  // Windows dragged onto the bar.
  useEffect(() => {
    if (props.windowDrag) flow.preview(props.windowDragPoint, false);
    else flow.leave();
  }, [props.windowDrag, props.windowDragPoint, flow]);
  const lastOffer = useRef<string | undefined>(undefined);
  useEffect(() => {
    const token = props.windowOffer;
    if (token === undefined || token === lastOffer.current) return;
    lastOffer.current = token;
    const capture = propsRef.current.onWindowDropContext;
    if (capture !== undefined) void flow.take(() => capture(token), true);
  }, [props.windowOffer, flow]);

  // Files dropped on the bar that the program took itself, with their grants.
  const lastFileDrop = useRef(0);
  useEffect(() => {
    const dropped = props.fileDrop;
    if (dropped === undefined || dropped.key === lastFileDrop.current) return;
    lastFileDrop.current = dropped.key;
    const add = propsRef.current.onFileDropContext;
    const { key: _key, ...drop } = dropped;
    const { paths, ...leftovers } = drop;
    if (add !== undefined && fileDropHoldsAnything(drop))
      void flow.take(() => add(paths, leftovers), true);
  }, [props.fileDrop, flow]);

  // Drags and drops on the island.
  const pointOf = (event: { clientX: number; clientY: number }): Point => {
    const box = rootRef.current?.getBoundingClientRect();
    return { x: event.clientX - (box?.left ?? 0), y: event.clientY - (box?.top ?? 0) };
  };
  const dragOver = (event: ReactDragEvent<HTMLDivElement>) => {
    if (dropKindOf(Array.from(event.dataTransfer.types)) === undefined) return;
    if (props.onDropContext === undefined) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = flow.state.busy ? "none" : "copy";
    flow.preview(pointOf(event), true);
  };
  const dragLeave = (event: ReactDragEvent<HTMLDivElement>) => {
    const next = event.relatedTarget;
    if (next instanceof Node && islandRef.current?.contains(next)) return;
    const box = islandRef.current?.getBoundingClientRect();
    const inside =
      box !== undefined &&
      event.clientX >= box.left &&
      event.clientX < box.right &&
      event.clientY >= box.top &&
      event.clientY < box.bottom;
    if (!inside) flow.leave();
  };
  const dropped = (event: ReactDragEvent<HTMLDivElement>) => {
    event.preventDefault();
    event.stopPropagation();
    const add = props.onDropContext;
    if (add === undefined || flow.state.busy) return;
    flow.setPoint(pointOf(event));
    let context: DropContext;
    try {
      context = readDropData(event.dataTransfer);
    } catch (failure) {
      void flow.take(() => Promise.reject(failure), false);
      return;
    }
    void flow.take(() => add(context), true);
  };

  // What the island shows.
  const view = widgetView(drop.phase, task, props.attachments, props.reading, props.warning);
  const [leaving, setLeaving] = useState<WidgetView | undefined>(undefined);
  const shownView = useRef(view);
  useEffect(() => {
    const before = shownView.current;
    shownView.current = view;
    if (before === view || reducedMotion) return;
    setLeaving(before);
    return later(WIDGET_TIMINGS.leavingView, () => setLeaving(undefined));
  }, [view, reducedMotion, later]);

  const wantedActivity = activityLine(task);
  const [activity, setActivity] = useState(wantedActivity);
  const activityChanged = useRef(0);
  useEffect(() => {
    if (wantedActivity === activity) return;
    const wait = activityChanged.current + WIDGET_TIMINGS.activityLine - Date.now();
    const apply = () => {
      activityChanged.current = Date.now();
      setActivity(wantedActivity);
    };
    if (wait <= 0) {
      apply();
      return;
    }
    return later(wait, apply);
  }, [wantedActivity, activity, later]);

  const busy = isBusy(props.state, task) || drop.busy;
  const mascotState: AvatarState =
    drop.phase === "preview" || drop.phase === "receiving"
      ? "receivingContext"
      : drop.phase === "accepted"
        ? "success"
        : drop.phase === "error"
          ? "error"
          : props.state;
  const hovered = props.nativeHover === true && !carried;
  // The mascot reaches for a drop that is held over the island or being taken.
  const held = drop.phase === "preview" || drop.phase === "receiving" ? drop.point : undefined;
  const reachX = held === undefined ? undefined : held.x - STAGE.left;
  const reachY = held === undefined ? undefined : held.y - (STAGE.top + top);
  const reachPoint = useMemo(
    () => (reachX === undefined || reachY === undefined ? null : { x: reachX, y: reachY }),
    [reachX, reachY],
  );
  const centred = view === "center";
  const stageHome = useMemo(() => (centred ? HOME.center : HOME.aside), [centred]);
  // The stage is made on the first opening and then kept, paused while collapsed: building the
  // 3-D view again on every hover would cost a moment each time.
  const [stageMade, setStageMade] = useState(false);
  if (expanded && !stageMade) setStageMade(true);
  const status = statusLine({
    drop: drop.phase,
    task,
    activity,
    warning: props.warning,
    attachments: props.attachments,
    state: props.state,
    unsaved: props.unsaved === true,
    loading: props.loading === true,
  });
  const bubble = speechBubble({
    view,
    drop: drop.phase,
    message: drop.message,
    warning: props.warning,
    state: props.state,
    askOpen,
    hovered: mascotHover && !carried,
  });
  const stream = task?.stream ?? "";

  const openAsk = () => {
    setAskOpen(true);
    focusAsk(WIDGET_TIMINGS.mascotFocus);
  };

  const runTool = (work: (() => Promise<unknown> | unknown) | undefined) => {
    if (work === undefined) return;
    void Promise.resolve()
      .then(work)
      .catch((failure: unknown) => props.onError?.(failure));
  };

  const submit = () => {
    const text = askText.trim();
    if (text === "" && props.attachments.length === 0) {
      openAsk();
      return;
    }
    if (props.onSubmit === undefined || running || props.askWaiting === true) return;
    setAskText("");
    setAskOpen(false);
    runTool(() => props.onSubmit?.(text));
  };

  const style = {
    width: WIDGET_WIDTH,
    height: WIDGET_HEIGHT + top,
    "--widget-text-scale": String(Math.min(1.3, Math.max(1, props.settings.textScale || 1))),
    "--top": `${top}px`,
    ...(notch === undefined
      ? {}
      : { "--notch-h": `${notch.height}px`, "--compact-w": `${notch.width + 72}px` }),
  } as CSSProperties;

  const panel = (which: WidgetView, inert: boolean): ReactNode => (
    <div
      key={`${which}${inert ? "-leaving" : ""}`}
      className={`widget-panel widget-panel--${which}${inert ? " widget-panel--leaving" : ""}`}
      inert={inert || undefined}
    >
      <ViewPanel
        view={which}
        props={props}
        activity={activity}
        stream={stream}
        onAsk={(chip) => {
          if (chip.run) {
            runTool(() => props.onSubmit?.(chip.prompt));
          } else {
            setAskText(chip.prompt);
            focusAsk(WIDGET_TIMINGS.suggestionFocus, true);
          }
        }}
        runTool={runTool}
      />
    </div>
  );

  return (
    <div
      ref={rootRef}
      className="desktop-widget"
      data-testid="desktop-widget"
      style={style}
      data-widget-expanded={expanded ? "true" : "false"}
      data-widget-drop={drop.phase}
      data-widget-state={props.state}
      data-widget-working={running ? "true" : "false"}
      data-widget-view={view}
      data-widget-renderer={renderer}
      data-reduced-motion={reducedMotion ? "true" : "false"}
      data-energy-saver={props.settings.energySaver ? "true" : "false"}
      data-notch={notch === undefined ? "false" : "true"}
      onFocus={() => {
        if (keyboardMode.current) setKeyboardFocus(true);
      }}
      onBlur={(event) => {
        if (
          !(event.relatedTarget instanceof Node) ||
          !event.currentTarget.contains(event.relatedTarget)
        )
          setKeyboardFocus(false);
      }}
      onKeyDown={(event) => {
        if (event.key !== "Escape") return;
        setKeyboardFocus(false);
        setAskFocus(false);
        setPointerInside(false);
        setMascotHover(false);
        if (document.activeElement instanceof HTMLElement) document.activeElement.blur();
      }}
    >
      <div
        ref={islandRef}
        className="island"
        data-testid="widget-island"
        onPointerEnter={() => setPointerInside(true)}
        onPointerLeave={() => {
          if (!carried) setPointerInside(false);
        }}
        onDragEnter={dragOver}
        onDragOver={dragOver}
        onDragLeave={dragLeave}
        onDrop={dropped}
      >
        <span className="island__shoulder island__shoulder--left" aria-hidden="true" />
        <span className="island__shoulder island__shoulder--right" aria-hidden="true" />
        <button
          type="button"
          className="island__pill"
          aria-label={localized(T.openTavro)}
          tabIndex={expanded ? -1 : 0}
          aria-hidden={expanded || undefined}
          onClick={() => {
            setExpanded(true);
            openAsk();
          }}
        >
          <span className="island__head">
            <img src={headIconUrl} alt="" width={20} height={20} draggable={false} />
          </span>
          {notch === undefined && (
            <>
              <span className="island__name">Tavro</span>
              <span className="island__status" data-testid="widget-status">
                {stream !== "" ? tickerText(stream) : status}
              </span>
            </>
          )}
          <EndMark busy={busy} task={task} warning={props.warning} />
        </button>
        {stageMade && (
          <div
            className="island__stage"
            inert={!expanded || undefined}
            aria-hidden={!expanded || undefined}
          >
            <div
              className="widget-stage"
              style={{ left: 0, top: STAGE.top + top, width: STAGE.width, height: STAGE.height }}
            >
              <MascotStage
                width={STAGE.width}
                height={STAGE.height}
                home={stageHome}
                botHeight={stageHome.botHeight}
                state={mascotState}
                activity={drop.phase === "idle" ? (props.activity ?? null) : null}
                reducedMotion={reducedMotion}
                energySaver={props.settings.energySaver}
                paused={!expanded}
                reachPoint={reachPoint}
                grabKey={grabKey}
                hovered={hovered}
                talkPulse={props.talkPulse}
                celebrate={props.celebrate}
                label={localized(T.mascotLabel)}
                onActivate={openAsk}
                onHoverChange={setMascotHover}
                onCarryChange={setCarried}
                onAvailabilityChange={(_available, shown) => setRenderer(shown)}
              />
            </div>
          </div>
        )}
        {expanded && (
          <div className="island__panel" data-testid="widget-panel">
            <div className="widget-toolbar" role="toolbar" aria-label="Tavro">
              <span className="widget-toolbar__status">{status}</span>
              <ToolButton
                label={localized(T.openTavro)}
                disabled={busy}
                onClick={() =>
                  runTool(
                    task?.status === "done" && props.onOpenResult !== undefined
                      ? props.onOpenResult
                      : props.onOpenWorkspace,
                  )
                }
                icon="open"
              />
              <ToolButton
                label={localized(T.giveFile)}
                disabled={busy || running}
                onClick={() => runTool(props.onPickFiles)}
                icon="file"
              />
              {props.onCaptureWindow !== undefined && (
                <ToolButton
                  label={localized(T.giveWindow)}
                  disabled={busy || running}
                  onClick={() => {
                    const capture = props.onCaptureWindow;
                    if (capture !== undefined) void flow.take(capture, false);
                  }}
                  icon="window"
                />
              )}
            </div>
            {bubble !== undefined && (
              <button
                type="button"
                className={`widget-bubble widget-bubble--${bubble.tone}`}
                data-testid="widget-bubble"
                onClick={openAsk}
              >
                {bubble.text}
              </button>
            )}
            {leaving !== undefined && leaving !== view && panel(leaving, true)}
            {view !== "center" && panel(view, false)}
            <form
              className="widget-ask"
              onSubmit={(event) => {
                event.preventDefault();
                submit();
              }}
            >
              {running ? (
                <>
                  <span className="widget-ask__step">
                    {task?.step || localized(T.workingShort)}
                  </span>
                  {props.onStop !== undefined && (
                    <button type="button" className="widget-button" onClick={props.onStop}>
                      {localized(T.cancel)}
                    </button>
                  )}
                </>
              ) : (
                <>
                  <textarea
                    ref={askRef}
                    rows={1}
                    className="widget-ask__field"
                    data-testid="widget-ask"
                    aria-label={localized(T.askLabel)}
                    maxLength={PROMPT_LIMIT}
                    spellCheck={false}
                    placeholder={askPlaceholder(props.hint, task, props.attachments.length)}
                    value={askText}
                    onChange={(event) => setAskText(event.target.value)}
                    onFocus={() => setAskFocus(true)}
                    onBlur={() => setAskFocus(false)}
                    onKeyDown={(event) => {
                      if (event.key === "Escape") {
                        setAskText("");
                        event.currentTarget.blur();
                      } else if (event.key === "Enter" && !event.shiftKey) {
                        event.preventDefault();
                        submit();
                      }
                    }}
                  />
                  <button
                    type="submit"
                    className="widget-button widget-button--go"
                    disabled={
                      props.reading || (askText.trim() === "" && props.attachments.length === 0)
                    }
                  >
                    {localized(T.go)}
                  </button>
                </>
              )}
            </form>
          </div>
        )}
      </div>
    </div>
  );
}

function EndMark({
  busy,
  task,
  warning,
}: {
  busy: boolean;
  task: WidgetTaskView | undefined;
  warning: string | undefined;
}) {
  const kind =
    task?.status === "running" || busy
      ? "spinner"
      : task?.status === "done"
        ? "done"
        : task?.status === "failed" || warning
          ? "alert"
          : "plain";
  return <span className={`island__mark island__mark--${kind}`} aria-hidden="true" />;
}

function ToolButton(props: {
  label: string;
  disabled: boolean;
  onClick: () => void;
  icon: "open" | "file" | "window";
}) {
  return (
    <button
      type="button"
      className={`widget-tool widget-tool--${props.icon}`}
      aria-label={props.label}
      title={props.label}
      disabled={props.disabled}
      onClick={props.onClick}
    />
  );
}

function LiveText({ stream }: { stream: string }) {
  const text = plainReplyText(stream);
  const [memory, setMemory] = useState<{ text: string; pieces: string[] }>({
    text: "",
    pieces: [],
  });
  let shown = memory;
  if (memory.text !== text) {
    shown = { text, pieces: livePieces(memory.pieces, memory.text, text) };
    setMemory(shown);
  }
  return (
    <p className="widget-live" aria-live="polite">
      <span className="widget-live__text">
        {shown.pieces.map((piece, index) => (
          <span key={index}>{piece}</span>
        ))}
      </span>
    </p>
  );
}

function ViewPanel({
  view,
  props,
  activity,
  stream,
  onAsk,
  runTool,
}: {
  view: WidgetView;
  props: DesktopWidgetProps;
  activity: string;
  stream: string;
  onAsk: (chip: SuggestionChip) => void;
  runTool: (work: (() => Promise<unknown> | unknown) | undefined) => void;
}) {
  const task = props.task;
  // "Saved" holds until the run's title or status changes.
  const savedKey = `${task?.title ?? ""}\u0000${task?.status ?? ""}`;
  const [savedFor, setSavedFor] = useState<string | undefined>(undefined);
  const saved = savedFor === savedKey;
  switch (view) {
    case "attached": {
      const shown = props.attachments.slice(0, 2);
      const more = props.attachments.length - shown.length;
      return (
        <>
          <ul className="widget-chips" aria-label={localized(T.filesForTavro)}>
            {shown.map((item) => (
              <li key={item.id} className={`widget-chip widget-chip--${chipIcon(item.kind)}`}>
                <bdi className="widget-chip__name">{plainName(item.name)}</bdi>
                <button
                  type="button"
                  className="widget-chip__remove"
                  aria-label={`${localized(T.removePrefix)}${plainName(item.name)}${localized(T.removeSuffix)}`}
                  onClick={() => props.onRemoveAttachment?.(item.id)}
                >
                  ×
                </button>
              </li>
            ))}
            {more > 0 && <li className="widget-chip widget-chip--more">+{more}</li>}
            {props.reading && (
              <li className="widget-chip widget-chip--reading">{localized(T.reading)}</li>
            )}
          </ul>
          {props.suggestions.length > 0 && (
            <div className="widget-suggestions" role="group" aria-label={localized(T.suggestions)}>
              {props.suggestions.slice(0, 3).map((chip) => (
                <button
                  key={chip.label}
                  type="button"
                  className="widget-button"
                  disabled={props.reading}
                  onClick={() => onAsk(chip)}
                >
                  {chip.label}
                </button>
              ))}
            </div>
          )}
        </>
      );
    }
    case "working":
      return (
        <>
          <p className="widget-activity">
            <span className="widget-activity__pulse" aria-hidden="true" />
            {activity}
          </p>
          {stream !== "" ? (
            <LiveText stream={stream} />
          ) : (
            <p className="widget-prompt">{quoted(task?.prompt ?? "")}</p>
          )}
        </>
      );
    case "reply":
      return (
        <>
          <div className="widget-reply" tabIndex={0} aria-label={localized(T.answerLabel)}>
            {plainReplyText(task?.reply ?? task?.stream ?? "")}
          </div>
          <div className="widget-actions">
            <button type="button" className="widget-button" onClick={() => runTool(props.onCopy)}>
              {localized(T.copyAnswer)}
            </button>
            <button type="button" className="widget-button" onClick={props.onDismiss}>
              {localized(T.newChat)}
            </button>
          </div>
        </>
      );
    case "result":
      return (
        <>
          <p className="widget-result__title">{task?.title || localized(T.done)}</p>
          <p className="widget-result__note">
            {task?.format}
            {localized(T.fileReady)}
            {task?.warning ? localized(T.withNote) : ""}
          </p>
          <div className="widget-actions">
            {task?.hasResult && (
              <button
                type="button"
                className="widget-button"
                onClick={() =>
                  void Promise.resolve()
                    .then(() => props.onSave?.())
                    .then((answer) => setSavedFor(answer !== false ? savedKey : undefined))
                    .catch((failure: unknown) => props.onError?.(failure))
                }
              >
                {localized(saved ? T.saved : T.save)}
              </button>
            )}
            <button type="button" className="widget-button" onClick={() => runTool(props.onCopy)}>
              {localized(T.copyText)}
            </button>
            <button
              type="button"
              className="widget-button"
              onClick={() => runTool(props.onOpenResult)}
            >
              {localized(T.openInTavro)}
            </button>
            <button type="button" className="widget-button" onClick={props.onDismiss}>
              {localized(T.newTask)}
            </button>
          </div>
        </>
      );
    case "failed":
      return (
        <>
          <p className="widget-failed" role="alert">
            {task?.status === "cancelled"
              ? localized(T.canceledFilesKept)
              : task?.error || localized(T.didNotWork)}
          </p>
          <div className="widget-actions">
            {task?.needsSetup ? (
              <button
                type="button"
                className="widget-button"
                onClick={() => runTool(props.onSetup)}
              >
                {localized(T.setUp)}
              </button>
            ) : (
              <button type="button" className="widget-button" onClick={props.onRetry}>
                {localized(T.tryAgain)}
              </button>
            )}
            <button type="button" className="widget-button" onClick={props.onCloseError}>
              {localized(T.close)}
            </button>
          </div>
        </>
      );
    case "note":
      return (
        <p className="widget-note" role="alert" data-testid="widget-note">
          {props.warning}
        </p>
      );
    default:
      return null;
  }
}

function chipIcon(kind: string): "table" | "link" | "picture" | "file" {
  if (kind === "table") return "table";
  if (kind === "url" || kind === "browser") return "link";
  if (kind === "snapshot") return "picture";
  return "file";
}
