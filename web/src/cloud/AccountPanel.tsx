// The signed-in student's account: monthly quota, export and deletion of the cloud content.
import { useEffect, useMemo, useRef, useState } from "react";
import { saveExport } from "../documents/save/saveExport";
import { formatNumber } from "../i18n/format";
import { currentLanguage, localized } from "../i18n/language";
import { CloudAccount, type Usage } from "./accountClient";
import type { CloudAccess } from "./documentsClient";
import { CLOUD_TEXTS as T } from "./texts";

export type AccountPanelProps = {
  access: CloudAccess;
  onDeleted: () => void;
  confirm?: (text: string) => boolean;
};

function failureText(failure: unknown, fallback: string): string {
  return failure instanceof Error && failure.message !== "" ? failure.message : fallback;
}

export function usageSentence(usage: Usage): string {
  const used = formatNumber(usage.usage.used_tokens);
  const monthly = formatNumber(usage.limits.monthly_tokens);
  const reserved = formatNumber(usage.usage.reserved_tokens);
  const parallel = usage.limits.parallel_tasks;
  if (currentLanguage() === "en") {
    const tasks = parallel === 1 ? " task" : " tasks";
    return `${used} of ${monthly} tokens used · ${reserved} reserved for running tasks. Up to ${parallel}${tasks} at a time.`;
  }
  return `${used} von ${monthly} Tokens verbraucht · ${reserved} für laufende Aufgaben reserviert. Maximal ${parallel} parallele Aufgaben.`;
}

export function AccountPanel({
  access,
  onDeleted,
  confirm = (text) => window.confirm(text),
}: AccountPanelProps) {
  const { settings, token, userId } = access;
  const account = useMemo(
    () => new CloudAccount({ settings, token, userId }),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [settings.apiUrl, settings.supabaseUrl, token, userId],
  );
  const [usage, setUsage] = useState<Usage | undefined>();
  const [usageError, setUsageError] = useState("");
  const [usageAttempt, setUsageAttempt] = useState(0);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const [notice, setNotice] = useState("");
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    let current = true;
    account.usage().then(
      (loaded) => current && setUsage(loaded),
      (failure) => current && setUsageError(failureText(failure, localized(T.quotaFailed))),
    );
    return () => {
      current = false;
      alive.current = false;
    };
  }, [account, usageAttempt]);

  const act = async (action: () => Promise<string | undefined>) => {
    setBusy(true);
    setError("");
    setNotice("");
    try {
      const done = await action();
      if (alive.current && done !== undefined) setNotice(done);
    } catch (failure) {
      if (alive.current) setError(failureText(failure, localized(T.accountFailed)));
    } finally {
      if (alive.current) setBusy(false);
    }
  };

  const exportContent = () =>
    act(async () => {
      const text = await account.exportText();
      const saved = await saveExport(
        localized(T.exportName),
        new TextEncoder().encode(text),
        "application/json",
        undefined,
      );
      return saved === undefined ? undefined : localized(T.exportSaved);
    });

  const deleteContent = () => {
    if (!confirm(localized(T.deleteConfirm))) return;
    void act(async () => {
      await account.deleteContent();
      onDeleted();
      return localized(T.deleted);
    });
  };

  return (
    <div className="cloud-panel" data-testid="cloud-account">
      <h3>{localized(T.quota)}</h3>
      {usage !== undefined && <p data-testid="cloud-usage">{usageSentence(usage)}</p>}
      {usage === undefined && usageError === "" && (
        <p className="quiet-status" data-testid="cloud-usage-loading">
          {localized(T.quotaLoading)}
        </p>
      )}
      {usageError !== "" && (
        <div className="cloud-actions">
          <p className="cloud-error">{usageError}</p>
          <button
            type="button"
            className="button-quiet"
            onClick={() => {
              setUsageError("");
              setUsageAttempt((attempt) => attempt + 1);
            }}
          >
            {localized(T.quotaRetry)}
          </button>
        </div>
      )}
      <div className="cloud-actions">
        <button
          type="button"
          className="button-quiet"
          disabled={busy}
          onClick={() => void exportContent()}
        >
          {localized(T.exportContent)}
        </button>
        <button type="button" className="button-quiet" disabled={busy} onClick={deleteContent}>
          {localized(T.deleteContent)}
        </button>
      </div>
      {busy && <p className="quiet-status">{localized(T.accountBusy)}</p>}
      {error !== "" && (
        <p role="alert" className="cloud-error">
          {error}
        </p>
      )}
      {notice !== "" && <p className="cloud-notice">{notice}</p>}
    </div>
  );
}
