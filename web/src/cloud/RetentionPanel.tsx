// How long content is kept: the local rule (when given) and the cloud rule of the account.
// A change that keeps content for less time asks first.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { localized } from "../i18n/language";
import { isRetentionDays, RETENTION_CHOICES, type RetentionDays } from "../settings/settings";
import { CloudAccount, shortensRetention } from "./accountClient";
import type { CloudAccess } from "./documentsClient";
import { CLOUD_TEXTS as T } from "./texts";

export type RetentionPanelProps = {
  /** Signed in with an https API address; otherwise the cloud rule is not available. */
  access: CloudAccess | undefined;
  local?: { days: RetentionDays; onChange: (days: RetentionDays) => Promise<void> };
  confirm?: (text: string) => boolean;
};

export function retentionLabel(days: RetentionDays): string {
  return days === 0 ? localized(T.untilDeleted) : `${days}${localized(T.days)}`;
}

function failureText(failure: unknown, fallback: string): string {
  return failure instanceof Error && failure.message !== "" ? failure.message : fallback;
}

function RetentionSelect(props: {
  label: string;
  value: RetentionDays;
  disabled?: boolean;
  onChange: (days: RetentionDays) => void;
}) {
  return (
    <label className="cloud-field">
      {props.label}
      <select
        value={props.value}
        disabled={props.disabled}
        onChange={(event) => {
          const days = Number(event.target.value);
          if (isRetentionDays(days)) props.onChange(days);
        }}
      >
        {RETENTION_CHOICES.map((days) => (
          <option key={days} value={days}>
            {retentionLabel(days)}
          </option>
        ))}
      </select>
    </label>
  );
}

export function RetentionPanel({
  access,
  local,
  confirm = (text) => window.confirm(text),
}: RetentionPanelProps) {
  const account = useMemo(
    () => (access === undefined ? undefined : new CloudAccount(access)),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [access?.settings.apiUrl, access?.settings.supabaseUrl, access?.token, access?.userId],
  );
  const generation = useRef(0);
  const [loaded, setLoaded] = useState<RetentionDays | undefined>();
  const [choice, setChoice] = useState<RetentionDays>(0);
  const [busy, setBusy] = useState(account !== undefined);
  const [error, setError] = useState("");
  const [notice, setNotice] = useState("");

  const load = useCallback(async () => {
    if (account === undefined) return;
    generation.current += 1;
    const mine = generation.current;
    setBusy(true);
    setError("");
    try {
      const days = await account.retention();
      if (mine !== generation.current) return;
      setLoaded(days);
      setChoice(days);
    } catch (failure) {
      if (mine === generation.current)
        setError(failureText(failure, localized(T.retentionUnreachable)));
    } finally {
      if (mine === generation.current) setBusy(false);
    }
  }, [account]);

  // The first load; the parent remounts the panel for another account.
  useEffect(() => {
    if (account === undefined) return;
    generation.current += 1;
    const mine = generation.current;
    account.retention().then(
      (days) => {
        if (mine !== generation.current) return;
        setLoaded(days);
        setChoice(days);
        setBusy(false);
      },
      (failure) => {
        if (mine !== generation.current) return;
        setError(failureText(failure, localized(T.retentionUnreachable)));
        setBusy(false);
      },
    );
    return () => {
      generation.current += 1;
    };
  }, [account]);

  const save = async () => {
    if (account === undefined || loaded === undefined) return;
    if (shortensRetention(loaded, choice) && !confirm(localized(T.shortenConfirm))) return;
    generation.current += 1;
    const mine = generation.current;
    setBusy(true);
    setError("");
    setNotice("");
    try {
      const saved = await account.setRetention(choice);
      if (mine !== generation.current) return;
      setLoaded(saved);
      setChoice(saved);
      setNotice(localized(T.retentionSaved));
    } catch (failure) {
      if (mine === generation.current)
        setError(failureText(failure, localized(T.retentionNotSaved)));
    } finally {
      if (mine === generation.current) setBusy(false);
    }
  };

  const changeLocal = async (days: RetentionDays) => {
    if (local === undefined) return;
    if (shortensRetention(local.days, days) && !confirm(localized(T.shortenConfirm))) return;
    try {
      await local.onChange(days);
    } catch {
      setError(localized(T.localRetentionFailed));
    }
  };

  return (
    <div className="cloud-panel" data-testid="cloud-retention">
      <h3>{localized(T.retention)}</h3>
      {local !== undefined && (
        <RetentionSelect
          label={localized(T.keepLocal)}
          value={local.days}
          onChange={(days) => void changeLocal(days)}
        />
      )}
      {account === undefined ? (
        <p className="cloud-note">{localized(T.cloudRetentionNeeds)}</p>
      ) : (
        <>
          <RetentionSelect
            label={localized(T.keepCloud)}
            value={choice}
            disabled={busy || loaded === undefined}
            onChange={setChoice}
          />
          <div className="cloud-actions">
            <button
              type="button"
              className="button-quiet"
              disabled={busy || loaded === undefined || choice === loaded}
              onClick={() => void save()}
            >
              {localized(T.saveRetention)}
            </button>
            {loaded === undefined && error !== "" && (
              <button type="button" className="button-quiet" onClick={() => void load()}>
                {localized(T.reloadRule)}
              </button>
            )}
          </div>
        </>
      )}
      {error !== "" && (
        <p role="alert" className="cloud-error">
          {error}
        </p>
      )}
      {notice !== "" && <p className="cloud-notice">{notice}</p>}
    </div>
  );
}
