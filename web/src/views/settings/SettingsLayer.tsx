// The settings overlay of the workspace window: about you, appearance, desktop, data, about
// Tavro, and the AI and cloud-account panels. Every change goes through the page model, which
// stores it in the workspace and hands it to the native side.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { relativeTime } from "../../i18n/format";
import { LANGUAGE_NAMES, localized } from "../../i18n/language";
import { useLanguage } from "../../i18n/useLanguage";
import { invokeNative, isNative } from "../../native";
import { selectAiProvider } from "../../assistant/agent/providers";
import { AiPanel } from "../../assistant/panel/AiPanel";
import {
  RETENTION_CHOICES,
  retentionNeedsQuestion,
  type RetentionDays,
  type Settings,
} from "../../settings/settings";
import type { WorkspaceSession } from "../../workspace/session";
import type { WorkspacePageModel } from "../pageModel";
import { useCommitBeforeFlush } from "../useCommitBeforeFlush";
import { CloudSettingsSection } from "./CloudSettingsSection";
import { Choice, Row, Section, Switch } from "./controls";
import { ShortcutField } from "./ShortcutField";
import { retentionQuestion, SETTINGS_TEXTS as T } from "./texts";
import { failureText, readUpdateStatus, checkForUpdates, type UpdateStatus } from "./updateFlow";
import { dragRegion } from "./WindowControls";
import "./settings.css";

const ABOUT_LIMIT = 1_500;

type AppInfo = { version?: string; os?: string; arch?: string };

export function SettingsLayer({ model }: { model: WorkspacePageModel }) {
  useLanguage();
  const { page, workspace, session } = model;
  const { settings } = workspace;
  const ai = useRef<HTMLDetailsElement>(null);
  const back = useRef<HTMLButtonElement>(null);
  const focusAi = page.settingsFocus === "ai";
  const [autostart, setAutostart] = useState<boolean | undefined>(undefined);
  const [status, setStatus] = useState<UpdateStatus | undefined>(undefined);
  const [info, setInfo] = useState<AppInfo>({});

  // A section scrolled into view stops below the sticky bar, not under it.
  useLayoutEffect(() => {
    const bar = back.current?.parentElement;
    const layer = bar?.parentElement;
    if (bar == null || layer == null) return;
    const measure = () => layer.style.setProperty("--settings-bar-height", `${bar.offsetHeight}px`);
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(bar);
    return () => observer.disconnect();
  }, []);

  useEffect(() => {
    if (focusAi) ai.current?.scrollIntoView?.({ block: "start" });
    else back.current?.focus();
  }, [focusAi]);

  useEffect(() => {
    if (!isNative) return;
    let alive = true;
    invokeNative<{ autostart?: unknown }>("native_capabilities").then(
      (reply) => alive && setAutostart(reply?.autostart === true),
      () => undefined,
    );
    invokeNative("updater_status").then(
      (reply) => alive && setStatus(readUpdateStatus(reply)),
      () => undefined,
    );
    invokeNative<AppInfo>("app_info").then(
      (reply) => alive && typeof reply === "object" && reply !== null && setInfo(reply),
      () => undefined,
    );
    return () => {
      alive = false;
    };
  }, []);

  const selection = selectAiProvider(settings, page.ai);
  const update = model.updateSettings;
  const cloud =
    settings.apiUrl !== "" ||
    (settings.supabaseUrl !== "" && settings.supabaseAnonKey !== "") ||
    model.cloud.access() !== undefined;

  return (
    <div className="settings-layer" role="dialog" aria-modal="true" aria-label={localized(T.title)}>
      <div className="settings-layer__bar" {...dragRegion()}>
        <button
          ref={back}
          type="button"
          className="button-quiet"
          aria-label={localized(T.close)}
          onClick={() => model.closeSettings()}
        >
          ← {localized(T.back)}
        </button>
        {session.snapshot().status === "saving" && (
          <span className="quiet-status">{localized(T.saving)}</span>
        )}
      </div>
      <div className="settings-layer__page">
        <h1>{localized(T.title)}</h1>
        <AboutYou
          settings={settings}
          update={update}
          confirm={model.confirmQuestion}
          session={session}
        />
        <Section title={localized(T.appearance)}>
          <Choice
            label={localized(T.language)}
            value={settings.language}
            options={[
              { value: "system", label: localized(T.system) },
              { value: "de", label: LANGUAGE_NAMES.de },
              { value: "en", label: LANGUAGE_NAMES.en },
            ]}
            onChange={(language) => update({ language })}
          />
          <Choice
            label={localized(T.colorMode)}
            value={settings.theme}
            options={[
              { value: "light", label: localized(T.light) },
              { value: "dark", label: localized(T.dark) },
              { value: "system", label: localized(T.system) },
            ]}
            onChange={(theme) => update({ theme })}
          />
          <Choice
            label={localized(T.textSize)}
            value={settings.textScale}
            options={[
              { value: 1, label: localized(T.sizeNormal) },
              { value: 1.15, label: localized(T.sizeLarge) },
              { value: 1.3, label: localized(T.sizeVeryLarge) },
            ]}
            onChange={(textScale) => update({ textScale })}
          />
          <Switch
            label={localized(T.reduceMotion)}
            checked={settings.reducedMotion}
            onChange={(reducedMotion) => update({ reducedMotion })}
          />
          <Switch
            label={localized(T.rest)}
            detail={localized(T.restDetail)}
            checked={settings.energySaver}
            onChange={(energySaver) => update({ energySaver })}
          />
        </Section>
        <Section title={localized(T.desktop)}>
          <Switch
            label={localized(T.alwaysOnTop)}
            checked={settings.alwaysOnTop}
            onChange={(alwaysOnTop) => update({ alwaysOnTop })}
          />
          {isNative && (
            <Switch
              label={localized(T.autostart)}
              checked={autostart ?? false}
              disabled={autostart === undefined}
              onChange={(enabled) => {
                const before = autostart;
                setAutostart(enabled);
                model.setAutostart(enabled).catch(() => setAutostart(before));
              }}
            />
          )}
          <ShortcutField shortcut={settings.shortcut} onChange={model.changeShortcut} />
        </Section>
        <DataSection model={model} />
        <Section title={localized(T.aboutTavro)}>
          <VersionRow model={model} status={status} setStatus={setStatus} info={info} />
          <Row label={localized(T.introduction)} detail={localized(T.introductionDetail)}>
            <button type="button" className="button-quiet" onClick={model.openIntroduction}>
              {localized(T.show)}
            </button>
          </Row>
          {isNative && (
            <Row label={localized(T.logs)} detail={localized(T.logsDetail)}>
              <button
                type="button"
                className="button-quiet"
                onClick={() => void invokeNative("open_log_folder").catch(() => undefined)}
              >
                {localized(T.openFolder)}
              </button>
            </Row>
          )}
        </Section>
        <details className="settings-section settings-fold" open={focusAi || undefined} ref={ai}>
          <summary>
            <span className="settings-section__title">{localized(T.ai)}</span>
            {selection !== undefined && (
              <span className="settings-section__summary">{selection.label}</span>
            )}
          </summary>
          <AiPanel
            settings={settings}
            ai={page.ai}
            selection={selection}
            native={isNative}
            online={page.online}
            focus={focusAi}
            onTest={model.testAi}
            onConnect={model.connectAi}
            onReady={model.aiReady}
            onChoose={model.chooseAi}
            onEffort={model.setEffort}
          />
        </details>
        {/* The connection panel is reachable before any address is set: it is where one is set. */}
        <details className="settings-section settings-fold">
          <summary>
            <span className="settings-section__title">{localized(T.cloudAccount)}</span>
          </summary>
          <CloudSettingsSection model={model} showAccount={cloud} />
        </details>
      </div>
    </div>
  );
}

function AboutYou({
  settings,
  update,
  confirm,
  session,
}: {
  settings: Settings;
  update: (changes: Partial<Settings>) => void;
  confirm: (question: string) => boolean;
  session: WorkspaceSession;
}) {
  const memories = [...settings.memories].sort(
    (a, b) => Date.parse(b.createdAt) - Date.parse(a.createdAt),
  );
  const field = useRef<HTMLTextAreaElement>(null);
  // Leaving the field, or the program ending while it is focused, stores its text.
  const commit = () => {
    if (field.current === null) return;
    const text = field.current.value.trim().slice(0, ABOUT_LIMIT);
    if (text !== settings.aboutMe) update({ aboutMe: text });
  };
  useCommitBeforeFlush(session, commit);
  return (
    <Section title={localized(T.aboutYou)}>
      <p className="settings-note">{localized(T.aboutNote)}</p>
      <label className="settings-field">
        <span>{localized(T.aboutLabel)}</span>
        <textarea
          key={settings.aboutMe}
          className="settings-input"
          rows={3}
          maxLength={ABOUT_LIMIT}
          defaultValue={settings.aboutMe}
          placeholder={localized(T.aboutPlaceholder)}
          ref={field}
          onBlur={commit}
        />
      </label>
      <Switch
        label={localized(T.learn)}
        detail={localized(T.learnDetail)}
        checked={settings.learn}
        onChange={(learn) => update({ learn })}
      />
      <h3 className="settings-subtitle">{localized(T.remembered)}</h3>
      {memories.length === 0 ? (
        <p className="settings-note">{localized(T.nothingRemembered)}</p>
      ) : (
        <ul className="memory-list">
          {memories.map((memory) => (
            <li key={memory.id} className="memory-list__item">
              <span className="memory-list__text">{memory.text}</span>
              <span className="settings-row__detail">{relativeTime(memory.createdAt)}</span>
              <button
                type="button"
                className="button-quiet"
                onClick={() =>
                  update({ memories: settings.memories.filter((entry) => entry.id !== memory.id) })
                }
              >
                {localized(T.forget)}
              </button>
            </li>
          ))}
        </ul>
      )}
      {memories.length > 1 && (
        <button
          type="button"
          className="button-quiet"
          onClick={() => confirm(localized(T.forgetAllQuestion)) && update({ memories: [] })}
        >
          {localized(T.forgetAll)}
        </button>
      )}
    </Section>
  );
}

const RETENTION_LABELS = { 0: T.untilDeleted, 7: T.days7, 30: T.days30, 90: T.days90 } as const;

function DataSection({ model }: { model: WorkspacePageModel }) {
  const { settings } = model.workspace;
  const [storing, setStoring] = useState(false);
  const [failure, setFailure] = useState("");
  const current: RetentionDays = RETENTION_CHOICES.includes(settings.localRetentionDays)
    ? settings.localRetentionDays
    : 0;

  const choose = (days: RetentionDays) => {
    if (days === current) return;
    if (
      retentionNeedsQuestion(current, days) &&
      !model.confirmQuestion(localized(retentionQuestion(days)))
    )
      return;
    setStoring(true);
    setFailure("");
    model
      .setRetention(days)
      .catch((error: unknown) => setFailure(failureText(error, T.retentionFailed)))
      .finally(() => setStoring(false));
  };

  return (
    <Section title={localized(T.data)}>
      <Row label={localized(T.keepContent)} detail={localized(T.keepContentDetail)}>
        <select
          className="settings-input"
          aria-label={localized(T.keepLocal)}
          value={current}
          disabled={storing}
          onChange={(event) => choose(Number(event.target.value) as RetentionDays)}
        >
          {RETENTION_CHOICES.map((days) => (
            <option key={days} value={days}>
              {localized(RETENTION_LABELS[days])}
            </option>
          ))}
        </select>
      </Row>
      <Row label={localized(T.backUpData)}>
        <button type="button" className="button-quiet" onClick={() => void model.backup()}>
          {localized(T.export)}
        </button>
      </Row>
      <Row label={localized(T.history)}>
        <button
          type="button"
          className="button-quiet"
          disabled={model.page.deleting}
          onClick={() => void model.clearHistory()}
        >
          {localized(T.deleteHistory)}
        </button>
      </Row>
      <Row label={localized(T.removeEverything)}>
        <button
          type="button"
          className="button-quiet button-danger"
          disabled={model.page.deleting}
          onClick={() => void model.clearEverything()}
        >
          {localized(T.deleteEverything)}
        </button>
      </Row>
      {failure !== "" && (
        <p role="alert" className="settings-error">
          {failure}
        </p>
      )}
    </Section>
  );
}

function VersionRow({
  model,
  status,
  setStatus,
  info,
}: {
  model: WorkspacePageModel;
  status: UpdateStatus | undefined;
  setStatus: (status: UpdateStatus) => void;
  info: AppInfo;
}) {
  const [message, setMessage] = useState("");
  const [checking, setChecking] = useState(false);
  const version = status?.currentVersion ?? info.version ?? "1.0.0";
  const platform =
    info.os === undefined ? "" : info.arch === undefined ? info.os : `${info.os} · ${info.arch}`;
  const detail =
    message !== ""
      ? message
      : status?.state === "not-configured"
        ? localized(T.updatesNotSetUp)
        : platform;

  const check = () => {
    if (checking) return;
    setMessage("");
    setChecking(true);
    void checkForUpdates({
      invoke: (command, args) => invokeNative(command, args),
      confirm: model.confirmQuestion,
      prepare: model.prepareUpdate,
      onStatus: setStatus,
    })
      .then(setMessage)
      .finally(() => setChecking(false));
  };

  return (
    <Row label={`${localized(T.version)} ${version}`} detail={detail}>
      {isNative && status !== undefined && status.state !== "not-configured" && (
        <button type="button" className="button-quiet" disabled={checking} onClick={check}>
          {localized(checking ? T.checking : T.checkUpdates)}
        </button>
      )}
    </Row>
  );
}
