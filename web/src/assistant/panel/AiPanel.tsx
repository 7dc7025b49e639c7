// The AI connection panel: pick a provider, paste a key or check a local server, see the
// connection confirmed with its model, switch the model and the thinking depth. It reaches
// the native side only through the callbacks it is given.
import { useEffect, useRef, useState } from "react";
import { errorText } from "../../i18n/errorTexts";
import { localized, type LocalizedText } from "../../i18n/language";
import { useLanguage } from "../../i18n/useLanguage";
import { openExternal } from "../../native";
import { type AiSelection, type AiStatusView, providerUsable } from "../agent/providers";
import {
  catalogEntry,
  offeredCards,
  pickModel,
  providerLabel,
  rankModels,
  type ProviderEntry,
} from "../providers/catalog";
import { PANEL_TEXTS as T } from "./texts";

export type Effort = "low" | "high" | "max";

/** Why a key is removed: the student disconnected it, or the service refused it. */
export type KeyRemoval = "disconnected" | "refused";

export type AiPanelProps = {
  settings: { aiProvider: string; aiModel: string; aiEffort: string; apiUrl?: string };
  ai: AiStatusView;
  selection?: AiSelection | undefined;
  native: boolean;
  /** Offline without an AI, the local servers come first: they need no network. */
  online?: boolean;
  compact?: boolean;
  focus?: boolean;
  onTest: (provider: string) => Promise<string[]>;
  /** Stores a key, or removes it with null; "refused" removes a key the service turned down. */
  onConnect: (provider: string, key: string | null, reason?: KeyRemoval) => Promise<AiStatusView>;
  onChoose: (provider: string, model: string) => void;
  onReady?: (provider: string, model: string) => void;
  onEffort?: (effort: Effort) => void;
};

const EFFORTS: readonly { id: Effort; label: LocalizedText }[] = [
  { id: "low", label: T.effortLow },
  { id: "high", label: T.effortHigh },
  { id: "max", label: T.effortMax },
];

function failureCode(failure: unknown): string | undefined {
  const code = (failure as { code?: unknown } | null)?.code;
  return typeof code === "string" ? code : undefined;
}

export function AiPanel(props: AiPanelProps) {
  useLanguage();
  const { settings, ai, selection, native, compact = false } = props;
  const localFirst = selection === undefined && props.online === false;
  const [open, setOpen] = useState<string | undefined>(
    selection === undefined ? (localFirst ? "ollama" : "gemini") : undefined,
  );
  const [key, setKey] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  // The card whose connection is being checked, and a check that failed on a card.
  const [checking, setChecking] = useState<string | undefined>(undefined);
  const [cardError, setCardError] = useState<{ id: string; text: string } | undefined>(undefined);
  // Cards whose key is stored although the service could not be reached to check it.
  const [unchecked, setUnchecked] = useState<ReadonlySet<string>>(new Set());
  const [success, setSuccess] = useState("");
  const [lists, setLists] = useState<Record<string, string[]>>({});
  const [refreshing, setRefreshing] = useState(false);
  const keyField = useRef<HTMLInputElement>(null);

  const configured = (id: string) => providerUsable(ai, id, settings);

  useEffect(() => {
    if (!(compact || props.focus)) return;
    const timer = setTimeout(() => keyField.current?.focus(), 40);
    return () => clearTimeout(timer);
  }, [open, compact, props.focus]);

  const toggle = (id: string) => {
    setOpen((current) => (current === id ? undefined : id));
    setKey("");
    setError("");
    setCardError(undefined);
    setSuccess("");
  };

  const markUnchecked = (id: string, on: boolean) =>
    setUnchecked((current) => {
      if (current.has(id) === on) return current;
      const next = new Set(current);
      if (on) next.add(id);
      else next.delete(id);
      return next;
    });

  const connect = async (entry: ProviderEntry) => {
    if (busy) return;
    setBusy(true);
    setError("");
    setCardError(undefined);
    setSuccess("");
    setChecking(entry.id);
    const typed = key.trim();
    let stored = false;
    try {
      if (!entry.local && entry.id !== "tavro" && typed !== "") {
        await props.onConnect(entry.id, typed);
        stored = true;
      }
      const models = await props.onTest(entry.id);
      setLists((known) => ({ ...known, [entry.id]: models }));
      const kept =
        settings.aiProvider === entry.id &&
        settings.aiModel !== "" &&
        (models.length === 0 || models.includes(settings.aiModel));
      const model = kept ? settings.aiModel : pickModel(entry, models);
      markUnchecked(entry.id, false);
      props.onChoose(entry.id, model);
      setSuccess(`${localized(T.connected)}${model}`);
      props.onReady?.(entry.id, model);
      setKey("");
    } catch (failure) {
      // A key the service refused must not stay behind in the keychain.
      // Any other failure keeps the key, but the card must not claim it works.
      if (stored && failureCode(failure) === "AI_KEY_REJECTED") {
        await props.onConnect(entry.id, null, "refused").catch(() => undefined);
        markUnchecked(entry.id, false);
      } else if (stored) {
        markUnchecked(entry.id, true);
      }
      setCardError({ id: entry.id, text: errorText(failure, providerLabel(entry)) });
    } finally {
      setChecking(undefined);
      setBusy(false);
    }
  };

  const disconnect = async (entry: ProviderEntry) => {
    const label = providerLabel(entry);
    const question = `${localized(T.disconnectQuestionEn)}${label}${localized(T.disconnectQuestionDe)}`;
    if (!window.confirm(question)) return;
    setBusy(true);
    try {
      await props.onConnect(entry.id, null, "disconnected");
      markUnchecked(entry.id, false);
      setSuccess("");
    } catch (failure) {
      setError(errorText(failure, label));
    } finally {
      setBusy(false);
    }
  };

  const refresh = async () => {
    if (selection === undefined || refreshing) return;
    setRefreshing(true);
    try {
      const models = await props.onTest(selection.provider);
      setLists((known) => ({ ...known, [selection.provider]: models }));
    } catch (failure) {
      setError(errorText(failure, selection.label));
    } finally {
      setRefreshing(false);
    }
  };

  const selectedEntry = selection === undefined ? undefined : catalogEntry(selection.provider);
  const shown = offeredCards(configured, selection?.provider);
  const cards = localFirst
    ? [...shown.filter((entry) => entry.local), ...shown.filter((entry) => !entry.local)]
    : shown;

  return (
    <section className={compact ? "ai-panel ai-panel--compact" : "ai-panel"}>
      {selection !== undefined && selectedEntry !== undefined && !compact && (
        <ActiveBlock
          selection={selection}
          entry={selectedEntry}
          list={lists[selection.provider]}
          refreshing={refreshing}
          effort={settings.aiEffort}
          onRefresh={refresh}
          onChoose={props.onChoose}
          onEffort={props.onEffort}
        />
      )}
      {!compact && (
        <p className="ai-panel__intro">
          {selection === undefined
            ? localized(T.choose)
            : selection.provider === "tavro"
              ? localized(T.builtInInvite)
              : localized(T.connectAnother)}
        </p>
      )}
      <ul className="ai-panel__cards">
        {cards.map((entry) => {
          const label = providerLabel(entry);
          const state =
            checking === entry.id
              ? localized(T.checking)
              : selection?.provider === entry.id
                ? localized(T.active)
                : !entry.local && configured(entry.id)
                  ? localized(unchecked.has(entry.id) ? T.uncheckedState : T.connectedState)
                  : undefined;
          return (
            <li key={entry.id} className="ai-card" data-provider={entry.id}>
              <button
                type="button"
                className="ai-card__head"
                aria-expanded={open === entry.id}
                onClick={() => toggle(entry.id)}
              >
                <span className="ai-card__name">{label}</span>
                {entry.badge !== undefined && (
                  <span className="ai-card__badge">{localized(entry.badge)}</span>
                )}
                <span className="ai-card__pitch">{localized(entry.pitch)}</span>
                {state !== undefined && (
                  <span
                    className="ai-card__state"
                    data-checking={checking === entry.id || undefined}
                  >
                    {state}
                  </span>
                )}
              </button>
              {open === entry.id && (
                <CardForm
                  entry={entry}
                  native={native}
                  busy={busy}
                  configured={configured(entry.id)}
                  keyText={key}
                  keyField={keyField}
                  onKey={setKey}
                  onSubmit={() => void connect(entry)}
                  onDisconnect={() => void disconnect(entry)}
                />
              )}
              {cardError?.id === entry.id && <CardError text={cardError.text} />}
            </li>
          );
        })}
      </ul>
      {success !== "" && <SuccessLine text={success} />}
      {error !== "" && (
        <p role="alert" className="ai-panel__error">
          {error}
        </p>
      )}
    </section>
  );
}

/** A confirmed connection, brought into view below the cards (the panel may scroll). */
function SuccessLine({ text }: { text: string }) {
  const line = useRef<HTMLParagraphElement>(null);
  useEffect(() => {
    line.current?.scrollIntoView?.({ block: "nearest" });
  }, [text]);
  return (
    <p ref={line} role="status" className="ai-panel__success">
      {text}
    </p>
  );
}

/** A failed check, shown on its own card and brought into view. */
function CardError({ text }: { text: string }) {
  const line = useRef<HTMLParagraphElement>(null);
  useEffect(() => {
    line.current?.scrollIntoView?.({ block: "nearest" });
  }, [text]);
  return (
    <p ref={line} role="alert" className="ai-panel__error ai-card__error">
      {text}
    </p>
  );
}

function ActiveBlock(props: {
  selection: AiSelection;
  entry: ProviderEntry;
  list: string[] | undefined;
  refreshing: boolean;
  effort: string;
  onRefresh: () => Promise<void>;
  onChoose: (provider: string, model: string) => void;
  onEffort: ((effort: Effort) => void) | undefined;
}) {
  const { selection, entry, list } = props;
  const builtIn = selection.provider === "tavro";
  const note = selection.local
    ? localized(T.localNote)
    : builtIn
      ? localized(T.builtInNote)
      : `${localized(T.remoteNoteStart)}${selection.label}${localized(T.remoteNoteEnd)}`;
  const ranked = list === undefined ? [] : rankModels(entry, list);
  return (
    <div className="ai-panel__active">
      <strong>{selection.label}</strong>
      <p>{note}</p>
      {!builtIn && (
        <div className="ai-panel__model">
          <label>
            <span>{localized(T.model)}</span>
            <small>
              {list === undefined
                ? localized(T.loadList)
                : `${ranked.length}${localized(T.modelsAvailable)}`}
            </small>
            <select
              value={selection.model}
              onFocus={() => {
                if (list === undefined) void props.onRefresh();
              }}
              onChange={(event) => props.onChoose(selection.provider, event.target.value)}
            >
              <option value={selection.model}>{selection.model}</option>
              {ranked
                .filter((model) => model !== selection.model)
                .map((model) => (
                  <option key={model} value={model}>
                    {model}
                  </option>
                ))}
            </select>
          </label>
          <button
            type="button"
            className={props.refreshing ? "button-quiet is-spinning" : "button-quiet"}
            onClick={() => void props.onRefresh()}
          >
            {localized(T.refresh)}
          </button>
        </div>
      )}
      {props.onEffort !== undefined && (
        <div className="ai-panel__effort">
          <span id="ai-effort-label">{localized(T.effort)}</span>
          <small>{localized(T.effortHint)}</small>
          <div className="segmented" role="radiogroup" aria-labelledby="ai-effort-label">
            {EFFORTS.map((effort) => (
              <button
                key={effort.id}
                type="button"
                role="radio"
                aria-checked={props.effort === effort.id}
                className="segmented__option"
                onClick={() => props.effort !== effort.id && props.onEffort?.(effort.id)}
              >
                {localized(effort.label)}
              </button>
            ))}
          </div>
        </div>
      )}
    </div>
  );
}

function CardForm(props: {
  entry: ProviderEntry;
  native: boolean;
  busy: boolean;
  configured: boolean;
  keyText: string;
  keyField: React.RefObject<HTMLInputElement | null>;
  onKey: (key: string) => void;
  onSubmit: () => void;
  onDisconnect: () => void;
}) {
  const { entry, busy, configured, keyText, keyField, onKey } = props;
  const label = providerLabel(entry);
  if (entry.id === "tavro") {
    // The card is offered only while the built-in AI can answer (see `offeredCards`).
    return (
      <div className="ai-card__form">
        <p>{localized(T.builtInNote)}</p>
        <button
          type="button"
          className="button-primary"
          disabled={busy || !configured}
          onClick={props.onSubmit}
        >
          {localized(T.useBuiltIn)}
        </button>
      </div>
    );
  }
  const steps = (
    <ol className="ai-card__steps">
      {entry.steps.map((step) => (
        <li key={step.en}>{localized(step)}</li>
      ))}
    </ol>
  );
  if (!props.native) {
    return (
      <div className="ai-card__form">
        {steps}
        <p>{localized(T.desktopOnly)}</p>
      </div>
    );
  }
  const typed = keyText.trim() !== "";
  const mainLabel = busy
    ? localized(T.checking)
    : entry.local
      ? localized(T.check)
      : typed || !configured
        ? localized(T.connect)
        : localized(T.use);
  const openLabel = entry.local
    ? localized({ de: `${label}${T.open.de}`, en: `${T.open.en}${label}` })
    : localized(T.getKey);
  const placeholder = configured
    ? localized(T.newKey)
    : `${localized(T.pasteKey)} · ${entry.keyPlaceholder ?? ""}`;
  return (
    <form
      className="ai-card__form"
      onSubmit={(event) => {
        event.preventDefault();
        props.onSubmit();
      }}
    >
      {steps}
      <div className="ai-card__links">
        {entry.keyUrl !== "" && (
          <button
            type="button"
            className="button-quiet"
            onClick={() => void openExternal(entry.keyUrl).catch(() => {})}
          >
            {openLabel}
          </button>
        )}
        {!entry.local && configured && (
          <button
            type="button"
            className="button-quiet"
            disabled={busy}
            onClick={props.onDisconnect}
          >
            {localized(T.disconnect)}
          </button>
        )}
      </div>
      {!entry.local && (
        <input
          ref={keyField}
          type="password"
          autoComplete="off"
          spellCheck={false}
          aria-label={`${label}${localized(T.keySuffix)}`}
          placeholder={placeholder}
          value={keyText}
          onChange={(event) => onKey(event.target.value)}
        />
      )}
      <button
        type="submit"
        className="button-primary ai-card__submit"
        disabled={busy || (!entry.local && !typed && !configured)}
      >
        {mainLabel}
      </button>
      <p className="ai-card__note">
        {entry.local ? localized(T.localOnly) : localized(T.keyStays)}
      </p>
    </form>
  );
}
