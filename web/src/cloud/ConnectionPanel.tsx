// The cloud connection: check a typed API address and take over what its configuration
// names, or set the addresses and the public key by hand, or remove the connection. The
// fields start from the settings; the parent remounts the panel when the settings change.
import { useEffect, useRef, useState } from "react";
import { errorText } from "../i18n/errorTexts";
import { localized } from "../i18n/language";
import type { Settings } from "../settings/settings";
import { type Bootstrap, readBootstrap } from "./bootstrap";
import type { CloudConnection } from "./cloudModel";
import { isPublicKey, publicOrigin } from "./publicRules";
import { CLOUD_TEXTS as T } from "./texts";

export type ConnectionPanelProps = {
  settings: Pick<Settings, "apiUrl" | "supabaseUrl" | "supabaseAnonKey">;
  onSave: (connection: CloudConnection) => Promise<void>;
  readConfig?: (address: string, signal: AbortSignal) => Promise<Bootstrap>;
};

function messageOf(failure: unknown, fallback: string): string {
  if (failure instanceof Error && failure.message !== "") return failure.message;
  return failure === undefined ? fallback : errorText(failure);
}

export function ConnectionPanel({
  settings,
  onSave,
  readConfig = readBootstrap,
}: ConnectionPanelProps) {
  const [apiUrl, setApiUrl] = useState(settings.apiUrl);
  const [loginUrl, setLoginUrl] = useState(settings.supabaseUrl);
  const [key, setKey] = useState(settings.supabaseAnonKey);
  const [checking, setChecking] = useState(false);
  const [found, setFound] = useState<Bootstrap | undefined>();
  const [error, setError] = useState("");
  const [notice, setNotice] = useState("");
  const pending = useRef<AbortController | undefined>(undefined);

  useEffect(() => () => pending.current?.abort(), []);

  const discard = () => {
    pending.current?.abort();
    pending.current = undefined;
    setChecking(false);
    setFound(undefined);
    setError("");
  };

  const check = async () => {
    discard();
    const controller = new AbortController();
    pending.current = controller;
    setChecking(true);
    setNotice("");
    try {
      const result = await readConfig(apiUrl, controller.signal);
      if (pending.current === controller) setFound(result);
    } catch (failure) {
      if (pending.current === controller) setError(messageOf(failure, localized(T.checkFailed)));
    } finally {
      if (pending.current === controller) setChecking(false);
    }
  };

  const save = async (connection: CloudConnection) => {
    setError("");
    setNotice("");
    try {
      await onSave(connection);
      setFound(undefined);
      setNotice(localized(T.connectionSaved));
    } catch (failure) {
      setError(messageOf(failure, localized(T.connectionNotSaved)));
    }
  };

  const saveManual = async () => {
    setError("");
    let api: string;
    let login: string;
    try {
      api = apiUrl.trim() === "" ? "" : publicOrigin(apiUrl);
      login = loginUrl.trim() === "" ? "" : publicOrigin(loginUrl);
    } catch (failure) {
      setError(messageOf(failure, localized(T.connectionNotSaved)));
      return;
    }
    const trimmed = key.trim();
    if (trimmed !== "" && !isPublicKey(trimmed)) {
      setError(localized(T.keyNotPublic));
      return;
    }
    if ((login === "") !== (trimmed === "")) {
      setError(localized(T.keyAndAddress));
      return;
    }
    await save({ apiUrl: api, supabaseUrl: login, supabaseAnonKey: trimmed });
  };

  const edit = (set: (value: string) => void, value: string) => {
    discard();
    set(value);
  };

  const config = found?.config;
  return (
    <div className="cloud-panel" data-testid="cloud-connection">
      <label className="cloud-field">
        {localized(T.apiAddress)}
        <input
          type="url"
          name="apiUrl"
          value={apiUrl}
          onChange={(event) => edit(setApiUrl, event.target.value)}
          placeholder="https://"
          autoComplete="off"
        />
      </label>
      <div className="cloud-actions">
        <button
          type="button"
          className="button-primary"
          disabled={apiUrl.trim() === "" || checking}
          onClick={() => void check()}
        >
          {checking ? localized(T.checking) : localized(T.checkEndpoint)}
        </button>
        {settings.apiUrl !== "" && (
          <button
            type="button"
            className="button-quiet"
            onClick={() => void save({ apiUrl: "", supabaseUrl: "", supabaseAnonKey: "" })}
          >
            {localized(T.removeConnection)}
          </button>
        )}
      </div>
      {found !== undefined && config !== undefined && (
        <div className="cloud-found" data-testid="cloud-found">
          <p>{found.apiUrl}</p>
          <p>
            {config.login === null
              ? localized(T.noSignIn)
              : `${localized(T.signInAt)}${config.login.supabaseUrl}`}
          </p>
          <p>
            {localized(config.ai ? T.aiAvailable : T.noAi)}
            {config.research ? localized(T.research) : ""}
          </p>
          <button
            type="button"
            className="button-primary"
            onClick={() =>
              void save({
                apiUrl: found.apiUrl,
                supabaseUrl: config.login?.supabaseUrl ?? "",
                supabaseAnonKey: config.login?.supabaseAnonKey ?? "",
              })
            }
          >
            {localized(T.useConnection)}
          </button>
        </div>
      )}
      <details className="cloud-manual">
        <summary>{localized(T.manualSetup)}</summary>
        <label className="cloud-field">
          {localized(T.loginAddress)}
          <input
            type="url"
            name="supabaseUrl"
            value={loginUrl}
            onChange={(event) => edit(setLoginUrl, event.target.value)}
            autoComplete="off"
          />
        </label>
        <label className="cloud-field">
          {localized(T.publicKey)}
          <input
            type="text"
            name="supabaseAnonKey"
            value={key}
            onChange={(event) => edit(setKey, event.target.value)}
            autoComplete="off"
            spellCheck={false}
          />
        </label>
        <button type="button" className="button-quiet" onClick={() => void saveManual()}>
          {localized(T.saveManual)}
        </button>
      </details>
      {error !== "" && (
        <p role="alert" className="cloud-error">
          {error}
        </p>
      )}
      {notice !== "" && <p className="cloud-notice">{notice}</p>}
    </div>
  );
}
