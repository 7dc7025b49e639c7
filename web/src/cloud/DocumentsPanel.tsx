// Versions of result documents in the cloud: the list, saving the open document as a new
// version, and opening a cloud version as a separate local copy. Each action counts a
// generation; results of an older one or of a replaced client are dropped.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { TavroDocument } from "../documents";
import { formatDate, formatTime } from "../i18n/format";
import { localized } from "../i18n/language";
import {
  type CloudAccess,
  type CloudBinding,
  CloudDocuments,
  type DocumentEntry,
} from "./documentsClient";
import { CLOUD_TEXTS as T } from "./texts";

export type DocumentsPanelProps = {
  access: CloudAccess;
  current?: TavroDocument | undefined;
  binding?: CloudBinding | undefined;
  onSaved: (documentId: string, binding: CloudBinding) => void;
  onOpen: (document: TavroDocument, binding: CloudBinding) => void;
};

function failureText(failure: unknown, fallback: string): string {
  return failure instanceof Error && failure.message !== "" ? failure.message : fallback;
}

export default function DocumentsPanel({
  access,
  current,
  binding,
  onSaved,
  onOpen,
}: DocumentsPanelProps) {
  const { settings, token, userId } = access;
  const client = useMemo(
    () => new CloudDocuments({ settings, token, userId }),
    // A new client only when address, token or user change.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [settings.apiUrl, settings.supabaseUrl, token, userId],
  );
  const generation = useRef(0);
  const [entries, setEntries] = useState<DocumentEntry[] | undefined>();
  const [busy, setBusy] = useState(true);
  const [error, setError] = useState("");
  const [notice, setNotice] = useState("");

  const run = useCallback(
    async <R,>(action: () => Promise<R>, done: (result: R) => void, fallback: string) => {
      generation.current += 1;
      const mine = generation.current;
      setBusy(true);
      setError("");
      setNotice("");
      try {
        const result = await action();
        if (mine === generation.current) done(result);
      } catch (failure) {
        if (mine === generation.current)
          setError(`${failureText(failure, fallback)}${localized(T.localUntouched)}`);
      } finally {
        if (mine === generation.current) setBusy(false);
      }
    },
    [],
  );

  const reload = useCallback(
    () => run(() => client.list(), setEntries, localized(T.listFailed)),
    [client, run],
  );
  // The first load on opening; the parent remounts the panel for another client.
  useEffect(() => {
    generation.current += 1;
    const mine = generation.current;
    client.list().then(
      (list) => {
        if (mine !== generation.current) return;
        setEntries(list);
        setBusy(false);
      },
      (failure) => {
        if (mine !== generation.current) return;
        setError(`${failureText(failure, localized(T.listFailed))}${localized(T.localUntouched)}`);
        setBusy(false);
      },
    );
    return () => {
      generation.current += 1;
    };
  }, [client]);

  const counts = client.counts(binding);
  const save = () => {
    if (current === undefined) return;
    void run(
      () => client.save(current, binding),
      (saved) => {
        onSaved(current.id, saved);
        void reload().then(() =>
          setNotice(`${localized(T.savedStart)}${saved.version}${localized(T.savedEnd)}`),
        );
      },
      localized(T.actionFailed),
    );
  };
  const open = (id: string) =>
    void run(
      () => client.load(id),
      ({ document, binding: loaded }) => {
        onOpen(document, loaded);
        setNotice(localized(T.openedCopy));
      },
      localized(T.actionFailed),
    );

  return (
    <div className="cloud-panel" data-testid="cloud-documents">
      {current !== undefined && (
        <div className="cloud-current">
          <p>
            <strong>{current.title}</strong>
          </p>
          <p className="cloud-note">
            {current.blocks.length}
            {localized(T.blocks)}
            {current.sourceRefs.length}
            {localized(T.references)}
            {counts ? `${localized(T.cloudVersion)}${binding.version}` : localized(T.newCopy)}
          </p>
          <button type="button" className="button-primary" disabled={busy} onClick={save}>
            {localized(T.saveVersion)}
          </button>
        </div>
      )}
      {busy && <p className="quiet-status">{localized(T.processing)}</p>}
      {entries !== undefined && entries.length === 0 && (
        <p className="cloud-note">{localized(T.noVersions)}</p>
      )}
      {entries !== undefined && entries.length > 0 && (
        <ul className="cloud-list">
          {entries.map((entry) => (
            <li key={entry.id}>
              <span>{entry.title}</span>
              <small>
                {formatDate(entry.updated_at)} {formatTime(entry.updated_at)}
              </small>
              <button
                type="button"
                className="button-quiet"
                disabled={busy}
                onClick={() => open(entry.id)}
              >
                {localized(T.openLocally)}
              </button>
            </li>
          ))}
        </ul>
      )}
      <button type="button" className="button-quiet" disabled={busy} onClick={() => void reload()}>
        {localized(T.refresh)}
      </button>
      {error !== "" && (
        <p role="alert" className="cloud-error">
          {error}
        </p>
      )}
      {notice !== "" && <p className="cloud-notice">{notice}</p>}
    </div>
  );
}
